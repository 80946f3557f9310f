# Precise-geometry guest program: sets up an identity rotation, the screen
# offset and H, projects one vertex with RTPS, and moves the screen word
# into a GPU-style packet in RAM through a register (MFC2 + SW) and
# directly (SWC2), then masks the halfword to 11 bits (LH + ANDI + SH).
# With PGXP on, lookups of the packet words return the projection's
# sub-pixel position.  Stops on BREAK.
        .set    noreorder
        .set    noat
        .section .text.start, "ax"
        .globl  _start
_start:
        ori     $t0, $zero, 0x1000
        ctc2    $t0, $0                 # RT11 = 1.0, RT12 = 0
        ctc2    $zero, $1               # RT13, RT21
        ctc2    $t0, $2                 # RT22 = 1.0, RT23 = 0
        ctc2    $zero, $3               # RT31, RT32
        ctc2    $t0, $4                 # RT33 = 1.0
        ctc2    $zero, $5               # TRX
        ctc2    $zero, $6               # TRY
        ctc2    $zero, $7               # TRZ
        lui     $t1, 0x00A0             # OFX = 160.0
        ctc2    $t1, $24
        lui     $t1, 0x0078             # OFY = 120.0
        ctc2    $t1, $25
        ori     $t1, $zero, 200         # H
        ctc2    $t1, $26
        lui     $a0, %hi(pgxp_vertex)
        addiu   $a0, $a0, %lo(pgxp_vertex)
        .globl  pgxp_lwc2
pgxp_lwc2:
        lwc2    $0, 0($a0)              # VXY0
        lwc2    $1, 4($a0)              # VZ0
        nop
        .globl  pgxp_rtps
pgxp_rtps:
        c2      0x0180001               # RTPS
        nop
        nop
        .globl  pgxp_mfc2
pgxp_mfc2:
        mfc2    $t2, $14                # SXY2
        lui     $a1, %hi(pgxp_packet)
        addiu   $a1, $a1, %lo(pgxp_packet)
        .globl  pgxp_sw
pgxp_sw:
        sw      $t2, 0($a1)
        .globl  pgxp_swc2
pgxp_swc2:
        swc2    $14, 4($a1)
        .globl  pgxp_lh
pgxp_lh:
        lh      $t3, 0($a1)             # SX
        nop
        .globl  pgxp_andi
pgxp_andi:
        andi    $t3, $t3, 0x7FF
        .globl  pgxp_sh
pgxp_sh:
        sh      $t3, 8($a1)
        break   0
        nop

        .data
        .p2align 2
        .globl  pgxp_vertex
pgxp_vertex:
        .half   100, 50                 # VX0, VY0
        .word   300                     # VZ0
        .globl  pgxp_packet
pgxp_packet:
        .word   0, 0, 0
