# Heap entry points with the selector fixed (a jump each, the selector in
# the slot, so the routine returns straight to the caller) and the heap
# set-ups that make a region one free block (0x2580-0x260F).
        .include "check.inc"
        .set    heap1_head, 0x6540
        .set    heap0_head, 0x6544
        .set    list_end, 0x6538
        .set    heap_alloc, 0x2088
        .set    heap_free, 0x21B0
        .set    heap_resize, 0x2308
        .text
__sect_base:
        .macro  SELECT name, start, routine, reg, selector
        FUNC    \name, \start, 8
        AT      \start
        j       \routine
        addiu   \reg, $zero, \selector
        ENDF    \name
        .endm
        .macro  SETUP name, start, head
        FUNC    \name, \start, 48           # a0 = region, a1 = bytes
        AT      \start
        addiu   $a0, $a0, 7
        addiu   $v1, $zero, -8
        and     $a0, $a0, $v1               # start, brought up to 8
        lui     $v0, %hi(\head)
        sw      $a0, %lo(\head)($v0)
        lui     $v0, %hi(list_end)
        addiu   $v0, $v0, %lo(list_end)
        sw      $v0, 0($a0)
        addiu   $a1, $a1, -1
        and     $a1, $a1, $v1               # (bytes - 1) & ~7
        jr      $ra
        sw      $a1, 4($a0)
        ENDF    \name
        .endm

        SELECT  func_00002580, 0x2580, heap_alloc, $a1, 0
        SELECT  func_00002588, 0x2588, heap_free, $a1, 0
        SELECT  func_00002590, 0x2590, heap_resize, $a2, 0
        SETUP   func_00002598, 0x2598, heap0_head
        SELECT  func_000025C8, 0x25C8, heap_alloc, $a1, 1
        SELECT  func_000025D0, 0x25D0, heap_free, $a1, 1
        SELECT  func_000025D8, 0x25D8, heap_resize, $a2, 1
        SETUP   func_000025E0, 0x25E0, heap1_head
