# The code the vector installation copies to RAM 0x80, 0xA0, 0xB0 and 0xC0:
# the exception stub jumps to the kernel's handler at 0x27AC, the call-vector
# stubs to the A0, B0 and C0 dispatchers (0x2A80, 0x2AA0, 0x2AC0).  Data of
# the ROM, never translated.
        .include "check.inc"
        .text
__sect_base:
        AT      0xBFC06950
exception_stub:
        lui     $k0, 0
        addiu   $k0, $k0, 0x27AC
        jr      $k0
        nop
a0_stub:
        addiu   $t0, $zero, 0x2A80
        jr      $t0
        nop
        .word   0
b0_stub:
        addiu   $t0, $zero, 0x2AA0
        jr      $t0
        nop
        .word   0
c0_stub:
        addiu   $t0, $zero, 0x2AC0
        jr      $t0
        nop
        .word   0
