# func_1FC05E10: the kernel image from ROM 0xBFC1E4D4 to RAM 0x500 (byte
# count at 0xBFC09604) and its zero area from 0x4BA0 (count at 0xBFC09608);
# func_1FC05E54: the A0 function table from the 0x300 bytes at 0x464C.
        .include "check.inc"
        .set    copy_bytes, 0xBFC085D8
        .set    zero_bytes, 0xBFC086C4
        .set    kernel_bytes, 0xBFC09604
        .set    zero_area_bytes, 0xBFC09608
        .set    kernel_rom, 0xBFC1E4D4
        .text
__sect_base:
        FUNC    func_1FC05E10, 0xBFC05E10, 68
        AT      0xBFC05E10
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        lui     $a2, %hi(kernel_bytes)
        lw      $a2, %lo(kernel_bytes)($a2)
        addiu   $a0, $zero, 0x500
        lui     $a1, %hi(kernel_rom)
        jal     copy_bytes
        addiu   $a1, $a1, %lo(kernel_rom)
        lui     $a2, %hi(zero_area_bytes)
        lw      $a2, %lo(zero_area_bytes)($a2)
        addiu   $a0, $zero, 0x4BA0
        addu    $a1, $zero, $zero
        nop                             # FILLER
        nop                             # FILLER
        lw      $ra, 20($sp)
        j       zero_bytes              # returns a0 to our caller
        addiu   $sp, $sp, 24
        ENDF    func_1FC05E10

        FUNC    func_1FC05E54, 0xBFC05E54, 24
        AT      0xBFC05E54
        addiu   $a0, $zero, 0x200
        lui     $a1, 0                  # GUESS: the address through lui/addiu
        addiu   $a1, $a1, 0x464C
        addiu   $a2, $zero, 0x300
        j       copy_bytes
        nop
        ENDF    func_1FC05E54

# func_1FC05E6C: a fixed-result stub, v0 = 0.
        FUNC    func_1FC05E6C, 0xBFC05E6C, 8
        AT      0xBFC05E6C
        jr      $ra
        addu    $v0, $zero, $zero
        ENDF    func_1FC05E6C
