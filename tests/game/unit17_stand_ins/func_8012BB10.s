# func_8012BB10 (stand-in until unit 17 is built): link values 79 and way
# points 100 to 123 of the stand-in layout, then func_8012C064.  24-byte
# frame holding ra; changes t0 to t4.
        .include "check.inc"
        .include "way_points.inc"
        .set    func_8012C064, 0x8012C064
        .text
__sect_base:
        FUNC    func_8012BB10, 0x8012BB10, 148
        addiu   $sp, $sp, -24
        sw      $ra, 0x10($sp)
        LINK_VALUES 100, 124, 79, $t0, $t1, $t2
        WAY_POINTS 100, 124, $t0, $t1, $t2, $t3, $t4
        jal     func_8012C064
        nop
        lw      $ra, 0x10($sp)
        addiu   $sp, $sp, 24
        jr      $ra
        nop
        ENDF    func_8012BB10
