# func_1FC05C14: B0 entries 0x32-0x3B into A0 entries 0x00-0x09, B0 entries
# 0x3C-0x3F into A0 entries 0x3B-0x3E, then bit 0 of A0 entry 0x0B set.
# Changes t0, t1, t2.
        .include "check.inc"
        .set    a0_function_table, 0x00000200
        .set    b0_function_table, 0x000049CC
        .text
__sect_base:
        FUNC    func_1FC05C14, 0xBFC05C14, 120
        AT      0xBFC05C14
        addu    $t0, $zero, $zero       # 4k
        addiu   $t1, $zero, 40
L_next: AT      0xBFC05C1C
        beq     $t0, $t1, L_rest
        nop
        lw      $t2, %lo(b0_function_table + 0x32 * 4)($t0)
        addiu   $t0, $t0, 4
        j       L_next
        sw      $t2, %lo(a0_function_table - 4)($t0)
L_rest: AT      0xBFC05C34
        .irp    k, 0x3C, 0x3D, 0x3E, 0x3F
        lw      $t2, %lo(b0_function_table + \k * 4)($zero)
        nop
        sw      $t2, %lo(a0_function_table + (\k - 1) * 4)($zero)
        .endr
        lw      $t2, %lo(a0_function_table + 0x0B * 4)($zero)
        nop
        ori     $t2, $t2, 1
        sw      $t2, %lo(a0_function_table + 0x0B * 4)($zero)
        .rept   4
        nop                             # FILLER
        .endr
        jr      $ra
        nop
        ENDF    func_1FC05C14
