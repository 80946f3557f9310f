# Polls the controller in port 1 the way a game's pad driver does: select
# the port, send 01 42 00 00 00, wait for each received byte and for IRQ7
# (the pad's ACK) after every byte but the last, acknowledge in the port and
# in I_STAT, and store the five answers at pad_rx.  Stops on a BREAK.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t0, 0x1F80             # I/O base 0x1F800000
        lw      $t1, 0x1074($t0)        # I_MASK: enable IRQ7
        nop
        ori     $t1, $t1, 0x80
        sw      $t1, 0x1074($t0)
        li      $t1, 0x1003             # TX enable, select, ACK interrupt enable
        sh      $t1, 0x104A($t0)
        la      $t2, pad_tx
        la      $t3, pad_rx
        li      $t4, 5                  # bytes left
send:
        lbu     $t5, 0($t2)
        nop
        sb      $t5, 0x1040($t0)        # data register
wait_rx:
        lhu     $t6, 0x1044($t0)        # status bit 1: a byte was received
        nop
        andi    $t6, $t6, 0x2
        beqz    $t6, wait_rx
        nop
        lbu     $t5, 0x1040($t0)
        nop
        sb      $t5, 0($t3)
        addiu   $t4, $t4, -1
        beqz    $t4, done
        nop
wait_ack:
        lw      $t6, 0x1070($t0)        # I_STAT bit 7: the pad acknowledged
        nop
        andi    $t6, $t6, 0x80
        beqz    $t6, wait_ack
        nop
        li      $t6, 0x1013             # control bit 4: acknowledge in the port
        sh      $t6, 0x104A($t0)
        li      $t6, -129               # ~0x80: acknowledge IRQ7
        sw      $t6, 0x1070($t0)
        addiu   $t2, $t2, 1
        b       send
        addiu   $t3, $t3, 1
done:
        sh      $zero, 0x104A($t0)      # drop select: the transfer ends
        break   0
        nop

        .data
        .globl  pad_tx
pad_tx:
        .byte   0x01, 0x42, 0x00, 0x00, 0x00
        .globl  pad_rx
        .p2align 2
pad_rx:
        .space  8
