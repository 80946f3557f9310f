# Waits for the vertical blank's interrupt request (I_STAT bit 0) with
# interrupts off, acknowledges it and stops on a BREAK.
        .set    noreorder
        .set    noat
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $t3, 0x1F80
vblank_poll:
        lw      $t4, 0x1070($t3)
        nop
        andi    $t6, $t4, 0x01
        beq     $t6, $zero, vblank_poll
        nop
        addiu   $t4, $zero, -2          # acknowledge line 0
        sw      $t4, 0x1070($t3)
        break   0
        nop
