# Programs root counter 2 and an ordering-table clear on DMA channel 6 through
# their registers, waits for both interrupts to be requested, then records
# what it read and stops on a BREAK.  The register stores come from the
# io_writes table (address, value; address 0 ends it) so that a host test can
# replay exactly the stores this program makes.
        .set    noreorder
        .set    noat
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t0, %hi(io_writes)
        addiu   $t0, $t0, %lo(io_writes)
store_loop:
        lw      $t1, 0($t0)
        lw      $t2, 4($t0)
        beq     $t1, $zero, wait_dma
        addiu   $t0, $t0, 8
        sw      $t2, 0($t1)
        beq     $zero, $zero, store_loop
        nop

        # Wait for channel 6's completion flag (DICR bit 30).
wait_dma:
        lui     $t3, 0x1F80
        lui     $t5, 0x4000
dma_poll:
        lw      $t4, 0x10F4($t3)
        nop
        and     $t6, $t4, $t5
        beq     $t6, $zero, dma_poll
        nop
        lui     $t7, %hi(seen_dicr)
        sw      $t4, %lo(seen_dicr)($t7)

        # Wait for root counter 2's request (I_STAT bit 6).
timer_poll:
        lw      $t4, 0x1070($t3)
        nop
        andi    $t6, $t4, 0x40
        beq     $t6, $zero, timer_poll
        nop
        lui     $t7, %hi(seen_istat)
        sw      $t4, %lo(seen_istat)($t7)
        lw      $t4, 0x1124($t3)        # counter 2 mode: reached-target bit, cleared by the read
        lui     $t7, %hi(seen_mode)
        sw      $t4, %lo(seen_mode)($t7)
        lw      $t4, 0x1124($t3)
        lui     $t7, %hi(seen_mode_again)
        sw      $t4, %lo(seen_mode_again)($t7)
        addiu   $t4, $zero, -0x49       # acknowledge lines 0, 3 and 6
        sw      $t4, 0x1070($t3)
        break   0
        nop

        .data
        .p2align 2
        .globl  io_writes
io_writes:
        .word   0x1F801128, 200         # counter 2 target
        .word   0x1F801124, 0x0058      # reset at target, IRQ at target, repeat, system clock
        .word   0x1F8010F0, 0x0F654321  # DPCR: channel 6 enabled
        .word   0x1F8010F4, 0x00C00000  # DICR: master enable, channel 6
        .word   0x1F8010E0, ot + 28     # MADR6: last entry of the table
        .word   0x1F8010E4, 8           # BCR6: 8 entries
        .word   0x1F8010E8, 0x11000002  # CHCR6: start, trigger, decrement
        .word   0, 0

        .globl  ot, seen_dicr, seen_istat, seen_mode, seen_mode_again
        .p2align 2
ot:
        .space  32
seen_dicr:
        .word   0
seen_istat:
        .word   0
seen_mode:
        .word   0
seen_mode_again:
        .word   0
