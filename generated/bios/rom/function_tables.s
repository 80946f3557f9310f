# The B0 and C0 table addresses, each after the caller check of
# 0xBFC07E84 (a0 = this routine's return address, a1 = which list).
        .include "check.inc"
        .set    caller_check, 0xBFC07E84
        .set    b0_function_table, 0x000049CC
        .set    c0_function_table, 0x0000494C
        .text
__sect_base:
        FUNC    func_1FC05BB0, 0xBFC05BB0, 40
        AT      0xBFC05BB0
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        addu    $a0, $ra, $zero
        jal     caller_check
        addu    $a1, $zero, $zero
        lw      $ra, 20($sp)
        lui     $v0, %hi(b0_function_table)         # GUESS: the address through %hi/%lo
        addiu   $v0, $v0, %lo(b0_function_table)
        jr      $ra
        addiu   $sp, $sp, 24
        ENDF    func_1FC05BB0

        FUNC    func_1FC05BD8, 0xBFC05BD8, 40
        AT      0xBFC05BD8
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        addu    $a0, $ra, $zero
        jal     caller_check
        addiu   $a1, $zero, 1
        lw      $ra, 20($sp)
        lui     $v0, %hi(c0_function_table)         # GUESS: the address through %hi/%lo
        addiu   $v0, $v0, %lo(c0_function_table)
        jr      $ra
        addiu   $sp, $sp, 24
        ENDF    func_1FC05BD8
