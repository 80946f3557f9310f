# Kernel heaps: best-fit allocation (0x2088) and release with merging
# (0x21B0) over a heap's free list (ascending, ended by the address 0x6538;
# heads 0x6544 for selector 0, 0x6540 otherwise).  A block starts with
# next (free blocks only) and size (header included, a multiple of 8); the
# caller's pointer is block + 8.  Leaf routines: no stack, no calls.
        .include "check.inc"
        .set    heap1_head, 0x6540
        .set    heap0_head, 0x6544
        .set    list_end, 0x6538
        .text
__sect_base:
        FUNC    func_00002088, 0x2088, 296  # a0 = payload bytes, a1 = selector; v0 = payload or 0
        AT      0x2088
        addiu   $a0, $a0, 15
        addiu   $v1, $zero, -8
        and     $a0, $a0, $v1               # r: the block size
        bne     $a1, $zero, L_alloc_h1
        lui     $t2, %hi(heap0_head)
        b       L_alloc_head
        addiu   $t2, $t2, %lo(heap0_head)
L_alloc_h1:
        addiu   $t2, $t2, %lo(heap1_head)
L_alloc_head:
        lw      $t0, 0($t2)                 # cur
        addu    $v0, $zero, $zero           # best
        addu    $a2, $zero, $zero           # the block before best
        addu    $a3, $zero, $zero           # prev
        addu    $t1, $zero, $zero           # the size visited last
L_alloc_loop:
        AT      0x20BC
        beq     $t1, $a0, L_alloc_found     # an exact fit ends the search
        addiu   $v1, $zero, list_end
        beq     $t0, $v1, L_alloc_found
        nop
        lw      $t1, 4($t0)
        nop
        sltu    $v1, $t1, $a0
        bne     $v1, $zero, L_alloc_step    # too small
        nop
        beq     $v0, $zero, L_alloc_best
        nop
        lw      $v1, 4($v0)
        nop
        sltu    $v1, $t1, $v1
        beq     $v1, $zero, L_alloc_step    # only a strictly smaller block wins
        nop
L_alloc_best:
        addu    $v0, $t0, $zero
        addu    $a2, $a3, $zero
L_alloc_step:
        addu    $a3, $t0, $zero
        b       L_alloc_loop
        lw      $t0, 0($t0)
L_alloc_found:
        beq     $v0, $zero, L_alloc_ret     # nothing fits: 0, nothing written
        nop
        lw      $t0, 4($v0)                 # s
        lw      $t1, 0($v0)                 # n
        bne     $t0, $a0, L_alloc_split
        nop
        beq     $a2, $zero, L_alloc_exact_head
        nop
        b       L_alloc_set
        sw      $t1, 0($a2)                 # best leaves the list
L_alloc_exact_head:
        b       L_alloc_set
        sw      $t1, 0($t2)
L_alloc_split:
        addu    $a3, $v0, $a0               # the remainder at best + r
        subu    $t0, $t0, $a0
        sw      $t1, 0($a3)
        bne     $a2, $zero, L_alloc_split_mid
        sw      $t0, 4($a3)
        addu    $a1, $zero, $zero
        b       L_alloc_set
        sw      $a3, 0($t2)                 # the remainder becomes the head
L_alloc_split_mid:
        sw      $a3, 0($a2)
L_alloc_set:
        sw      $a0, 4($v0)
        jr      $ra
        addiu   $v0, $v0, 8
L_alloc_ret:
        jr      $ra
        nop
        .rept   14
        nop                                 # FILLER
        .endr
        ENDF    func_00002088

        FUNC    func_000021B0, 0x21B0, 344  # a0 = payload or 0, a1 = selector
        AT      0x21B0                      # changes only v0, v1, a0-a3, t0
        beq     $a0, $zero, L_free_ret
        addiu   $a3, $a0, -8                # h
        bne     $a1, $zero, L_free_h1
        lui     $a1, %hi(heap0_head)        # a1: the head word's address
        b       L_free_head
        addiu   $a1, $a1, %lo(heap0_head)
L_free_h1:
        addiu   $a1, $a1, %lo(heap1_head)
L_free_head:
        lw      $v0, 0($a1)                 # head
        addiu   $v1, $zero, list_end
        bne     $v0, $v1, L_free_some
        nop
        sw      $a3, 0($a1)                 # no free block: h alone, size untouched
        jr      $ra
        sw      $v1, 0($a3)
L_free_some:
        beq     $v0, $zero, L_free_ret      # never set up: nothing written
        nop
        lw      $a2, 4($a3)                 # s
        sltu    $t0, $a3, $v0
        beq     $t0, $zero, L_free_walk
        addu    $t0, $a3, $a2               # h + s
        bne     $t0, $v0, L_free_front
        nop
        lw      $a0, 4($v0)                 # h touches the head block
        lw      $t0, 0($v0)
        addu    $a2, $a2, $a0
        sw      $a2, 4($a3)
        b       L_free_front_set
        sw      $t0, 0($a3)
L_free_front:
        sw      $v0, 0($a3)
L_free_front_set:
        jr      $ra
        sw      $a3, 0($a1)
L_free_walk:
        addu    $a0, $v0, $zero             # prev
L_free_loop:
        lw      $t0, 0($a0)                 # next
        nop
        beq     $t0, $v1, L_free_end
        sltu    $v0, $a3, $t0
        bne     $v0, $zero, L_free_between
        nop
        b       L_free_loop
        addu    $a0, $t0, $zero
L_free_end:
        lw      $v0, 4($a0)                 # after the last free block
        nop
        addu    $a1, $a0, $v0
        bne     $a1, $a3, L_free_append
        addu    $v0, $v0, $a2
        jr      $ra
        sw      $v0, 4($a0)                 # grows the last block
L_free_append:
        sw      $v1, 0($a3)
        jr      $ra
        sw      $a3, 0($a0)
L_free_between:
        lw      $v0, 4($a0)                 # between prev and next
        nop
        addu    $a1, $a0, $v0
        bne     $a1, $a3, L_free_not_prev
        addu    $v0, $v0, $a2
        addu    $a1, $a0, $v0               # prev grows; does it reach next now?
        bne     $a1, $t0, L_free_ret
        sw      $v0, 4($a0)
        lw      $a1, 4($t0)
        lw      $v1, 0($t0)
        addu    $v0, $v0, $a1
        sw      $v0, 4($a0)
        jr      $ra
        sw      $v1, 0($a0)
L_free_not_prev:
        addu    $a1, $a3, $a2
        bne     $a1, $t0, L_free_link
        nop
        lw      $a1, 0($t0)                 # h touches next
        lw      $v0, 4($t0)
        sw      $a1, 0($a3)
        addu    $a2, $a2, $v0
        b       L_free_prev_link
        sw      $a2, 4($a3)
L_free_link:
        sw      $t0, 0($a3)
L_free_prev_link:
        sw      $a3, 0($a0)
L_free_ret:
        jr      $ra
        nop
        .rept   9
        nop                                 # FILLER
        .endr
        ENDF    func_000021B0
