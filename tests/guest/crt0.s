# Entry of freestanding C guest programs: set up a stack below the program,
# call main, store its result at guest_result and stop on a BREAK.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $sp, %hi(0x801FFF00)
        addiu   $sp, $sp, %lo(0x801FFF00)
        jal     main
        nop
        lui     $t0, %hi(guest_result)
        sw      $v0, %lo(guest_result)($t0)
        break   0
        nop

        .data
        .globl  guest_result
        .p2align 2
guest_result:
        .word   0
