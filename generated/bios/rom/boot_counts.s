# The byte counts the kernel installation reads: the kernel image (copied to
# RAM 0x500, up to 0x4BA0) and its zero area (0x4BA0 up to 0xB15C).
        .include "check.inc"
        .text
__sect_base:
        AT      0xBFC09604
kernel_image_bytes:
        .word   0x46A0
kernel_zero_bytes:
        .word   0x65BC
