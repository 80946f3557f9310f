# Opcode walk for the interpreter: every instruction row with its edge cases,
# each result stored to results[i] (the host test holds the expected table).
# Entered with $ra = the caller's stop address.
        .set    noreorder
        .set    noat
        .text
        .globl  _start
_start:
        move    $s1, $ra
        la      $s0, results
# ---- ALU (no overflow traps) ----
        li      $t0, 0x7FFFFFFF
        li      $t1, 1
        add     $t2, $t0, $t1
        sw      $t2, 0($s0)
        addu    $t2, $t0, $t1
        sw      $t2, 4($s0)
        addi    $t2, $t0, 1
        sw      $t2, 8($s0)
        addiu   $t2, $zero, -5
        sw      $t2, 12($s0)
        sub     $t2, $t1, $t0
        sw      $t2, 16($s0)
        subu    $t2, $zero, $t1
        sw      $t2, 20($s0)
        li      $t3, 0xF0F0F0F0
        li      $t4, 0x0FF00FF0
        and     $t2, $t3, $t4
        sw      $t2, 24($s0)
        or      $t2, $t3, $t4
        sw      $t2, 28($s0)
        xor     $t2, $t3, $t4
        sw      $t2, 32($s0)
        nor     $t2, $t3, $t4
        sw      $t2, 36($s0)
        slt     $t2, $t3, $t4
        sw      $t2, 40($s0)
        sltu    $t2, $t3, $t4
        sw      $t2, 44($s0)
        slti    $t2, $t3, -1
        sw      $t2, 48($s0)
        sltiu   $t2, $t4, -1
        sw      $t2, 52($s0)
        andi    $t2, $t3, 0xFFFF
        sw      $t2, 56($s0)
        ori     $t2, $zero, 0x8001
        sw      $t2, 60($s0)
        xori    $t2, $t3, 0xFFFF
        sw      $t2, 64($s0)
        lui     $t2, 0x8001
        sw      $t2, 68($s0)
        sll     $t2, $t3, 4
        sw      $t2, 72($s0)
        srl     $t2, $t3, 4
        sw      $t2, 76($s0)
        sra     $t2, $t3, 4
        sw      $t2, 80($s0)
        li      $t5, 36
        sllv    $t2, $t3, $t5
        sw      $t2, 84($s0)
        srlv    $t2, $t3, $t5
        sw      $t2, 88($s0)
        srav    $t2, $t3, $t5
        sw      $t2, 92($s0)
# ---- Multiply and divide ----
        li      $t0, -3
        li      $t1, 0x40000001
        mult    $t0, $t1
        mfhi    $t2
        sw      $t2, 96($s0)
        mflo    $t2
        sw      $t2, 100($s0)
        multu   $t0, $t1
        mfhi    $t2
        sw      $t2, 104($s0)
        mflo    $t2
        sw      $t2, 108($s0)
        li      $t0, -7
        li      $t1, 2
        div     $zero, $t0, $t1
        mflo    $t2
        sw      $t2, 112($s0)
        mfhi    $t2
        sw      $t2, 116($s0)
        div     $zero, $t0, $zero
        mflo    $t2
        sw      $t2, 120($s0)
        mfhi    $t2
        sw      $t2, 124($s0)
        li      $t0, 5
        div     $zero, $t0, $zero
        mflo    $t2
        sw      $t2, 128($s0)
        mfhi    $t2
        sw      $t2, 132($s0)
        li      $t0, 0x80000000
        li      $t1, -1
        div     $zero, $t0, $t1
        mflo    $t2
        sw      $t2, 136($s0)
        mfhi    $t2
        sw      $t2, 140($s0)
        divu    $zero, $t0, $zero
        mflo    $t2
        sw      $t2, 144($s0)
        mfhi    $t2
        sw      $t2, 148($s0)
        li      $t1, 7
        divu    $zero, $t0, $t1
        mflo    $t2
        sw      $t2, 152($s0)
        mfhi    $t2
        sw      $t2, 156($s0)
        mthi    $t1
        mtlo    $t0
        mfhi    $t2
        sw      $t2, 160($s0)
        mflo    $t2
        sw      $t2, 164($s0)
# ---- Loads ----
        la      $t9, data
        lb      $t2, 0($t9)
        sw      $t2, 168($s0)
        lbu     $t2, 1($t9)
        sw      $t2, 172($s0)
        lh      $t2, 2($t9)
        sw      $t2, 176($s0)
        lhu     $t2, 0($t9)
        sw      $t2, 180($s0)
        lw      $t2, 4($t9)
        sw      $t2, 184($s0)
        li      $t2, 0
        lwr     $t2, 1($t9)
        lwl     $t2, 4($t9)
        sw      $t2, 188($s0)
        li      $t2, 0xDEADBEEF
        lwl     $t2, 5($t9)
        sw      $t2, 192($s0)
        li      $t2, 0xDEADBEEF
        lwr     $t2, 6($t9)
        sw      $t2, 196($s0)
        lw      $zero, 4($t9)
        sw      $zero, 200($s0)
# ---- Stores ----
        la      $t8, scratch
        li      $t0, 0x11223344
        sw      $t0, 0($t8)
        li      $t0, 0xAB
        sb      $t0, 1($t8)
        li      $t0, 0xCDEF
        sh      $t0, 2($t8)
        lw      $t2, 0($t8)
        sw      $t2, 204($s0)
        li      $t0, 0xA1B2C3D4
        swr     $t0, 5($t8)
        swl     $t0, 8($t8)
        lw      $t2, 4($t8)
        sw      $t2, 208($s0)
        lw      $t2, 8($t8)
        sw      $t2, 212($s0)
# ---- Branches: delay slots run, taken paths skip ----
        li      $t2, 0
        li      $t0, -1
        li      $t1, 1
        beq     $t0, $t1, 1f
        ori     $t2, $t2, 0x1
        ori     $t2, $t2, 0x2
1:      bne     $t0, $t1, 2f
        ori     $t2, $t2, 0x4
        ori     $t2, $t2, 0x8
2:      blez    $t1, 3f
        nop
        ori     $t2, $t2, 0x10
3:      bgtz    $t1, 4f
        nop
        ori     $t2, $t2, 0x20
4:      bltz    $t0, 5f
        nop
        ori     $t2, $t2, 0x40
5:      bgez    $t0, 6f
        nop
        ori     $t2, $t2, 0x80
6:      blez    $zero, 7f
        nop
        ori     $t2, $t2, 0x100
7:      bgtz    $zero, 8f
        nop
        ori     $t2, $t2, 0x200
8:      sw      $t2, 216($s0)
# BLTZAL links although not taken; BGEZAL links and is taken.
        bltzal  $t1, 9f
        nop
link1:  la      $t4, link1
        subu    $t3, $ra, $t4
        sw      $t3, 220($s0)
        bgezal  $t1, 10f
        nop
link2:  b       11f
        nop
10:     la      $t4, link2
        subu    $t3, $ra, $t4
        sw      $t3, 224($s0)
        jr      $ra
        nop
9:      break   1
11:
# ---- Jumps and calls ----
        jal     func1
        li      $v0, 0
        sw      $v0, 228($s0)
        la      $t0, func1
        li      $v0, 0x10
        jalr    $t0
        nop
        sw      $v0, 232($s0)
        la      $t0, func2
        jalr    $t7, $t0
        nop
        sw      $v0, 236($s0)
        j       12f
        li      $t2, 0x55
        li      $t2, 0x66
12:     sw      $t2, 240($s0)
# SPECIAL function 0x05 is no instruction: it does nothing.
        li      $t2, 0x99
        .word   0x00005005
        sw      $t2, 244($s0)
# ---- COP0 ----
        li      $t0, 0x1234
        mtc0    $t0, $3
        mfc0    $t2, $3
        nop
        sw      $t2, 248($s0)
        li      $t0, -1
        mtc0    $t0, $13
        mfc0    $t2, $13
        nop
        sw      $t2, 252($s0)
        mtc0    $zero, $13
        li      $t0, 0x3C
        mtc0    $t0, $12
        rfe
        mfc0    $t2, $12
        nop
        sw      $t2, 256($s0)
        mtc0    $zero, $12
# ---- COP2 register moves and transfers ----
        li      $t0, 0x00050006
        mtc2    $t0, $0
        mfc2    $t2, $0
        nop
        sw      $t2, 260($s0)
        ctc2    $t0, $0
        cfc2    $t2, $0
        nop
        sw      $t2, 264($s0)
        lwc2    $0, 4($t9)
        swc2    $0, 8($t8)
        lw      $t2, 8($t8)
        sw      $t2, 268($s0)
        jr      $s1
        nop

func1:  addiu   $v0, $v0, 0x1234
        jr      $ra
        addiu   $v0, $v0, 1

func2:  li      $v0, 0x77
        jr      $t7
        nop

        .data
        .p2align 2
data:   .byte   0xBB, 0xAA, 0x99, 0x88
        .word   0x44332211
        .globl  results
results: .space 4 * 72
scratch: .space 16
