# Kernel heap resize (0x2308-0x257F, two host functions): in place where it
# can (a block always shrinks in place, its tail going back to the free list
# and merging with a free block that starts at its old end; it grows into a
# free block that starts at its end and is large enough), else it moves:
# allocation for the requested size, a word copy of O - 8 bytes, release.
# P = 0 is allocation, a size of 0 release.  Registers: t0 = N (the new
# block size), t1 = O (the old one), t2 = h (the header), t3 = E (the old
# end, also the copy's source end), t4 = P; the selector waits at sp + 16.
        .include "check.inc"
        .set    heap1_head, 0x6540
        .set    heap0_head, 0x6544
        .set    list_end, 0x6538
        .set    heap_alloc, 0x2088
        .set    heap_free, 0x21B0
        .text
__sect_base:
        FUNC    func_00002308, 0x2308, 536  # a0 = P, a1 = payload bytes, a2 = selector
        AT      0x2308
        beq     $a0, $zero, L_rs_p0
        addu    $t4, $a0, $zero
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        bne     $a1, $zero, L_rs_size
        sw      $a2, 16($sp)
        addu    $a1, $a2, $zero             # size 0: release P
        nop                                 # FILLER
        jal     heap_free
        nop
        AT      0x2330
        lw      $ra, 28($sp)
        addu    $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 32
L_rs_p0:                                    # P = 0: allocation, no frame
        addu    $a0, $a1, $zero
        j       heap_alloc
        addu    $a1, $a2, $zero
L_rs_size:
        addiu   $t0, $a1, 15
        addiu   $v1, $zero, -8
        and     $t0, $t0, $v1               # N
        lw      $t1, -4($t4)                # O
        addiu   $t2, $t4, -8                # h
        beq     $t0, $t1, L_rs_keep         # same size: nothing written
        addu    $t3, $t2, $t1               # E
        bne     $a2, $zero, L_rs_h1
        lui     $a0, %hi(heap0_head)
        b       L_rs_head
        addiu   $a0, $a0, %lo(heap0_head)
L_rs_h1:
        addiu   $a0, $a0, %lo(heap1_head)
L_rs_head:
        lw      $v0, 0($a0)                 # head
        addiu   $v1, $zero, list_end
        bne     $v0, $v1, L_rs_some
        sltu    $a3, $t0, $t1               # a3: shrinking
        beq     $a3, $zero, L_rs_fail       # no free block: growth gives 0
        addu    $a3, $t2, $t0               # R = h + N
        subu    $v0, $t1, $t0
        sw      $v1, 0($a3)                 # R becomes the only free block
        sw      $v0, 4($a3)
        b       L_rs_finish
        sw      $a3, 0($a0)
L_rs_some:
        sltu    $a2, $t2, $v0
        beq     $a2, $zero, L_rs_walk       # not below the first free block
        nop
        beq     $a3, $zero, L_rs_grow_head
        addu    $a3, $t2, $t0               # R
        bne     $t3, $v0, L_rs_shrink_head_apart
        subu    $a2, $t1, $t0               # O - N
        lw      $v1, 0($v0)                 # R absorbs the head block
        lw      $v0, 4($v0)
        sw      $v1, 0($a3)
        addu    $a2, $a2, $v0
        sw      $a2, 4($a3)
        b       L_rs_finish
        sw      $a3, 0($a0)
L_rs_shrink_head_apart:
        sw      $v0, 0($a3)
        sw      $a2, 4($a3)
        b       L_rs_finish
        sw      $a3, 0($a0)
L_rs_grow_head:
        bne     $t3, $v0, L_rs_move         # the head block does not start at E
        subu    $a2, $t0, $t1               # need
        lw      $v1, 4($v0)
        lw      $a3, 0($v0)
        sltu    $v0, $v1, $a2
        bne     $v0, $zero, L_rs_move       # too small
        nop
        bne     $v1, $a2, L_rs_grow_head_split
        subu    $v1, $v1, $a2
        b       L_rs_finish
        sw      $a3, 0($a0)                 # used up
L_rs_grow_head_split:
        addu    $v0, $t2, $t0               # its start moves up to the new end
        sw      $a3, 0($v0)
        sw      $v1, 4($v0)
        b       L_rs_finish
        sw      $v0, 0($a0)
L_rs_walk:
        addu    $a0, $v0, $zero             # prev
L_rs_wloop:
        lw      $v0, 0($a0)                 # next
        nop
        beq     $v0, $zero, L_rs_after
        sltu    $a2, $t2, $v0
        bne     $a2, $zero, L_rs_after
        nop
        beq     $v0, $v1, L_rs_after
        nop
        b       L_rs_wloop
        addu    $a0, $v0, $zero
L_rs_after:
        beq     $a3, $zero, func_00002520   # growing: the next host function
        addu    $a3, $t2, $t0               # R
        beq     $v0, $v1, L_rs_shrink_apart
        subu    $a2, $t1, $t0               # O - N
        bne     $t3, $v0, L_rs_shrink_apart
        nop
        lw      $v1, 0($v0)                 # R absorbs next
        lw      $v0, 4($v0)
        sw      $v1, 0($a3)
        addu    $a2, $a2, $v0
        sw      $a2, 4($a3)
        b       L_rs_finish
        sw      $a3, 0($a0)
L_rs_shrink_apart:
        sw      $v0, 0($a3)                 # T, 0 or a free block
        sw      $a2, 4($a3)
        sw      $a3, 0($a0)
L_rs_finish:
        sw      $t0, 4($t2)
L_rs_keep:
        addu    $v0, $t4, $zero
        lw      $ra, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 32
L_rs_fail:
        lw      $ra, 28($sp)
        addu    $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 32
L_rs_move:
        addu    $a0, $a1, $zero             # the requested size, not N
        jal     heap_alloc
        lw      $a1, 16($sp)
        lw      $a2, 16($sp)                # the selector again
        beq     $v0, $zero, L_rs_fail       # the old block stays as it was
        lw      $t1, -4($t4)                # O
        addu    $t0, $t4, $zero             # source
        addu    $t2, $v0, $zero             # destination
L_rs_copy_test:
        bne     $t0, $t3, L_rs_copy_body    # up to E: O - 8 bytes
        addu    $a0, $t4, $zero
        jal     heap_free
        addu    $a1, $a2, $zero
        subu    $v0, $t2, $t1               # the new payload
        addiu   $v0, $v0, 8
        lw      $ra, 28($sp)
        jr      $ra
        addiu   $sp, $sp, 32
        .rept   7
        nop                                 # FILLER
        .endr
        ENDF    func_00002308

        FUNC    func_00002520, 0x2520, 96   # growth into next (prev in a0, T in v1); the copy body
        AT      0x2520
        beq     $v0, $zero, L_rs_move
        subu    $a3, $t0, $t1               # need
        beq     $v0, $v1, L_rs_move
        nop
        bne     $t3, $v0, L_rs_move
        lw      $v1, 4($v0)
        lw      $a2, 0($v0)
        sltu    $v0, $v1, $a3
        bne     $v0, $zero, L_rs_move
        nop
        bne     $v1, $a3, L_rs_grow_split
        subu    $v1, $v1, $a3
        b       L_rs_finish
        sw      $a2, 0($a0)                 # used up
L_rs_grow_split:
        addu    $a3, $t2, $t0
        sw      $a2, 0($a3)
        sw      $v1, 4($a3)
        b       L_rs_finish
        sw      $a3, 0($a0)
L_rs_copy_body:
        AT      0x256C
        lw      $v1, 0($t0)
        addiu   $t0, $t0, 4
        sw      $v1, 0($t2)
        b       L_rs_copy_test
        addiu   $t2, $t2, 4
        ENDF    func_00002520
