# func_1FC00000: the reset vector, 30 words from 0xBFC00000 to 0xBFC00074.
# BIOS ROM delay/size register = 0x0013243F, RAM size register = 0x00000B88,
# then on to 0xBFC001AC.
        .include "check.inc"
        .set    rom_delay_size, 0x1F801010
        .set    ram_size, 0x1F801060
        .text
__sect_base:
        FUNC    func_1FC00000, 0xBFC00000, 120
        AT      0xBFC00000
        lui     $t0, 0x0013
        ori     $t0, $t0, 0x243F
        lui     $at, %hi(rom_delay_size)
        sw      $t0, %lo(rom_delay_size)($at)
        AT      0xBFC00010
        nop                             # no register operands
        addiu   $t0, $zero, 0x0B88
        lui     $at, %hi(ram_size)
        sw      $t0, %lo(ram_size)($at)
        .rept   20
        nop                             # FILLER: 0xBFC00020..0xBFC0006C
        .endr
        AT      0xBFC00070
        j       0xBFC001AC
        nop
        ENDF    func_1FC00000
