#!/usr/bin/env python3
"""Writes a synthetic game unit (listing + table) of about N guest
instructions, for measuring translation and C++ compile times.

  synthetic.py OUT_DIR [N]     -> OUT_DIR/synth.s, OUT_DIR/synth.toml
  synthetic.py --game OUT_DIR  -> a game of the real size: 40 units
      (synthNN.s, synthNN.toml with descriptor positions) covering the game's
      155,469 words from 0x800F78B8, and units.txt ("name files" a line)
Each function is a framed loop with loads, stores, ALU work, a call and a
return, 100 instructions long; the mix is fixed (seeded) so runs compare.
"""
import os
import random
import sys


def function(k, base, rnd, words=100):
    out = ["        FUNC    func_%08X, 0x%08X, %d" % (base, base, 4 * words),
           "        addiu   $sp, $sp, -24",
           "        sw      $ra, 16($sp)",
           "        addu    $t0, $zero, $zero",
           "L_%d_loop:" % k]
    body = []
    regs = ["$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$v0", "$v1"]
    n = words - 16
    while len(body) < n:
        c = rnd.random()
        r1, r2, r3 = rnd.choice(regs), rnd.choice(regs), rnd.choice(regs)
        if c < 0.45:
            body.append("        %s %s, %s, %s" % (rnd.choice(["addu", "subu", "xor", "or", "and", "slt"]), r1, r2, r3))
        elif c < 0.6:
            body.append("        %s %s, %s, %d" % (rnd.choice(["addiu", "slti", "andi", "ori"]), r1, r2, rnd.randrange(1, 200)))
        elif c < 0.7:
            body.append("        sll     %s, %s, %d" % (r1, r2, rnd.randrange(1, 31)))
        elif c < 0.85:
            body.append("        lw      %s, %d($a0)" % (r1, 4 * rnd.randrange(0, 64)))
            body.append("        nop")
        else:
            body.append("        sw      %s, %d($a1)" % (r1, 4 * rnd.randrange(0, 64)))
    out += body[:n]
    out += ["        addiu   $t0, $t0, 1",
            "        slti    $at, $t0, 8",
            "        bne     $at, $zero, L_%d_loop" % k,
            "        nop",
            "        jal     0x80010000",
            "        nop",
            "        lw      $ra, 16($sp)",
            "        nop",
            "        jr      $ra",
            "        addiu   $sp, $sp, 24",
            "        nop",
            "        nop",
            "        nop",
            "        ENDF    func_%08X" % base]
    return out


GAME_BASE = 0x800F78B8
GAME_WORDS = 155469
GAME_UNITS = 40
WORDS_PER_FILE = 1000


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


def game(out_dir):
    """40 units of 100-word functions (the last of a unit takes the rest)."""
    rnd = random.Random(12)
    os.makedirs(out_dir, exist_ok=True)
    pc, k, desc = GAME_BASE, 0, 0
    units = []
    for u in range(GAME_UNITS):
        words = GAME_WORDS // GAME_UNITS + (1 if u < GAME_WORDS % GAME_UNITS else 0)
        name = "synth%02d" % (u + 1)
        sizes = [100] * (words // 100)
        sizes[-1] += words % 100
        lines = ['        .include "check.inc"', "        .text", "__sect_base:"]
        table = ['[unit]', 'name = "%s"' % name, 'variant = "game"', '[[listing]]',
                 'file = "%s.s"' % name, 'base = 0x%08X' % pc]
        for n in sizes:
            lines += function(k, pc, rnd, n)
            table += ["[[function]]", "start = 0x%08X" % pc, "length = %d" % (4 * n),
                      "descriptor_index = %d" % desc]
            pc, k, desc = pc + 4 * n, k + 1, desc + 1
        write_if_changed(os.path.join(out_dir, name + ".s"), "\n".join(lines) + "\n")
        write_if_changed(os.path.join(out_dir, name + ".toml"), "\n".join(table) + "\n")
        units.append("%s %d" % (name, -(-words // WORDS_PER_FILE)))
    write_if_changed(os.path.join(out_dir, "units.txt"), "\n".join(units) + "\n")


def main():
    if sys.argv[1] == "--game":
        game(sys.argv[2])
        return
    out_dir = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 150000
    rnd = random.Random(12)
    funcs = n // 100
    base = 0x80100000
    lines = ['        .include "check.inc"', "        .text", "__sect_base:"]
    table = ['[unit]', 'name = "synth"', 'variant = "game"', '[[listing]]', 'file = "synth.s"',
             'base = 0x%08X' % base]
    for k in range(funcs):
        a = base + 400 * k
        lines += function(k, a, rnd)
        table += ["[[function]]", "start = 0x%08X" % a, "length = 400"]
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "synth.s"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out_dir, "synth.toml"), "w") as f:
        f.write("\n".join(table) + "\n")


if __name__ == "__main__":
    main()
