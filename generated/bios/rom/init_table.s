# The ROM's initialisation table at 0xBFC00080 (its address is what
# func_1FC05BA4 returns): one word, 0, so it lists nothing.
        .include "check.inc"
        .text
__sect_base:
        AT      0xBFC00080
init_table:
        .word   0
