# Two guest loops for bench/recomp.cpp, translated as a game unit and also
# interpreted: an ALU-heavy loop (19 instructions per turn: 16 ALU, the
# counter, the branch and its slot) and a store-heavy one (16 per turn: 10
# stores of all widths into a 16 KiB ring at a3, the ring step, the branch).
# a0: turns.
        .include "check.inc"
        .text
__sect_base:
        FUNC    func_80110000, 0x80110000, 84
L_alu:  addu    $t1, $t1, $t0
        xor     $t2, $t2, $t1
        sll     $t3, $t2, 3
        subu    $t4, $t3, $t1
        or      $t5, $t4, $t2
        srl     $t6, $t5, 5
        and     $t7, $t6, $t3
        addiu   $t1, $t1, 17
        slt     $v1, $t7, $t4
        addu    $t2, $t2, $v1
        sra     $t3, $t1, 2
        xor     $t4, $t4, $t3
        nor     $t5, $t4, $t6
        addiu   $t6, $t6, 3
        sltu    $v1, $t5, $t6
        addu    $t0, $t0, $v1
        addiu   $a0, $a0, -1
        bgtz    $a0, L_alu
        addu    $t7, $t7, $t1
        jr      $ra
        addu    $v0, $t7, $t0
        ENDF    func_80110000

        FUNC    func_80110054, 0x80110054, 72
L_st:   sw      $t0, 0($a1)
        sw      $t1, 4($a1)
        sh      $t2, 8($a1)
        sb      $t3, 10($a1)
        sw      $t4, 12($a1)
        sw      $t5, 16($a1)
        sh      $t6, 20($a1)
        sb      $t7, 22($a1)
        sw      $t0, 24($a1)
        sw      $t1, 28($a1)
        addiu   $a1, $a1, 32
        and     $a1, $a1, $a2
        addiu   $a0, $a0, -1
        or      $a1, $a1, $a3
        bgtz    $a0, L_st
        addiu   $t0, $t0, 1
        jr      $ra
        nop
        ENDF    func_80110054
