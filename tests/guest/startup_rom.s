# The start-up tests' BIOS image: linked at the reset vector 0xBFC00000.
# It writes one memory-card frame to the card in port 1 through SIO0 the
# way the BIOS's card driver does (select 0x81, 'W', ID bytes, frame number,
# 128 data bytes, checksum, then the card's acknowledgement and end status;
# given up when no card answers), then copies the program the test put at
# ROM offset 0x10000 (its length in bytes at 0xBFC0FFFC) into RAM at
# 0x801C0000, stores the word at 0xBFC0FFF8
# at 0x80008000, clears BEV and jumps to it with $ra = 0: the run ends when
# that program returns.  The frame written: number CARD_FRAME, byte i =
# (i * 7 + 3) & 0xFF.
        .set    noreorder
        .set    noat

        .equ    CARD_FRAME, 0x0040

        .section .text.start, "ax"
        .globl  _start
_start:
        lui     $s0, 0x1F80             # I/O base
        lw      $t1, 0x1074($s0)        # I_MASK: the card's ACK line (7)
        nop
        ori     $t1, $t1, 0x80
        sw      $t1, 0x1074($s0)
        li      $t1, 0x1003             # TX enable, select port 1, ACK interrupt enable
        sh      $t1, 0x104A($s0)
        li      $a0, 0x81               # memory card select
        jal     xfer
        nop
        li      $a0, 0x57               # 'W'
        jal     xfer
        nop
        move    $a0, $zero              # ID bytes: 5A 5D come back
        jal     xfer
        nop
        move    $a0, $zero
        jal     xfer
        nop
        li      $a0, CARD_FRAME >> 8    # frame number, MSB then LSB
        jal     xfer
        nop
        li      $a0, CARD_FRAME & 0xFF
        jal     xfer
        nop
        li      $s1, (CARD_FRAME >> 8) ^ (CARD_FRAME & 0xFF)   # checksum
        move    $s2, $zero              # byte index
data_loop:
        sll     $a0, $s2, 3
        subu    $a0, $a0, $s2           # i * 7
        addiu   $a0, $a0, 3
        andi    $a0, $a0, 0xFF
        xor     $s1, $s1, $a0
        jal     xfer
        nop
        addiu   $s2, $s2, 1
        sltiu   $t0, $s2, 128
        bnez    $t0, data_loop
        nop
        move    $a0, $s1                # checksum
        jal     xfer
        nop
        move    $a0, $zero              # 5C
        jal     xfer
        nop
        move    $a0, $zero              # 5D
        jal     xfer
        nop
        move    $a0, $zero              # end status, the last byte: no ACK
        jal     xfer_last
        nop
card_done:
        sh      $zero, 0x104A($s0)      # drop select: the transfer ends

        # Copy the program into RAM and run it.
        lui     $t0, 0xBFC1             # source 0xBFC10000
        lui     $t1, 0x801C             # destination 0x801C0000
        lui     $t2, 0xBFC1
        lw      $t3, -4($t2)            # length at 0xBFC0FFFC
        lw      $t4, -8($t2)            # trampoline word at 0xBFC0FFF8
        addu    $t3, $t3, $t0           # source end
copy:
        lw      $t5, 0($t0)
        addiu   $t0, $t0, 4
        sw      $t5, 0($t1)
        sltu    $t6, $t0, $t3
        bnez    $t6, copy
        addiu   $t1, $t1, 4
        lui     $t7, 0x8001
        sw      $t4, -0x8000($t7)       # 0x80008000
        mtc0    $zero, $12              # SR: BEV clear, interrupts off
        nop
        lui     $t1, 0x801C
        jr      $t1
        move    $ra, $zero

# xfer(a0): sends a byte, waits for the answer and for the card's ACK
# (IRQ7), acknowledges both; returns the answer in v0.  A card that does not
# answer (none in the slot) ends the write: after a bounded wait it goes on
# at card_done, as a BIOS's card driver times out.
xfer:
        sb      $a0, 0x1040($s0)
1:      lhu     $t6, 0x1044($s0)        # status bit 1: a byte was received
        nop
        andi    $t6, $t6, 0x2
        beqz    $t6, 1b
        nop
        lbu     $v0, 0x1040($s0)
        li      $t7, 4096               # polls before giving up on the ACK
2:      addiu   $t7, $t7, -1
        beqz    $t7, card_done
        nop
        lw      $t6, 0x1070($s0)        # I_STAT bit 7: the card acknowledged
        nop
        andi    $t6, $t6, 0x80
        beqz    $t6, 2b
        nop
        li      $t6, 0x1013             # control bit 4: acknowledge in the port
        sh      $t6, 0x104A($s0)
        li      $t6, -129               # ~0x80: acknowledge IRQ7
        jr      $ra
        sw      $t6, 0x1070($s0)

# The last byte: its answer only.
xfer_last:
        sb      $a0, 0x1040($s0)
1:      lhu     $t6, 0x1044($s0)
        nop
        andi    $t6, $t6, 0x2
        beqz    $t6, 1b
        nop
        jr      $ra
        lbu     $v0, 0x1040($s0)
