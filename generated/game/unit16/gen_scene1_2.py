#!/usr/bin/env python3
# Writes the listings of the scene 1 and scene 2 set-up routines
# (func_801271E4.s, func_80127928.s): prologue, the common steps, and the
# straight run that stores each scene's way points, from the way-point tables
# below and a store plan that fixes the order and the registers.
#
# Command line: tools/recomp/listgen.py (--check [DIR], --out-dir DIR).
#
# The plan is checked before anything is written: every field of the table
# stored exactly once with the register holding its value, the load and store
# counts, the constants' encodings and the registers left on return.

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "recomp"))
import listgen  # noqa: E402

RECORD_SIZE = 28
# field -> (offset, width in bytes, mnemonic, name in comments)
FIELDS = {
    "x": (0x00, 4, "sw", "pos_x"),
    "y": (0x04, 4, "sw", "pos_y"),
    "c": (0x1A, 1, "sb", "link_count"),
    "l0": (0x0A, 2, "sh", "links[0]"),
    "l1": (0x0C, 2, "sh", "links[1]"),
    "l2": (0x0E, 2, "sh", "links[2]"),
    "l3": (0x10, 2, "sh", "links[3]"),
}
FIELD_SYMBOL = {"x": "REC_POS_X", "y": "REC_POS_Y", "c": "REC_LINK_COUNT",
                "l0": "REC_LINKS", "l1": "REC_LINKS + 2", "l2": "REC_LINKS + 4",
                "l3": "REC_LINKS + 6"}

# ---------------------------------------------------------------- scene 1
# record: (pos_x, pos_y, links written, link_count)
SCENE1_RECORDS = [
    (3528, 3592, (2, 1, 7, 10), 3),
    (2968, 4096, (0, 3, 4), 3),
    (4096, 2896, (15, 0, 11), 3),
    (1832, 4096, (1, 8, 4), 3),
    (2128, 3520, (3, 1, 6, 7), 4),
    (704, 3208, (8, 12, 9), 3),
    (1832, 2896, (8, 4, 9, 10), 4),
    (2968, 2968, (0, 4, 10, 11), 4),
    (1264, 3592, (3, 5, 6), 3),
    (1272, 2680, (5, 6, 12, 13), 4),
    (2544, 2544, (6, 7, 13, 14), 4),
    (3528, 2192, (7, 2, 14, 15), 4),
    (704, 1592, (5, 17, 9), 3),
    (1832, 1832, (9, 10, 16, 17), 4),
    (2968, 1832, (10, 11, 16, 18), 4),
    (4024, 1760, (18, 2, 11), 3),
    (2680, 1280, (13, 14, 19, 20), 4),
    (1264, 1200, (12, 19, 13), 3),
    (3528, 1200, (20, 15, 14), 3),
    (1832, 704, (20, 17, 16), 3),
    (2968, 704, (19, 18, 16), 3),
]

# Plan lines: "reg=value: stores" loads a constant and stores it;
# "reg: stores" stores a register as it stands; a store is record.field,
# with "@reg" where two registers hold the value.  Positions go out value by
# value, then the links record by record.
SCENE1_PLAN = """
v0=4096: 1.y 2.x 3.y
v1=2128: 4.x
s5: 0.x 11.x 18.x
a0=2968: 1.x 7.x 14.x 20.x 7.y
a1=3592: 0.y 8.y
a2=2896: 2.y 6.y
a3=3520: 4.y
t0=3208: 5.y
t1=1264: 8.x 17.x
t2=1272: 9.x
t3=2680: 16.x 9.y
t4=1832: 3.x 6.x 13.x 19.x 13.y 14.y
t5=2544: 10.x 10.y
t6=4024: 15.x
t7=704: 5.x 12.x 19.y 20.y
v0=2192: 11.y
v1=1592: 12.y
a0=1760: 15.y
a1=1280: 16.y
v1=1200: 17.y 18.y
a1=3: 0.c
s3=2: 0.l0
a3=1: 0.l1
a2=7: 0.l2
t5=10: 0.l3
: 1.c 1.l0
s0=4: 1.l1 1.l2
: 2.c
s2=15: 2.l0 2.l1
t6=11: 2.l2
: 3.c 3.l0
s3=8: 3.l1 3.l2
: 4.c 4.l0 4.l1
a0=6: 4.l2 4.l3
: 5.c 5.l0
s1=12: 5.l1
t0=9: 5.l2
: 6.c 6.l0 6.l1 6.l2 6.l3
: 7.c 7.l0 7.l1 7.l2 7.l3
: 8.c 8.l0
v0=5: 8.l1 8.l2
: 9.c 9.l0 9.l1 9.l2
t2=13: 9.l3
: 10.c 10.l0 10.l1 10.l2
t1=14: 10.l3
: 11.c 11.l0
s4=2: 11.l1 11.l2 11.l3
: 12.c 12.l0
t3=17: 12.l1 12.l2
: 13.c 13.l0 13.l1
a2=16: 13.l2 13.l3
: 14.c 14.l0 14.l1 14.l2
a3=18: 14.l3
: 15.c 15.l0 15.l1 15.l2
: 16.c 16.l0 16.l1
a0=19: 16.l2
v0=20: 16.l3
: 17.c 17.l0 17.l1 17.l2
s6=15: 18.c 18.l0 18.l1 18.l2
: 19.c 19.l0 19.l1 19.l2
: 20.c 20.l0 20.l1 20.l2
"""

# ---------------------------------------------------------------- scene 2
SCENE2_RECORDS = [
    (-14400, -7200, (3, 11), 2),
    (-9600, 2400, (7, 8, 16), 3),
    (-4800, 7200, (17, 15), 2),
    (-14400, -2400, (0, 4, 9), 3),
    (-14400, 2400, (3, 5, 7), 3),
    (-14400, 7200, (4, 6), 2),
    (-12144, 7200, (5, 7, 17), 3),
    (-12144, 2400, (4, 6, 1), 3),
    (-9600, -144, (1, 9, 14), 3),
    (-9600, -2400, (3, 8, 10), 3),
    (-9600, -4944, (9, 11, 13), 3),
    (-9600, -7200, (0, 10, 12), 3),
    (-4800, -7200, (11, 13), 2),
    (-4800, -4944, (10, 12, 14), 3),
    (-4800, -144, (8, 13, 15), 3),
    (-4800, 2400, (2, 14, 16), 3),
    (-7056, 2400, (1, 15, 17), 3),
    (-7056, 7200, (2, 6, 16), 3),
]

# v0 comes in holding -14400 (the seam); the run goes record by record,
# storing the first column's pos_x at once.
SCENE2_PLAN = """
v0: 0.x 3.x 4.x 5.x
s0=-7200: 0.y
t5=2: 0.c
v1=3: 0.l0
s1=11: 0.l1
t0=-9600: 1.x
t4=2400: 1.y
: 1.c
t2=7: 1.l0
s2=8: 1.l1
a3=16: 1.l2
t3=-4800: 2.x
t7=7200: 2.y
: 2.c
s5=17: 2.l0
s4=15: 2.l1
t1=-2400: 3.y
: 3.c 3.l0
a2=4: 3.l1
a3=9: 3.l2
: 4.y 4.c 4.l0
s6=5: 4.l1
: 4.l2
: 5.y 5.c 5.l0
t6=6: 5.l1
a1=-12144: 6.x
: 6.y 6.c 6.l0 6.l1 6.l2
: 7.x 7.y 7.c 7.l0 7.l1
t2=1: 7.l2
: 8.x
s7=-144: 8.y
: 8.c 8.l0 8.l1
a2=14: 8.l2
: 9.x 9.y 9.c 9.l0 9.l1
a0=10: 9.l2
: 10.x
t1=-4944: 10.y
: 10.c 10.l0 10.l1
v0=13: 10.l2
: 11.x 11.y 11.c 11.l0 11.l1
a1=12: 11.l2
: 12.x 12.y 12.c@t5 12.l0 12.l1
: 13.x 13.y 13.c 13.l0 13.l1 13.l2
: 14.x 14.y 14.c 14.l0 14.l1 14.l2
: 15.x 15.y 15.c
a0=2: 15.l0@a0
: 15.l1
s3=16: 15.l2
v0=-7056: 16.x
: 16.y 16.c 16.l0 16.l1 16.l2
: 17.x 17.y 17.c 17.l0@a0 17.l1 17.l2
"""

REGS = ["zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
        "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
        "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"]


class PlanError(Exception):
    pass


def table_fields(records):
    """(record, field) -> value for every field the run writes."""
    out = {}
    for n, (x, y, links, count) in enumerate(records):
        out[(n, "x")] = x
        out[(n, "y")] = y
        out[(n, "c")] = count
        for j, link in enumerate(links):
            out[(n, "l%d" % j)] = link
    return out


def load_word(reg, value):
    """The one-word constant load: ori for 0..65535, addiu for negatives."""
    if 0 <= value <= 0xFFFF:
        return "ori     $%s, $zero, %d" % (reg, value), "ori"
    if -0x8000 <= value < 0:
        return "addiu   $%s, $zero, %d" % (reg, value), "addiu"
    raise PlanError("constant %d takes more than one word" % value)


def run_plan(records, plan, regs_in):
    """Walks the plan; returns the run's lines and what the checks need."""
    want = table_fields(records)
    regs = dict(regs_in)
    regs["zero"] = 0
    lines, stored = [], set()
    loads = []
    store_regs = []
    for raw in plan.strip().splitlines():
        head, _, tail = raw.partition(":")
        head = head.strip()
        if head and "=" in head:
            reg, value = head.split("=")
            reg, value = reg.strip(), int(value)
            if reg not in REGS[2:]:
                raise PlanError("bad register in %r" % raw)
            text, kind = load_word(reg, value)
            lines.append("        %s" % text)
            loads.append((reg, value, kind))
            regs[reg] = value
            default = reg
        elif head:
            default = head
        else:
            default = None
        for item in tail.split():
            ref, _, forced = item.partition("@")
            rec, field = ref.split(".")
            key = (int(rec), field)
            if key not in want:
                raise PlanError("%s is not a field of the table" % item)
            if key in stored:
                raise PlanError("%s stored twice" % item)
            value = want[key]
            if forced:
                reg = forced
            elif value == 0:
                reg = "zero"
            elif default is not None and regs.get(default) == value:
                reg = default
            else:
                holders = [r for r in REGS if regs.get(r) == value]
                if len(holders) != 1:
                    raise PlanError("%s: value %d in %s" % (item, value, holders or "no register"))
                reg = holders[0]
            if regs.get(reg) != value:
                raise PlanError("%s: %s does not hold %d" % (item, reg, value))
            offset, _, op, name = FIELDS[field]
            addr = "scene_records + %d * RECORD_SIZE + %s" % (key[0], FIELD_SYMBOL[field])
            lines.append("        lui     $at, %%hi(%s)" % addr)
            lines.append("        %s      $%s, %%lo(%s)($at)   # record %d %s = %d"
                         % (op, reg, addr, key[0], name, value))
            stored.add(key)
            store_regs.append(reg)
    missing = sorted(set(want) - stored)
    if missing:
        raise PlanError("fields not stored: %s" % missing)
    return lines, loads, store_regs, regs


def check_counts(name, records, loads, store_regs, regs, expect):
    words = sum(1 for k in table_fields(records) if FIELDS[k[1]][1] == 4)
    halves = sum(1 for k in table_fields(records) if FIELDS[k[1]][1] == 2)
    bytes_ = sum(1 for k in table_fields(records) if FIELDS[k[1]][1] == 1)
    got = {
        "stores": (words, halves, bytes_),
        "loads": len(loads),
        "ori": sum(1 for l in loads if l[2] == "ori"),
        "addiu": sum(1 for l in loads if l[2] == "addiu"),
        "zero_stores": store_regs.count("zero"),
        "instructions": 2 * len(store_regs) + len(loads),
    }
    for key, value in expect["counts"].items():
        if got[key] != value:
            raise PlanError("%s: %s is %r, not %r" % (name, key, got[key], value))
    for reg, value in expect["regs_out"].items():
        if regs.get(reg) != value:
            raise PlanError("%s: %s left %r, not %r" % (name, reg, regs.get(reg), value))
    loaded = {l[0] for l in loads}
    if loaded != set(expect["loaded"]):
        raise PlanError("%s: registers loaded %s" % (name, sorted(loaded)))
    for reg, count in expect.get("stores_of", {}).items():
        if store_regs.count(reg) != count:
            raise PlanError("%s: %d stores of %s" % (name, store_regs.count(reg), reg))
    once = expect.get("loaded_once_negatives")
    if once is not None:
        negs = sorted(l[1] for l in loads if l[1] < 0)
        if negs != sorted(once):
            raise PlanError("%s: negative loads %s" % (name, negs))


SCENES = [
    {
        "name": "func_801271E4",
        "title": "scene 1 set-up",
        "start": 0x801271E4, "length": 1860, "frame": 32,
        "saved": ["s0", "s1", "s2", "s3", "s4", "s5", "s6"],
        "entries": [0x80127228, 0x8012727C, 0x801272AC, 0x801272D0, 0x801272E8,
                    0x80127324, 0x80127380, 0x80127394, 0x801273B8, 0x801273F8],
        "own": 0x8012741C,
        "common": (21, 119, 3, 1, 1, -8000, -8000, 0, 24000, 24000),
        "seam": ("s5", 3528),
        "records": SCENE1_RECORDS, "plan": SCENE1_PLAN,
        "expect": {
            "counts": {"stores": (42, 73, 21), "loads": 41, "ori": 41, "addiu": 0,
                       "zero_stores": 3, "instructions": 313},
            "regs_out": {"v0": 20, "v1": 1200, "a0": 19, "a1": 3, "a2": 16, "a3": 18,
                         "t0": 9, "t1": 14, "t2": 13, "t3": 17, "t4": 1832, "t5": 10,
                         "t6": 11, "t7": 704},
            "loaded": ["v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
                       "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s6"],
            "stores_of": {"s5": 3},
        },
        "summary": [
            "21 way points with their links; nodes, matrices and slots stay as the",
            "common steps left them.  The own part is one straight run of 136",
            "stores (each through its own lui of at) and 41 constant loads;",
            "s5 = 3528 comes from the seam.",
        ],
    },
    {
        "name": "func_80127928",
        "title": "scene 2 set-up",
        "start": 0x80127928, "length": 1572, "frame": 32,
        "saved": ["s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"],
        "entries": [0x80127970, 0x801279C4, 0x801279F4, 0x80127A18, 0x80127A30,
                    0x80127A6C, 0x80127AD0, 0x80127AE4, 0x80127B08, 0x80127B48],
        "own": 0x80127B6C,
        "common": (18, 160, 3, 1, 1, -16000, -8000, 0, 12000, 16000),
        "seam": ("v0", -14400),
        "records": SCENE2_RECORDS, "plan": SCENE2_PLAN,
        "expect": {
            "counts": {"stores": (36, 50, 18), "loads": 29, "ori": 21, "addiu": 8,
                       "zero_stores": 2, "instructions": 237},
            "regs_out": {"v0": -7056, "v1": 3, "a0": 2, "a1": 12, "a2": 14, "a3": 9,
                         "t0": -9600, "t1": -4944, "t2": 1, "t3": -4800, "t4": 2400,
                         "t5": 2, "t6": 6, "t7": 7200},
            "loaded": ["v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3",
                       "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                       "s6", "s7"],
            "loaded_once_negatives": [-7200, -9600, -4800, -2400, -12144, -144, -4944, -7056],
        },
        "summary": [
            "18 way points with their links; nodes, matrices and slots stay as the",
            "common steps left them.  The own part is one straight run of 104",
            "stores (each through its own lui of at) and 29 constant loads;",
            "v0 = -14400 comes from the seam.",
        ],
    },
]


def hexpc(pc):
    return "0x%08X" % pc


def listing(scene):
    seam_reg, seam_value = scene["seam"]
    lines, loads, store_regs, regs = run_plan(scene["records"], scene["plan"],
                                              {seam_reg: seam_value})
    check_counts(scene["name"], scene["records"], loads, store_regs, regs, scene["expect"])
    seam_text, _ = load_word(seam_reg, seam_value)
    name, start, frame = scene["name"], scene["start"], scene["frame"]
    saved = scene["saved"]
    out = listgen.banner(__file__, "the scene's way-point table and store plan",
                         "# %s: %s, %d bytes." % (name, scene["title"], scene["length"]))
    out += ["# " + s for s in scene["summary"]]
    out += [
        "# Entries: the start, the ten loop entries of the common steps and the",
        "# own part at %s.  Restores %s and sp; returns with the" % (hexpc(scene["own"]), ", ".join([saved[0] + " to " + saved[-1]])),
        "# temporaries holding the run's last constants.",
        "",
        '        .include "check.inc"',
        '        .include "scene_common.inc"',
        "        .set    RECORD_SIZE, %d" % RECORD_SIZE,
        "        .set    REC_POS_X, 0x00",
        "        .set    REC_POS_Y, 0x04",
        "        .text",
        "__sect_base:",
        "        FUNC    %s, %s, %d" % (name, hexpc(start), scene["length"]),
        "        AT      %s" % hexpc(start),
        "        addiu   $sp, $sp, -%d" % frame,
    ]
    for i in reversed(range(len(saved))):
        out.append("        sw      $%s, 0x%02X($sp)" % (saved[i], 4 * i))
    n, k, s, g, node0, ox, oy, ol, ex, ey = scene["common"]
    args = [hexpc(e) for e in scene["entries"]] + [hexpc(scene["own"])]
    args += [str(v) for v in (n, k, s, g, node0, ox, oy, ol, ex, ey)]
    args.append('"%s"' % seam_text)
    out.append("        SCENE_COMMON " + ", ".join(args))
    out.append("# The own part: one straight run, no branch, no poll point.")
    out += lines
    out.append("# Epilogue.")
    for i in reversed(range(len(saved))):
        out.append("        lw      $%s, 0x%02X($sp)" % (saved[i], 4 * i))
    out += [
        "        addiu   $sp, $sp, %d" % frame,
        "        jr      $ra",
        "        nop",
        "        ENDF    %s" % name,
        "",
    ]
    return "\n".join(out)


def render(scene):
    def text():
        try:
            return listing(scene)
        except PlanError as err:
            raise SystemExit("gen_scene1_2.py: %s" % err)
    return text


if __name__ == "__main__":
    sys.exit(listgen.main(__file__, {s["name"] + ".s": render(s) for s in SCENES}))
