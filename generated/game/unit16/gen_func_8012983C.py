#!/usr/bin/env python3
# Writes func_8012983C.s, the listing of scene 5's set-up routine, from the
# scene's tables below: the twelve node rectangles, the routing cells and the
# node runs over the way points.  The stores of the node/route block are
# scheduled here and given registers so that every constant is loaded once.
#
# Command line: tools/recomp/listgen.py (--check, --out-dir).
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "recomp"))
import listgen  # noqa: E402

START = 0x8012983C
LENGTH = 3272
# The common steps' ten resume entries, then the own part's entry.
COMMON_ENTRIES = [0x80129868, 0x801298BC, 0x801298EC, 0x80129910, 0x80129928,
                  0x80129964, 0x80129990, 0x801299A4, 0x801299C8, 0x80129A08]
OWN_ENTRY = 0x80129A30
RUNS_ENTRY = 0x80129DB8
CALL_PC = 0x8012A4EC
RETURN_PC = 0x8012A4F4
RECORD_COUNT = 173
LINK_VALUE = 160
SLOT_COUNT = 12
NODE_COUNT = 12
SEAM_VALUE = 9920          # node 0's origin_x, loaded into v0 in the row loop's delay slot

# node: origin_x, origin_y, level, extent_x, extent_y
NODES = [
    (9920, 320, 0, 13760, 8960),
    (0, 7200, 0, 14400, 7200),
    (14400, 7200, 0, 14400, 7200),
    (0, 0, 0, 14400, 7200),
    (14400, 0, 0, 14400, 7200),
    (-1600, -1600, 0, 32000, 17600),
    (-4000, 7440, 0, 13600, 9600),
    (9600, 16000, 0, 9600, 800),
    (19200, 7440, 0, 13600, 9600),
    (-4000, -2400, 0, 13600, 9840),
    (9600, -2400, 0, 9600, 1600),
    (19200, -2400, 0, 13600, 9840),
]

# Routing cells (row i: {column j: (exit_record, next_node)}); every other
# cell keeps the common steps' -1 / 0.
ROUTES = {
    0: {1: (98, 3), 2: (97, 3), 3: (90, 3), 4: (95, 4), 6: (90, 3), 7: (90, 3),
        8: (90, 3), 9: (92, 3), 10: (92, 3), 11: (92, 3)},
    1: {0: (49, 3), 6: (86, 5), 7: (86, 5), 8: (86, 5)},
    2: {0: (60, 1), 6: (88, 5), 7: (88, 5), 8: (88, 5)},
    3: {0: (39, 0), 9: (87, 5), 10: (87, 5), 11: (87, 5)},
    4: {0: (71, 0), 9: (89, 5), 10: (89, 5), 11: (89, 5)},
    6: {0: (10, 9), 1: (126, 5), 2: (126, 7), 3: (126, 5), 4: (126, 7)},
    7: {0: (127, 5), 1: (128, 5), 2: (127, 5), 3: (128, 5), 4: (127, 5)},
    8: {0: (129, 7), 1: (129, 7), 2: (129, 5), 3: (129, 7), 4: (129, 7)},
    9: {0: (154, 5), 1: (169, 6), 2: (169, 6), 3: (154, 5), 4: (154, 10)},
    10: {0: (153, 5), 1: (153, 9), 2: (152, 11), 3: (153, 5), 4: (152, 5)},
    11: {0: (151, 5), 1: (135, 8), 2: (135, 8), 3: (151, 10), 4: (151, 5)},
}

# Node runs: (loop head, first record, end record, node, value register).
# Run 1's set-up is the block's first two words (t6 = 13, t7 = 3); the
# set-up of every other run sits at the exit of the run before it.
RUNS = [
    (0x80129DB8, 13, 15, 3, "t7"), (0x80129E00, 15, 22, 1, "a0"),
    (0x80129E48, 22, 28, 3, "a0"), (0x80129E90, 28, 35, 1, "a0"),
    (0x80129ED8, 35, 41, 3, "a0"), (0x80129F20, 41, 47, 1, "a0"),
    (0x80129F68, 47, 48, 3, "a0"), (0x80129FB0, 48, 52, 1, "a0"),
    (0x80129FF8, 52, 53, 3, "a0"), (0x8012A040, 53, 55, 4, "a0"),
    (0x8012A094, 56, 62, 2, "a0"), (0x8012A0DC, 62, 65, 4, "a0"),
    (0x8012A124, 65, 71, 2, "a0"), (0x8012A16C, 71, 77, 4, "a0"),
    (0x8012A1B4, 77, 84, 2, "a0"), (0x8012A1FC, 84, 86, 4, "a0"),
    (0x8012A270, 90, 100, 0, "zero"), (0x8012A2B8, 100, 124, 5, "a0"),
    (0x8012A300, 124, 127, 6, "a0"), (0x8012A348, 127, 129, 7, "a0"),
    (0x8012A390, 129, 135, 8, "a0"), (0x8012A3D8, 135, 152, 11, "a0"),
    (0x8012A420, 152, 154, 10, "a0"), (0x8012A468, 154, 170, 9, "a0"),
    (0x8012A4B0, 170, 173, 6, "a0"),
]
# Single node stores in two set-up blocks: before run 11 (record 55) and
# before run 17 (records 86 to 89, after t6 = 90).
SINGLE_BEFORE_RUN = {11: [(55, 1)], 17: [(86, 1), (87, 3), (88, 2), (89, 4)]}

# Registers that hold a constant when the block ends: each gets its value
# there and keeps it.  -1600 goes to v0 on its way (it is loaded with the
# sign-extending form, as are -4000 and -2400).
FINAL = {"v0": 8, "a0": 5, "a1": -2400, "a2": 9600, "a3": 13600, "t0": 9840,
         "t1": 10, "t2": 19200, "t3": -4000, "t4": 9}
PASSING = {-1600: "v0"}
SCRATCH = ["v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "v0"]

GRID_EXIT_RECORD = 0x002
GRID_NEXT_NODE = 0x18A
GRID_NODE_ORIGIN_X = 0x49C
GRID_NODE_EXTENT_X = 0x544
GRID_NODE_EXTENT_Y = 0x57C
WORD_NAMES = ["origin_x", "origin_y", "level", "extent_x", "extent_y"]


def node_word_offset(k, w):
    if w < 3:
        return GRID_NODE_ORIGIN_X + 12 * k + 4 * w
    return (GRID_NODE_EXTENT_X if w == 3 else GRID_NODE_EXTENT_Y) + 4 * k


def block_stores():
    """(value, width, offset, comment) in the order of the code: per node its
    origin and extent words, its row of exit_record, its row of next_node and
    last its level."""
    out = []
    for k, words in enumerate(NODES):
        for w in (0, 1, 3, 4):
            out.append((words[w], "sw", node_word_offset(k, w), f"node {k} {WORD_NAMES[w]}"))
        row = ROUTES.get(k, {})
        for j, (exit_record, _) in sorted(row.items()):
            out.append((exit_record, "sh", GRID_EXIT_RECORD + 28 * k + 2 * j, f"exit_record[{k}][{j}]"))
        for j, (_, next_node) in sorted(row.items()):
            out.append((next_node, "sh", GRID_NEXT_NODE + 28 * k + 2 * j, f"next_node[{k}][{j}]"))
        out.append((words[2], "sw", node_word_offset(k, 2), f"node {k} level"))
    return out


def allocate(stores):
    """Gives every non-zero constant a register, loaded once right before its
    first store and kept up to its last one.  Returns the instruction lines and
    the register file at the end."""
    last_use = {}
    first_use = {}
    for n, (value, _, _, _) in enumerate(stores):
        last_use[value] = n
        first_use.setdefault(value, n)
    pinned = {v: r for r, v in FINAL.items()}
    pinned.update(PASSING)
    regs = {"v0": SEAM_VALUE}          # register -> constant it holds
    locked = set()                     # registers that keep their final value
    lines = []
    loads = {"ori": 0, "addiu": 0}

    def busy(r, n):
        v = regs.get(r)
        return v is not None and last_use.get(v, -1) >= n

    def next_pin(r, n):
        """Position of the next first use of a constant pinned to r at or after n."""
        at = [first_use[v] for v, pr in pinned.items() if pr == r and v in first_use and first_use[v] >= n]
        return min(at) if at else len(stores)

    for n, (value, width, offset, comment) in enumerate(stores):
        if value == 0:
            lines.append(f"        {width:<7} $zero, 0x{offset:03X}($t5)  # {comment}")
            continue
        holder = next((r for r, v in regs.items() if v == value), None)
        if holder is None:
            if value in pinned:
                holder = pinned[value]
                if busy(holder, n) or holder in locked:
                    raise SystemExit(f"register {holder} busy when {value} is loaded")
            else:
                holder = next((r for r in SCRATCH if r not in locked and not busy(r, n)
                               and next_pin(r, n) > last_use[value]), None)
                if holder is None:
                    raise SystemExit(f"no register free for {value}")
            op = "addiu" if value < 0 else "ori"
            if not -32768 <= value <= 65535:
                raise SystemExit(f"{value} needs more than one word")
            loads[op] += 1
            lines.append(f"        {op:<7} ${holder}, $zero, {value}")
            regs[holder] = value
            if FINAL.get(holder) == value:
                locked.add(holder)
        lines.append(f"        {width:<7} ${holder}, 0x{offset:03X}($t5)  # {comment}")
    return lines, regs, loads


def block_lines():
    stores = block_stores()
    body, regs, loads = allocate(stores)
    for r, v in FINAL.items():
        if regs.get(r) != v:
            raise SystemExit(f"{r} ends with {regs.get(r)}, not {v}")
    widths = [s[1] for s in stores]
    zeros = sum(1 for s in stores if s[0] == 0)
    if (widths.count("sw"), widths.count("sh"), zeros) != (60, 112, 18):
        raise SystemExit("block stores differ from the scene's 60 words, 112 cells, 18 zeros")
    if (loads["ori"], loads["addiu"]) != (48, 3):
        raise SystemExit(f"block loads {loads}, not 48 ori + 3 addiu")
    lines = [f"        ori     $t6, $zero, {RUNS[0][1]}       # run 1: first record",
             f"        ori     $t7, $zero, {RUNS[0][3]}        #        and its node"]
    lines += body
    lines.append("        sll     $v1, $t6, 16            # run 1's index, as its loop head wants it")
    if len(lines) != (RUNS_ENTRY - OWN_ENTRY) // 4:
        raise SystemExit(f"block holds {len(lines)} words")
    return lines


hexpc = listgen.hexpc


def run_lines():
    lines = []
    for n, (head, first, end, node, reg) in enumerate(RUNS, start=1):
        if n > 1:
            lines.append(f"        # run {n}: records {first} to {end - 1} -> node {node}")
            singles = SINGLE_BEFORE_RUN.get(n, [])
            if n == 17:
                lines.append(f"        ori     $t6, $zero, {first}")
            for record, value in singles:
                lines += [f"        ori     $v0, $zero, {value}",
                          f"        lui     $at, %hi(scene_records + {record}*28 + REC_NODE_INDEX)",
                          f"        sb      $v0, %lo(scene_records + {record}*28 + REC_NODE_INDEX)($at)"
                          f"  # record {record} -> node {value}"]
            if n != 17:
                lines += [f"        ori     $t6, $zero, {first}",
                          f"        ori     $a0, $zero, {node}"]
            lines.append("        sll     $v1, $t6, 16")
        else:
            lines.append(f"        # run 1: records {first} to {end - 1} -> node {node}")
        label = f"L_run{n}"
        lines += [f"        AT      {hexpc(head)}",
                  f"{label}:",
                  "        sra     $v0, $v1, 16            # record index",
                  "        sll     $v1, $v0, 3",
                  "        subu    $v1, $v1, $v0",
                  "        sll     $v1, $v1, 2             # (8n - n) * 4",
                  "        lui     $at, %hi(scene_records + REC_NODE_INDEX)",
                  "        addiu   $at, $at, %lo(scene_records + REC_NODE_INDEX)",
                  "        addu    $at, $at, $v1",
                  f"        sb      ${reg}, 0($at)",
                  "        addiu   $v0, $t6, 1             # GUESS: the increment goes through v0",
                  "        addu    $t6, $v0, $zero",
                  "        sll     $v0, $t6, 16",
                  "        sra     $v0, $v0, 16",
                  f"        slti    $v0, $v0, {end}",
                  f"        bne     $v0, $zero, {label}",
                  "        sll     $v1, $t6, 16",
                  f"        AT      {hexpc(head + 15 * 4)}"]
    return lines


def listing():
    common = ", ".join(hexpc(pc) for pc in COMMON_ENTRIES + [OWN_ENTRY])
    out = listgen.banner(__file__, "its tables", "# func_8012983C: scene 5's set-up.") + [
        "# Common steps (173 way points, 12 slots, 12 nodes; node 0's words are",
        "# left to the own part), then one straight block that stores the twelve",
        "# node rectangles and the routing cells through t5 = SceneGrid, 25 counted",
        "# runs and five single stores that give records 13 to 172 their node, and",
        "# the call of func_8012A504 (unit 17), which completes the way points.",
        "# Frame: 24 bytes, ra at 0x10.  Changes v0, v1, a0-a3, t0-t9, at, ra.",
        '        .include "check.inc"',
        '        .include "scene_common.inc"',
        "        .set    func_8012A504, 0x8012A504",
        "        .text",
        "__sect_base:",
        f"        FUNC    func_8012983C, {hexpc(START)}, {LENGTH}",
        "        addiu   $sp, $sp, -24",
        "        sw      $ra, 0x10($sp)",
        f"        SCENE_COMMON {common}, {RECORD_COUNT}, {LINK_VALUE}, {SLOT_COUNT}, {NODE_COUNT}, "
        f'0, 0, 0, 0, 0, 0, "ori $v0, $zero, {SEAM_VALUE}"',
        "        # nodes and routes: v0 = 9920 from the seam, t5 = SceneGrid",
    ]
    out += block_lines()
    out += run_lines()
    out += [f"        jal     func_8012A504           # fills the way points, nodes of 0 to 12",
            "        nop",
            f"        AT      {hexpc(RETURN_PC)}",
            "        lw      $ra, 0x10($sp)",
            "        addiu   $sp, $sp, 24",
            "        jr      $ra",
            "        nop",
            "        ENDF    func_8012983C",
            ""]
    return "\n".join(out)


if __name__ == "__main__":
    sys.exit(listgen.main(__file__, {"func_8012983C.s": listing}))
