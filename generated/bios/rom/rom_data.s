# BIOS ROM data that translated code reads: the I_MASK bit of each root
# counter (0xBFC0A2CC, indexed by the kernel's counter number; counter 3 is
# the vertical blank).
        .include "check.inc"
        .text
__sect_base:
        AT      0xBFC0A2CC
counter_irq_masks:
        .word   0x10, 0x20, 0x40, 0x01
