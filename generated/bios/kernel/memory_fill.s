# func_00000540: kernel memory fill. Kernel RAM 0x540-0x6F4 (110 words),
# one host function, 14 resume points. a0 = dest, a1 = fill value, a2 = count;
# v0 = a0 as passed.  Changes a0 a1 a2 v1 t0 t1 t2 (and v0).
        .include "check.inc"
        .text
__sect_base:
        FUNC    func_00000540, 0x540, 440
        AT      0x540
        beq     $a2, $zero, L_ret       # count 0: return through 0x6F0
        addu    $v0, $a0, $zero         # v0 = a0 (delay slot of the first branch)
        AT      0x548
        sltiu   $v1, $a2, 32            # GUESS: compare register (v1 is in the changed set)
        beq     $v1, $zero, L_long
        addu    $t0, $a1, $zero         # t0 = a1 (delay slot; runs on both paths)
        AT      0x554
        addu    $a2, $a0, $a2
        addiu   $a2, $a2, -1            # a2 = last address
L_bytes: AT     0x55C                   # byte loop (poll 0x55C on every pass)
        sb      $a1, 0($a0)
        bne     $a0, $a2, L_bytes       # compares a0 before the increment
        addiu   $a0, $a0, 1             # (delay slot)
        AT      0x568
        jr      $ra
L_long: AT      0x56C                   # delay slot of jr ra AND target of 0x54C
        sll     $t0, $t0, 8             # "shifts t0, which has no further use" on the short path
        or      $a1, $a1, $t0           # t = (a1 << 8) | a1, whole register
        sll     $t0, $a1, 16
        or      $a1, $a1, $t0           # w = t | (t << 16)
        andi    $v1, $a0, 3             # k
        subu    $a2, $a2, $v1           # count - k, whatever the entry stores
        sll     $v1, $v1, 2
        lui     $t2, %hi(fill_align_table)
        addiu   $t2, $t2, %lo(fill_align_table)
        addu    $t2, $t2, $v1           # t2 = 0x5A8 + 4k
        lw      $t1, 0($t2)             # entry (kernel image data)
        srl     $t0, $a2, 8             # blocks (fills the load delay)
        jr      $t1                     # JUMPTABLE fill_align_table 4: 0x5B8 0x5C0 0x5C8 0x5D0
        andi    $t1, $a2, 0xFF          # remainder (delay slot)
        .align  3                       # GUESS: 0x5A4 = alignment word (never executed)
fill_align_table:                       # DATA 0x5A8-0x5B4: contents come with the kernel image
        AT      0x5A8
        .word   0x5D0, 0x5B8, 0x5C0, 0x5C8  # GUESS: our image's contents (k = 0..3)
        AT      0x5B8                   # entry: 3 alignment bytes
        sb      $a1, 0($a0)
        addiu   $a0, $a0, 1
        AT      0x5C0                   # entry: 2 bytes
        sb      $a1, 0($a0)
        addiu   $a0, $a0, 1
        AT      0x5C8                   # entry: 1 byte
        sb      $a1, 0($a0)
        addiu   $a0, $a0, 1
        AT      0x5D0                   # entry: no byte; block loop test
        beq     $t0, $zero, L_tail
L_block: AT     0x5D4                   # delay slot of 0x5D0 AND target of the loop branch at 0x6D8
        addiu   $t0, $t0, -1
        AT      0x5D8
        .set    off, 0
        .rept   64
        sw      $a1, off($a0)           # 64 word stores, each with its alignment test
        .set    off, off + 4
        .endr
        AT      0x6D8
        bne     $t0, $zero, L_block
        addiu   $a0, $a0, 0x100         # (delay slot)
L_tail: AT      0x6E0
        beq     $t1, $zero, L_ret
        addu    $a2, $a0, $t1           # GUESS: split of a0 + t1 - 1 between the two delay slots
        AT      0x6E8
        j       L_bytes
        addiu   $a2, $a2, -1
L_ret:  AT      0x6F0
        jr      $ra
        nop
        ENDF    func_00000540
