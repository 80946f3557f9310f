"""R3000A instruction decoding for the translator.

decode() turns one word into an Insn: its class, its fields, the registers
it reads and writes, and its register mask from the one per-opcode
register-use table that the interpreter uses as well (bit 0 = rs, bit 1 =
rt, bit 2 = rd, bit 3 = r31).
"""

REG_NAMES = ["zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
             "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
             "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7",
             "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"]

# Register-use table by primary opcode and by SPECIAL function.
_PRIMARY_USE = {0x01: 1, 0x03: 8, 0x04: 3, 0x05: 3, 0x06: 1, 0x07: 1,
                0x08: 3, 0x09: 3, 0x0A: 3, 0x0B: 3, 0x0C: 3, 0x0D: 3, 0x0E: 3,
                0x0F: 2, 0x20: 1, 0x21: 1, 0x22: 1, 0x23: 1, 0x24: 1, 0x25: 1,
                0x26: 1, 0x28: 3, 0x29: 3, 0x2A: 3, 0x2B: 3, 0x2E: 3}
_SPECIAL_USE = {0x00: 6, 0x02: 6, 0x03: 6, 0x04: 7, 0x06: 7, 0x07: 7,
                0x08: 5, 0x09: 5, 0x10: 4, 0x12: 4, 0x11: 1, 0x13: 1,
                0x18: 3, 0x19: 3, 0x1A: 3, 0x1B: 3,
                0x20: 7, 0x21: 7, 0x22: 7, 0x23: 7, 0x24: 7, 0x25: 7, 0x26: 7, 0x27: 7,
                0x2A: 7, 0x2B: 7}

_SPECIAL_NAMES = {0x00: "sll", 0x02: "srl", 0x03: "sra", 0x04: "sllv", 0x06: "srlv",
                  0x07: "srav", 0x08: "jr", 0x09: "jalr", 0x0C: "syscall", 0x0D: "break",
                  0x10: "mfhi", 0x11: "mthi", 0x12: "mflo", 0x13: "mtlo",
                  0x18: "mult", 0x19: "multu", 0x1A: "div", 0x1B: "divu",
                  0x20: "add", 0x21: "addu", 0x22: "sub", 0x23: "subu", 0x24: "and",
                  0x25: "or", 0x26: "xor", 0x27: "nor", 0x2A: "slt", 0x2B: "sltu"}
_PRIMARY_NAMES = {0x02: "j", 0x03: "jal", 0x04: "beq", 0x05: "bne", 0x06: "blez", 0x07: "bgtz",
                  0x08: "addi", 0x09: "addiu", 0x0A: "slti", 0x0B: "sltiu", 0x0C: "andi",
                  0x0D: "ori", 0x0E: "xori", 0x0F: "lui",
                  0x20: "lb", 0x21: "lh", 0x22: "lwl", 0x23: "lw", 0x24: "lbu", 0x25: "lhu",
                  0x26: "lwr", 0x28: "sb", 0x29: "sh", 0x2A: "swl", 0x2B: "sw", 0x2E: "swr",
                  0x32: "lwc2", 0x3A: "swc2"}
_REGIMM_NAMES = {0: "bltz", 1: "bgez", 16: "bltzal", 17: "bgezal"}

# Classes
ALU, SHIFT, LUI, LOAD, STORE, MULDIV, HILO, BRANCH, JUMP, JR, SYSCALL, BREAK, \
    COP0, COP2, NOP_CLASS, INVALID = range(16)

LOADS = {"lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr"}
STORES = {"sb", "sh", "sw", "swl", "swr"}


class Insn:
    __slots__ = ("pc", "word", "name", "cls", "rs", "rt", "rd", "sa", "imm", "simm",
                 "target", "use", "link", "odd_regimm")

    def __init__(self, pc, word):
        self.pc = pc
        self.word = word
        self.rs = (word >> 21) & 31
        self.rt = (word >> 16) & 31
        self.rd = (word >> 11) & 31
        self.sa = (word >> 6) & 31
        self.imm = word & 0xFFFF
        self.simm = self.imm - 0x10000 if self.imm & 0x8000 else self.imm
        self.target = None
        self.link = False
        self.name = None
        self.cls = INVALID
        self.use = 0
        self.odd_regimm = False

    # --- properties used by the analysis -------------------------------
    @property
    def is_transfer(self):
        return self.cls in (BRANCH, JUMP, JR)

    @property
    def is_call(self):
        return self.name in ("jal", "jalr") or self.link

    def mask(self, variant_jalr_ra=False):
        """Register mask of the instruction (bit 0 included where r0 is named)."""
        m = 0
        if self.use & 1:
            m |= 1 << self.rs
        if self.use & 2:
            m |= 1 << self.rt
        if self.use & 4:
            m |= 1 << self.rd
        if self.use & 8:
            m |= 1 << 31
        if variant_jalr_ra and self.name == "jalr":
            m |= 1 << 31
        return m & 0xFFFFFFFF

    def writes(self):
        """Registers written (0..31 general, 'hi', 'lo')."""
        n = self.name
        out = set()
        if self.cls in (ALU, SHIFT) or n in ("mfhi", "mflo"):
            out.add(self.rd if self.word >> 26 == 0 else self.rt)
        elif self.cls == LUI or n in LOADS or n in ("mfc0", "mfc2", "cfc2"):
            out.add(self.rt)
        elif n in ("mult", "multu", "div", "divu"):
            out.update(("hi", "lo"))
        elif n == "mthi":
            out.add("hi")
        elif n == "mtlo":
            out.add("lo")
        elif n == "jal" or self.link:
            out.add(31)
        elif n == "jalr":
            out.add(self.rd)
        out.discard(0)
        return out

    def text(self):
        """Short assembler text for the emitted comments."""
        n = self.name or ".word"
        r = REG_NAMES
        if self.cls == INVALID:
            return ".word 0x%08X" % self.word
        if n in ("nop", "syscall", "break", "rfe"):
            return n
        if self.cls == SHIFT and n in ("sll", "srl", "sra"):
            return "%s %s, %s, %d" % (n, r[self.rd], r[self.rt], self.sa)
        if self.cls == SHIFT:
            return "%s %s, %s, %s" % (n, r[self.rd], r[self.rt], r[self.rs])
        if self.cls == ALU and self.word >> 26 == 0:
            return "%s %s, %s, %s" % (n, r[self.rd], r[self.rs], r[self.rt])
        if self.cls == ALU:
            return "%s %s, %s, %d" % (n, r[self.rt], r[self.rs], self.simm if n in ("addi", "addiu", "slti", "sltiu") else self.imm) \
                if n not in ("andi", "ori", "xori") else "%s %s, %s, 0x%X" % (n, r[self.rt], r[self.rs], self.imm)
        if self.cls == LUI:
            return "lui %s, 0x%X" % (r[self.rt], self.imm)
        if n in LOADS or n in STORES:
            return "%s %s, %s(%s)" % (n, r[self.rt], _off(self.simm), r[self.rs])
        if n in ("lwc2", "swc2"):
            return "%s $%d, %s(%s)" % (n, self.rt, _off(self.simm), r[self.rs])
        if n in ("mfhi", "mflo"):
            return "%s %s" % (n, r[self.rd])
        if n in ("mthi", "mtlo"):
            return "%s %s" % (n, r[self.rs])
        if self.cls == MULDIV:
            return "%s %s, %s" % (n, r[self.rs], r[self.rt])
        if n in ("beq", "bne"):
            return "%s %s, %s, 0x%08X" % (n, r[self.rs], r[self.rt], self.target)
        if self.cls == BRANCH:
            return "%s %s, 0x%08X" % (n, r[self.rs], self.target)
        if self.cls == JUMP:
            return "%s 0x%08X" % (n, self.target)
        if n == "jr":
            return "jr %s" % r[self.rs]
        if n == "jalr":
            return "jalr %s, %s" % (r[self.rd], r[self.rs])
        if n in ("mfc0", "mtc0", "mfc2", "mtc2", "cfc2", "ctc2"):
            return "%s %s, $%d" % (n, r[self.rt], self.rd)
        if n == "cop2":
            return "cop2 0x%07X" % (self.word & 0x1FFFFFF)
        return n


def _off(v):
    return "-0x%X" % -v if v < 0 else "0x%X" % v


def decode(pc, word):
    """Decodes one word; an undefined encoding gets class INVALID."""
    i = Insn(pc, word)
    op = word >> 26
    if op == 0:
        fn = word & 63
        i.name = _SPECIAL_NAMES.get(fn)
        i.use = _SPECIAL_USE.get(fn, 0)
        if i.name is None:
            i.cls = INVALID
        elif word == 0:
            i.name, i.cls = "nop", NOP_CLASS
        elif fn in (0x00, 0x02, 0x03, 0x04, 0x06, 0x07):
            i.cls = SHIFT
        elif fn in (0x08, 0x09):
            i.cls = JR
        elif fn == 0x0C:
            i.cls = SYSCALL
        elif fn == 0x0D:
            i.cls = BREAK
        elif fn in (0x10, 0x11, 0x12, 0x13):
            i.cls = HILO
        elif fn in (0x18, 0x19, 0x1A, 0x1B):
            i.cls = MULDIV
        else:
            i.cls = ALU
        return i
    i.use = _PRIMARY_USE.get(op, 0)
    if op == 1:
        # the processor looks at bit 16 (BGEZ or BLTZ) and links when bits
        # 20-17 are 1000; other rt values occur only in data decoded as code
        i.link = (i.rt & 0x1E) == 0x10
        i.name = ("bgez" if i.rt & 1 else "bltz") + ("al" if i.link else "")
        i.odd_regimm = i.rt not in _REGIMM_NAMES
        i.cls = BRANCH
        if i.link:
            i.use |= 8
        i.target = (pc + 4 + (i.simm << 2)) & 0xFFFFFFFF
        return i
    if op == 0x10:
        if i.rs == 0:
            i.name, i.cls = "mfc0", COP0
        elif i.rs == 4:
            i.name, i.cls = "mtc0", COP0
        elif i.rs == 16 and (word & 63) == 0x10:
            i.name, i.cls = "rfe", COP0
        return i
    if op == 0x12:
        if word & (1 << 25):
            i.name, i.cls = "cop2", COP2
        elif i.rs in (0, 2, 4, 6):
            i.name = {0: "mfc2", 2: "cfc2", 4: "mtc2", 6: "ctc2"}[i.rs]
            i.cls = COP2
        return i
    i.name = _PRIMARY_NAMES.get(op)
    if i.name is None:
        return i
    if op in (0x02, 0x03):
        i.cls = JUMP
        i.target = ((pc + 4) & 0xF0000000) | ((word & 0x3FFFFFF) << 2)
    elif op in (0x04, 0x05, 0x06, 0x07):
        i.cls = BRANCH
        i.target = (pc + 4 + (i.simm << 2)) & 0xFFFFFFFF
    elif op == 0x0F:
        i.cls = LUI
    elif 0x08 <= op <= 0x0E:
        i.cls = ALU
    elif i.name in LOADS:
        i.cls = LOAD
    elif i.name in STORES:
        i.cls = STORE
    elif op in (0x32, 0x3A):
        i.cls = COP2
    return i
