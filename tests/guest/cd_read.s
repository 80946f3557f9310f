# Reads one sector through the CD-ROM registers: Setmode (double speed),
# Setloc to the MSF the host stores in setloc_msf, ReadN, waits for the
# data-ready interrupt (INT1), sets the request bit and moves the sector's
# 2048 bytes to sector_buf by DMA channel 3, then stops on a BREAK.  Every
# response is acknowledged with 0x1F once its interrupt number is seen.
        .set    noreorder
        .set    noat
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t3, 0x1F80
        # Setmode 0x80.
        sb      $zero, 0x1800($t3)
        addiu   $t4, $zero, 0x80
        sb      $t4, 0x1802($t3)
        addiu   $t4, $zero, 0x0E
        sb      $t4, 0x1801($t3)
        jal     wait_irq
        addiu   $a0, $zero, 3
        # Setloc with the three BCD bytes.
        lui     $t0, %hi(setloc_msf)
        addiu   $t0, $t0, %lo(setloc_msf)
        lbu     $t4, 0($t0)
        nop
        sb      $t4, 0x1802($t3)
        lbu     $t4, 1($t0)
        nop
        sb      $t4, 0x1802($t3)
        lbu     $t4, 2($t0)
        nop
        sb      $t4, 0x1802($t3)
        addiu   $t4, $zero, 0x02
        sb      $t4, 0x1801($t3)
        jal     wait_irq
        addiu   $a0, $zero, 3
        # ReadN: INT3 at once, INT1 when the sector is in.
        addiu   $t4, $zero, 0x06
        sb      $t4, 0x1801($t3)
        jal     wait_irq
        addiu   $a0, $zero, 3
        jal     wait_irq
        addiu   $a0, $zero, 1
        # Request the data, then DMA channel 3: 512 words to sector_buf.
        addiu   $t4, $zero, 0x80
        sb      $t4, 0x1803($t3)
        lw      $t4, 0x10F0($t3)
        nop
        ori     $t4, $t4, 0x8000
        sw      $t4, 0x10F0($t3)
        lui     $t4, %hi(sector_buf)
        addiu   $t4, $t4, %lo(sector_buf)
        sw      $t4, 0x10B0($t3)
        lui     $t4, 0x0001
        ori     $t4, $t4, 0x0200
        sw      $t4, 0x10B4($t3)
        lui     $t4, 0x1100
        sw      $t4, 0x10B8($t3)
        lui     $t5, 0x0100
dma_wait:
        lw      $t4, 0x10B8($t3)
        nop
        and     $t4, $t4, $t5
        bne     $t4, $zero, dma_wait
        nop
        # Pause, so the drive stops delivering.
        addiu   $t4, $zero, 0x09
        sb      $t4, 0x1801($t3)
        break   0
        nop

# Polls the interrupt flag (index 1, register 3) until it equals $a0, then
# acknowledges it and selects index 0 again.
wait_irq:
        addiu   $t4, $zero, 1
        sb      $t4, 0x1800($t3)
poll:
        lbu     $t4, 0x1803($t3)
        nop
        andi    $t4, $t4, 7
        bne     $t4, $a0, poll
        nop
        addiu   $t4, $zero, 0x1F
        sb      $t4, 0x1803($t3)
        jr      $ra
        sb      $zero, 0x1800($t3)

        .data
        .p2align 2
        .globl  setloc_msf, sector_buf
setloc_msf:
        .byte   0, 2, 0, 0
        .p2align 4
sector_buf:
        .space  2048
