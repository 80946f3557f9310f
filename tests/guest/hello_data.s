# Known words for the loader test: a marker and two encoded instructions.
        .set    noreorder
        .data
        .globl  hello_magic
        .p2align 2
hello_magic:
        .word   0xDEADBEEF
        .text
        .globl  hello_code
hello_code:
        lui     $t0, 0x1234
        ori     $t0, $t0, 0x5678
