"""Emits the C++ of a derived unit: bodies, thunks, stubs and row lists.

The text is deterministic (bodies in address order, one statement per
line, no time stamps), so golden files can be compared byte for byte.
Every runtime name the emitted code uses is spelled in NAMES and the
helper declarations come from the runtime header the build passes in.
"""
from . import mips

# The runtime names the emitted code uses, in one place.
NAMES = dict(
    depth="g_sched.codegen_depth",
    current="psx_current_function",
    store_pc="last_store_pc",
    precise_on="psx_precise_slice_enabled",
)

GTE_DATA_PLAIN_READ = {0, 2, 4, 6, 12, 13, 14, 20, 21, 22, 24, 25, 26, 27}
GTE_DATA_PLAIN_WRITE = {0, 2, 4, 6, 20, 21, 22, 24, 25, 26, 27}
GTE_CTRL_HELPER = {4, 12, 20, 26, 27, 29, 30, 31}


def h(v):
    return "0x%08Xu" % (v & 0xFFFFFFFF)


def g(r):
    return "ctx->gpr[%d]" % r


class BodyEmitter:
    def __init__(self, unit, body):
        self.u = unit
        self.t = unit.table
        self.r = unit.rules
        self.b = body
        self.out = []
        self.used_labels = set()
        self.label_lines = {}
        # guest loops: from a backward branch or jump's target through its delay slot
        self.loops = [(i.target, pc + 8) for pc, i in body.insns.items()
                      if (i.cls == mips.BRANCH or i.name == "j") and body.start <= i.target <= pc]

    # --- small pieces ---------------------------------------------------
    def line(self, s, indent=1):
        self.out.append("  " * indent + s)

    def label(self, pc):
        return "L_%08X" % pc

    def goto(self, pc):
        self.used_labels.add(pc)
        return "goto %s;" % self.label(pc)

    def exit_stmt(self):
        return "return;" if self.b.multi else "goto L_exit;"

    def mask(self, i):
        m = i.mask(self.r["jalr_ra"])
        if not self.u.is_data_area():
            m &= ~1
        return m

    def fetch(self, pc, first):
        if self.r["fetch"] == "every" or first or pc % 16 == 0:
            self.line("psx_icache_fetch(ctx, %s);" % h(pc))

    def step(self, i):
        # inside guest loops the step is expanded in place (speed); elsewhere it
        # is the helper call (compile time)
        mode = self.r["inline_step"]
        inline = mode == "all" or (mode == "loops" and any(lo <= i.pc < hi for lo, hi in self.loops))
        self.line("%s(ctx, %s);" % ("psx_unit_step_inline" if inline else "psx_unit_interlock_step",
                                    h(self.mask(i))))

    # --- instructions ---------------------------------------------------
    def insn(self, pc, first, in_slot=False):
        i = self.b.insns.get(pc) or self.u.insn_at(pc)
        self.line("// %08X: %s" % (pc, i.text()))
        if pc in self.t.reserved:
            self.raise_reserved(pc)
            return i
        self.fetch(pc, first)
        if i.cls == mips.LOAD:
            self.load(i)
            return i
        self.step(i)
        if in_slot and i.is_transfer:
            return i             # a transfer standing in a delay slot only counts its word
        if i.cls == mips.INVALID or pc in self.t.silent_exits:
            return i
        n = i.name
        if i.cls in (mips.ALU, mips.SHIFT, mips.LUI):
            self.alu(i)
        elif i.cls == mips.STORE:
            self.store(i)
        elif i.cls == mips.MULDIV:
            self.muldiv(i)
        elif i.cls == mips.HILO:
            self.hilo(i)
        elif i.cls == mips.COP0:
            self.cop0(i)
        elif i.cls == mips.COP2:
            self.cop2(i)
        elif i.cls == mips.SYSCALL:
            self.line("ctx->pc = %s;" % h(pc))
            self.line("if (psx_cpu_syscall(ctx, %s) != 0) %s" % (h((i.word >> 6) & 0xFFFFF), self.exit_stmt()))
        elif i.cls == mips.BREAK:
            if self.r["traps"]:
                self.line("psx_cpu_break(ctx, %s, %s);" % (h((i.word >> 6) & 0xFFFFF), h(pc)))
                self.line(self.exit_stmt())
        elif n == "nop":
            pass
        return i

    def alu(self, i):
        n, rs, rt, rd = i.name, i.rs, i.rt, i.rd
        w = h(i.word)
        trap = self.r["traps"] and n in ("add", "addi", "sub")
        if i.cls == mips.LUI:
            if rt:
                self.line("%s = %s;" % (g(rt), h(i.imm << 16)))
                self.line("psx_pgxp_track_alu(ctx, %s, %s, 0u, 0u);" % (w, g(rt)))
            return
        if i.cls == mips.SHIFT:
            dest = rd
            if n in ("sll", "srl", "sra"):
                a, b = g(rt), "%du" % i.sa
                expr = {"sll": "a << %d" % i.sa, "srl": "a >> %d" % i.sa,
                        "sra": "(uint32_t)((int32_t)a >> %d)" % i.sa}[n]
            else:
                a, b = g(rt), g(rs)
                expr = {"sllv": "a << (b & 31u)", "srlv": "a >> (b & 31u)",
                        "srav": "(uint32_t)((int32_t)a >> (b & 31u))"}[n]
        elif i.word >> 26 == 0:
            dest = rd
            a, b = g(rs), g(rt)
            expr = {"add": "a + b", "addu": "a + b", "sub": "a - b", "subu": "a - b",
                    "and": "a & b", "or": "a | b", "xor": "a ^ b", "nor": "~(a | b)",
                    "slt": "(int32_t)a < (int32_t)b ? 1u : 0u", "sltu": "a < b ? 1u : 0u"}[n]
        else:
            dest = rt
            a = g(rs)
            if n in ("andi", "ori", "xori"):
                b = h(i.imm)
            else:
                b = h(i.simm & 0xFFFFFFFF)
            expr = {"addi": "a + b", "addiu": "a + b", "slti": "(int32_t)a < (int32_t)b ? 1u : 0u",
                    "sltiu": "a < b ? 1u : 0u", "andi": "a & b", "ori": "a | b", "xori": "a ^ b"}[n]
        if dest == 0 and not trap:
            return
        self.line("a = %s;" % a)
        self.line("b = %s;" % b)
        if trap:
            op = "-" if n == "sub" else "+"
            self.line("s64 = (int64_t)(int32_t)a %s (int64_t)(int32_t)b;" % op)
            self.line("if (s64 != (int64_t)(int32_t)s64) { ctx->pc = %s; psx_cpu_overflow(ctx); %s }" % (
                h(i.pc), self.exit_stmt()))
            if dest == 0:
                return
        self.line("r = %s;" % expr)
        self.line("%s = r;" % g(dest))
        self.line("psx_pgxp_track_alu(ctx, %s, r, a, b);" % w)

    def address(self, i):
        if i.simm:
            self.line("addr = %s + %s;" % (g(i.rs), h(i.simm & 0xFFFFFFFF)))
        else:
            self.line("addr = %s;" % g(i.rs))

    def align_check(self, i, bits):
        if self.r["traps"] and bits:
            self.line("if (addr & %du) { psx_cpu_address_error(ctx, addr, %s); %s }" % (
                bits, h(i.pc), self.exit_stmt()))

    def load(self, i):
        n, rt = i.name, i.rt
        m = 1 << i.rs
        if not self.u.is_data_area():
            m &= ~1
        m = h(m)
        self.address(i)
        if n == "lw":
            self.align_check(i, 3)
            self.line("v = psx_unit_read_word(ctx, addr, %d, %s);" % (rt, m))
        elif n in ("lh", "lhu") and rt == 0 and i.rs == 8 and self.u.is_data_area():
            # the unit's timing-only helper serves the one form the data area holds
            self.line("psx_unit_load_timing(ctx, addr);")
            return
        elif n in ("lh", "lhu"):
            self.align_check(i, 1)
            self.line("v = psx_unit_load_half(ctx, addr, %d, %s);" % (rt, m))
            if n == "lh":
                self.line("v = (uint32_t)(int32_t)(int16_t)v;")
            else:
                self.line("v &= 0xFFFFu;")
        elif n in ("lb", "lbu"):
            self.line("v = psx_mem_load8(ctx, addr, %d, %s);" % (rt, m))
            self.line("v = (uint32_t)(int32_t)(int8_t)v;" if n == "lb" else "v &= 0xFFu;")
        else:
            self.line("v = psx_unit_load_partial_%s(ctx, addr, %s, %d, %s);" % (
                "left" if n == "lwl" else "right", g(rt), rt, m))
        if rt:
            self.line("%s = v;" % g(rt))
            self.line("psx_pgxp_track_load(ctx, %s, addr, v);" % h(i.word))

    def store(self, i):
        n, rt = i.name, i.rt
        self.address(i)
        if n in ("sw", "sh"):
            self.align_check(i, 3 if n == "sw" else 1)
        self.line("%s = %s;" % (NAMES["store_pc"], h(i.pc)))
        if n == "sw":
            self.line("ctx->mem.write32(addr, %s);" % g(rt))
        elif n == "sh":
            self.line("ctx->mem.write16(addr, %s & 0xFFFFu);" % g(rt))
        elif n == "sb":
            self.line("ctx->mem.write8(addr, %s & 0xFFu);" % g(rt))
        else:
            self.line("%s(ctx, addr, %s);" % ("psx_unit_store_partial_left" if n == "swl" else "psx_unit_store_partial", g(rt)))
        self.line("psx_pgxp_track_store(ctx, %s, addr, %s);" % (h(i.word), g(rt)))

    def muldiv(self, i):
        n = i.name
        self.line("a = %s;" % g(i.rs))
        self.line("b = %s;" % g(i.rt))
        if n == "mult":
            self.line("p64 = (uint64_t)((int64_t)(int32_t)a * (int64_t)(int32_t)b);")
        elif n == "multu":
            self.line("p64 = (uint64_t)a * (uint64_t)b;")
        if n in ("mult", "multu"):
            self.line("ctx->hi = (uint32_t)(p64 >> 32);")
            self.line("ctx->lo = (uint32_t)p64;")
            self.line("psx_sched_set_access_deadline(ctx, %s(a));" % (
                "psx_sched_mult_cycles" if n == "mult" else "psx_sched_multu_cycles"))
        elif n == "div":
            self.line("if (b == 0) { ctx->lo = (int32_t)a < 0 ? 1u : 0xFFFFFFFFu; ctx->hi = a; }")
            self.line("else if (a == 0x80000000u && b == 0xFFFFFFFFu) { ctx->lo = 0x80000000u; ctx->hi = 0; }")
            self.line("else { ctx->lo = (uint32_t)((int32_t)a / (int32_t)b); ctx->hi = (uint32_t)((int32_t)a % (int32_t)b); }")
            self.line("psx_sched_set_access_deadline(ctx, 37);")
        else:
            self.line("if (b == 0) { ctx->lo = 0xFFFFFFFFu; ctx->hi = a; }")
            self.line("else { ctx->lo = a / b; ctx->hi = a % b; }")
            self.line("psx_sched_set_access_deadline(ctx, 37);")
        self.line("psx_pgxp_track_muldiv(ctx, %s, ctx->hi, ctx->lo, a, b);" % h(i.word))

    def hilo(self, i):
        n, w = i.name, h(i.word)
        if n in ("mfhi", "mflo"):
            src = "ctx->hi" if n == "mfhi" else "ctx->lo"
            if i.rd:
                self.line("%s = %s;" % (g(i.rd), src))
            self.line("psx_sched_wait_access_deadline(ctx);")
            if i.rd:
                self.line("psx_pgxp_track_alu(ctx, %s, %s, %s, 0u);" % (w, g(i.rd), src))
        else:
            dst = "ctx->hi" if n == "mthi" else "ctx->lo"
            self.line("%s = %s;" % (dst, g(i.rs)))
            self.line("psx_pgxp_track_alu(ctx, %s, %s, %s, 0u);" % (w, dst, dst))

    def cop0(self, i):
        n = i.name
        if n == "mfc0":
            self.line("v = ctx->cop0[%d];" % i.rd)
            if i.rt:
                self.line("%s = v;" % g(i.rt))
            self.line("ctx->pending_load_delay = 0;")
            self.line("ctx->pending_load_reg = %d;" % i.rt)
            self.line("psx_pgxp_track_alu(ctx, %s, v, 0u, 0u);" % h(i.word))
        elif n == "mtc0":
            self.line("ctx->cop0[%d] = %s;" % (i.rd, g(i.rt)))
        else:
            self.line("ctx->cop0[12] = (ctx->cop0[12] & 0xFFFFFFC0u) | ((ctx->cop0[12] >> 2) & 0x0Fu);")
            self.line("psx_irq_request_exit();")

    def gte_read(self, rd, control):
        if control:
            if rd in GTE_CTRL_HELPER:
                return "psx_gte_read_control(ctx, %d)" % rd
            return "ctx->gte_ctrl[%d]" % rd
        if rd in GTE_DATA_PLAIN_READ:
            return "ctx->gte_data[%d]" % rd
        return "psx_gte_read_data(ctx, %d)" % rd

    def gte_write(self, rd, control, val):
        if control:
            if rd in GTE_CTRL_HELPER:
                self.line("psx_gte_write_control(ctx, %d, %s);" % (rd, val))
            else:
                self.line("ctx->gte_ctrl[%d] = %s;" % (rd, val))
        elif rd in GTE_DATA_PLAIN_WRITE:
            self.line("ctx->gte_data[%d] = %s;" % (rd, val))
        else:
            self.line("psx_gte_write_data(ctx, %d, %s);" % (rd, val))

    def cop2(self, i):
        n, w = i.name, h(i.word)
        if n == "cop2":
            self.line("psx_gte_execute(ctx, %s);" % h(i.word & 0x1FFFFFF))
        elif n in ("mfc2", "cfc2"):
            self.line("psx_sched_finish_timed_load(ctx, %d);" % i.rt)
            self.line("v = %s;" % self.gte_read(i.rd, n == "cfc2"))
            if i.rt:
                self.line("%s = v;" % g(i.rt))
            self.line("psx_pgxp_track_cop2(ctx, %s, v, 0u);" % w)
        elif n in ("mtc2", "ctc2"):
            self.line("psx_sched_wait_load_deadline(ctx);")
            self.line("v = %s;" % g(i.rt))
            self.gte_write(i.rd, n == "ctc2", "v")
            self.line("psx_pgxp_track_cop2(ctx, %s, v, 0u);" % w)
        elif n == "lwc2":
            self.address(i)
            self.line("psx_sched_wait_load_deadline(ctx);")
            self.line("v = psx_mem_load32_polled(ctx, addr);")
            self.gte_write(i.rt, False, "v")
            self.line("psx_pgxp_track_cop2(ctx, %s, v, addr);" % w)
        elif n == "swc2":
            self.address(i)
            self.line("psx_sched_wait_load_deadline(ctx);")
            self.line("%s = %s;" % (NAMES["store_pc"], h(i.pc)))
            self.line("v = %s;" % self.gte_read(i.rt, False))
            self.line("ctx->mem.write32(addr, v);")
            if 12 <= i.rt <= 14:
                self.line("psx_pgxp_note_sxy_write(addr, %d);" % i.rt)
            self.line("psx_pgxp_track_cop2(ctx, %s, v, addr);" % w)

    def raise_reserved(self, pc):
        self.line("v = ctx->cop0[12];")
        self.line("ctx->cop0[14] = %s;" % h(pc))
        self.line("ctx->cop0[13] = (ctx->cop0[13] & 0x7FFFFF83u) | 0x28u;")
        self.line("ctx->cop0[12] = (v & 0xFFFFFFC0u) | ((v & 0x0Fu) << 2);")
        self.line("ctx->pc = (v & 0x400000u) ? 0xBFC00180u : 0x80000080u;")
        self.line(self.exit_stmt())

    # --- control flow ---------------------------------------------------
    def go(self, nxt, next_block_start):
        """After the poll: continue at nxt inside the body, or leave with it."""
        if self.b.contains(nxt) and nxt in self.b.leaders:
            if nxt != next_block_start:
                self.line(self.goto(nxt))
        else:
            self.line("ctx->pc = %s;" % h(nxt))
            self.line(self.exit_stmt())

    def transfer(self, blk, next_block_start):
        i = blk.transfer
        pc, n = i.pc, i.name
        slot = pc + 4
        relink = self.r["relink"]
        if i.cls == mips.BRANCH:
            fold = self.u.folded(i)
            if fold is None:
                cond = {"beq": "%s == %s" % (g(i.rs), g(i.rt)), "bne": "%s != %s" % (g(i.rs), g(i.rt)),
                        "blez": "(int32_t)%s <= 0" % g(i.rs), "bgtz": "(int32_t)%s > 0" % g(i.rs),
                        "bltz": "(int32_t)%s < 0" % g(i.rs), "bgez": "(int32_t)%s >= 0" % g(i.rs),
                        "bltzal": "(int32_t)%s < 0" % g(i.rs), "bgezal": "(int32_t)%s >= 0" % g(i.rs)}[n]
                self.line("taken = %s;" % cond)
            if i.link:
                self.line("ctx->gpr[31] = %s;" % h(pc + 8))
            self.insn(slot, False, in_slot=True)
            self.line("psx_unit_flush_cycles();")
            if fold == "always":
                self.line("psx_irq_branch_poll(ctx, %s);" % h(i.target))
                self.go(i.target, next_block_start)
                return
            if fold == "never":
                self.line("psx_irq_branch_poll(ctx, %s);" % h(pc + 8))
                self.go(pc + 8, next_block_start)
                return
            self.line("if (taken) {")
            self.line("psx_irq_branch_poll(ctx, %s);" % h(i.target), 2)
            self.out_go(i.target, 2)
            self.line("}")
            self.line("psx_irq_branch_poll(ctx, %s);" % h(pc + 8))
            self.go(pc + 8, next_block_start)
            return
        if n == "j":
            self.insn(slot, False, in_slot=True)
            self.line("psx_unit_flush_cycles();")
            self.line("psx_irq_branch_poll(ctx, %s);" % h(i.target))
            self.go(i.target, next_block_start)
            return
        if n == "jal":
            self.line("ctx->gpr[31] = %s;" % h(pc + 8))
            self.insn(slot, False, in_slot=True)
            if relink:
                self.line("ctx->gpr[31] = %s;" % h(pc + 8))
            self.line("psx_unit_flush_cycles();")
            self.line("psx_irq_branch_poll(ctx, %s);" % h(i.target))
            self.line("ctx->pc = %s;" % h(i.target))
            self.line(self.exit_stmt())
            return
        # jr / jalr: the target is the register's value at the jump
        self.line("target = %s;" % g(i.rs))
        if n == "jalr" and i.rd:
            self.line("%s = %s;" % (g(i.rd), h(pc + 8)))
        self.insn(slot, False, in_slot=True)
        if n == "jalr" and i.rd and relink:
            self.line("%s = %s;" % (g(i.rd), h(pc + 8)))
        self.line("psx_unit_flush_cycles();")
        self.line("psx_irq_branch_poll(ctx, target);")
        targets = self.b.jump_tables.get(pc)
        if targets:
            self.line("switch (target) {")
            for tgt in sorted(set(targets)):
                self.line("case %s: %s" % (h(tgt), self.goto(tgt)), 2)
            self.line("default: break;", 2)
            self.line("}")
        self.line("ctx->pc = target;")
        if pc in self.t.throw_to_host:
            self.line("psx_cpu_throw_to_host();")
        self.line(self.exit_stmt())

    def out_go(self, nxt, indent):
        if self.b.contains(nxt) and nxt in self.b.leaders:
            self.line(self.goto(nxt), indent)
        else:
            self.line("ctx->pc = %s;" % h(nxt), indent)
            self.line(self.exit_stmt(), indent)

    def run_on(self, nxt, next_block_start):
        """Straight-line code reaching the end of the body."""
        mode = self.r["run_on"]
        if mode == "call":
            # the next function's row host function: a shared body's start goes through its thunk
            other = "func_%08X" % self.t.func_address(nxt)
            nb = self.u.body_of(nxt)
            if nb is not None and nb.multi and nxt in nb.starts:
                other = "entry_%08X" % nxt
            self.u_runon.add(other)
            self.line("if (psx_game_func_valid(%s)) {" % h(nxt))
            self.line("%s(ctx, %s);" % (other, h(nxt)), 2)
            self.line(self.exit_stmt(), 2)
            self.line("}")
            self.line("ctx->pc = %s;" % h(nxt))
            self.line(self.exit_stmt())
        elif mode == "none":
            self.line("ctx->pc = %s;" % h(nxt))
            self.line(self.exit_stmt())
        else:
            self.line("psx_unit_flush_cycles();")
            self.line("psx_irq_branch_poll(ctx, %s);" % h(nxt))
            self.line("ctx->pc = %s;" % h(nxt))
            self.line(self.exit_stmt())

    def window_guard(self, blk, pc):
        lo, hi = blk.window
        conds = ["ctx->mem.read32(%s) != %s" % (h(a), h(self.u.words[a])) for a in range(lo, hi, 4)]
        self.line("if (%s) {" % " ||\n        ".join(conds))
        self.line("psx_unit_flush_cycles();", 2)
        self.line("psx_irq_branch_poll(ctx, %s);" % h(pc), 2)
        self.line("ctx->pc = %s;" % h(pc), 2)
        self.line(self.exit_stmt(), 2)
        self.line("}")

    # --- whole body -----------------------------------------------------
    def cases(self):
        window_words = set()
        for lo, hi in self.b.windows:
            window_words |= set(range(lo, hi, 4))
        return sorted((self.b.entries | window_words) - set(self.b.starts))

    def emit(self, runon_decls):
        b, r = self.b, self.r
        self.u_runon = runon_decls
        body = []
        self.out = body
        game = self.t.rules["table"] == "game"
        if b.multi:
            self.line("void %s(GuestCpuContext* ctx, uint32_t start) {" % b.name, 0)
        elif game:
            self.line("void %s(GuestCpuContext* ctx, uint32_t) {" % b.name, 0)
        else:
            self.line("void %s(GuestCpuContext* ctx) {" % b.name, 0)
        self.line("[[maybe_unused]] uint32_t a, b, r, v, addr, target;")
        self.line("[[maybe_unused]] uint64_t p64;")
        self.line("[[maybe_unused]] int64_t s64;")
        self.line("[[maybe_unused]] bool taken;")
        if r["depth"] and not b.multi:
            self.line("++%s;" % NAMES["depth"])
        if r["current"] == "entry" and not b.multi:
            self.line("%s = %s;" % (NAMES["current"], h(self.t.func_address(b.start))))
        cases = self.cases()
        if cases:
            self.line("if (ctx->pc != 0) {")
            self.line("const uint32_t key = ctx->pc;", 2)
            self.line("ctx->pc = 0;", 2)
            self.line("switch (key) {", 2)
            for pc in cases:
                self.line("case %s: %s" % (h(self.t.resume_key(pc)), self.goto(pc)), 3)
            self.line("default: break;", 3)
            self.line("}", 2)
            self.line("}")
        if b.multi:
            self.line("switch (start) {")
            for s in b.starts:
                self.line("case %s: %s" % (h(s), self.goto(s)), 2)
            self.line("default: return;", 2)
            self.line("}")
        elif r["current"] == "start":
            self.line("%s = %s;" % (NAMES["current"], h(self.t.func_address(b.start))))
        blocks = b.blocks
        for k, blk in enumerate(blocks):
            nxt_start = blocks[k + 1].start if k + 1 < len(blocks) else None
            body.append("@LABEL %08X" % blk.start)
            if blk.entry and r["precise"]:
                self.line("if (%s && precise_slice_check(ctx, %s, %d, 0) != 0) %s" % (
                    NAMES["precise_on"], h(blk.start), blk.count, self.exit_stmt()))
            run = blk.pcs[:-1] if blk.end_kind == "transfer" else blk.pcs
            if blk.end_kind == "silent":
                run = blk.pcs
            for idx, pc in enumerate(run):
                if idx == 0 and blk.window:
                    self.window_guard(blk, pc)
                self.insn(pc, idx == 0)
            if blk.end_kind == "transfer":
                self.transfer(blk, nxt_start)
            elif blk.end_kind == "run_on":
                self.run_on(blk.pcs[-1] + 4 if blk.pcs else blk.start, nxt_start)
            elif blk.end_kind == "silent":
                self.line(self.exit_stmt())
            elif blk.end_kind == "fall" and nxt_start is not None and blk.pcs[-1] + 4 != nxt_start:
                self.line(self.goto(blk.pcs[-1] + 4))
        if not b.multi:
            body.append("@EXIT")
        text = []
        for s in body:
            if s.startswith("@LABEL "):
                pc = int(s[7:], 16)
                if pc in self.used_labels:
                    text.append("%s:" % self.label(pc))
            elif s == "@EXIT":
                text.append("L_exit:")
                text.append("  {")
                text.append("    int32_t d = %s;" % NAMES["depth"])
                text.append("    if (d > 0) %s = --d;" % NAMES["depth"])
                text.append("    if (d == 0) psx_unit_flush_cycles();")
                text.append("  }")
            else:
                text.append(s)
        text.append("}")
        return text


def banner(unit, listing_names):
    return ["// Generated by tools/recomp/recomp.py from %s and %s; do not edit." % (
        ", ".join(listing_names), unit.table.path.split("/")[-1])]


def emit_unit(unit, runtime_header, listing_names, files=1):
    """Returns a list of file texts (one per output file)."""
    t = unit.table
    game = t.rules["table"] == "game"
    bodies = sorted(unit.bodies, key=lambda b: b.start)
    chunks = [[] for _ in range(max(1, files))]
    per = -(-len(bodies) // len(chunks))
    for k, b in enumerate(bodies):
        chunks[min(k // max(per, 1), len(chunks) - 1)].append(b)
    texts = []
    for n, chunk in enumerate(chunks):
        out = banner(unit, listing_names)
        out.append("#include \"%s\"" % runtime_header)
        out.append("")
        body_texts = []
        runon = set()
        for b in chunk:
            body_texts.append(BodyEmitter(unit, b).emit(runon))
        own = {b.name for b in chunk}
        decls = set()
        for b in bodies:
            if b.multi:
                decls.add("void %s(GuestCpuContext* ctx, uint32_t start);" % b.name)
            elif game:
                decls.add("void %s(GuestCpuContext* ctx, uint32_t);" % b.name)
            else:
                decls.add("void %s(GuestCpuContext* ctx);" % b.name)
        for name in runon - own - {b.name for b in bodies}:
            decls.add("void %s(GuestCpuContext* ctx, uint32_t);" % name)
        out.extend(sorted(decls))
        out.extend(thunk_decls(unit))
        out.append("")
        for bt in body_texts:
            out.extend(bt)
            out.append("")
        if n == 0:
            out.extend(thunks_and_stubs(unit))
        texts.append("\n".join(out).rstrip("\n") + "\n")
    return texts


def thunk_list(unit):
    """(name, kind, body, value) for every thunk of the unit."""
    t = unit.table
    res = []
    for b in unit.bodies:
        if t.rules["table"] == "bios":
            for pc in sorted(b.entries):
                key = t.resume_key(pc)
                res.append(("entry_%08X" % key, "bios", b, key))
        elif b.multi:
            for s in b.starts:
                res.append(("entry_%08X" % s, "game", b, s))
    return sorted(res, key=lambda x: x[0])


def thunk_decls(unit):
    game = unit.table.rules["table"] == "game"
    out = []
    for name, kind, b, value in thunk_list(unit):
        out.append("void %s(GuestCpuContext* ctx%s);" % (name, ", uint32_t" if game else ""))
    for name, _value, _key in stub_list(unit):
        out.append("void %s(GuestCpuContext* ctx);" % name)
    return out


def stub_list(unit):
    """(name, address passed, key passed) for every unresolved-target stub.
    BIOS stubs are named by the resume value of their key (a kernel key in
    its ROM-image form) and pass the table key itself."""
    t = unit.table
    if t.rules["table"] == "bios":
        return [("unresolved_%08X" % t.resume_key(pc), t.resume_key(pc), t.row_key(pc)) for pc in t.unresolved]
    return [("unresolved_%08X" % pc, pc, pc & 0x1FFFFFFF) for pc in t.unresolved]


def thunks_and_stubs(unit):
    out = []
    for name, kind, b, value in thunk_list(unit):
        if kind == "bios":
            out.append("void %s(GuestCpuContext* ctx) {" % name)
            out.append("  ctx->pc = %s;" % h(value))
            out.append("  %s(ctx);" % b.name)
        else:
            out.append("void %s(GuestCpuContext* ctx, uint32_t) {" % name)
            out.append("  %s = %s;" % (NAMES["current"], h(value)))
            out.append("  %s(ctx, %s);" % (b.name, h(value)))
        out.append("}")
        out.append("")
    for name, value, key in stub_list(unit):
        out.append("void %s(GuestCpuContext* ctx) {" % name)
        out.append("  fail_fast_unknown_dispatch(ctx, %s, %s);" % (h(value), h(key)))
        out.append("}")
        out.append("")
    return out


def rows(unit):
    """Entry rows of the unit, for the table generator (plain data)."""
    t = unit.table
    res = []
    thunks = {(b.name, v): n for n, k, b, v in thunk_list(unit)}
    pos = t.descriptor_positions() if t.rules["table"] == "game" else {}
    for b in sorted(unit.bodies, key=lambda x: x.start):
        for f in b.functions:
            fn = thunks.get((b.name, f.start), b.name) if b.multi else b.name
            ds, dl = (b.start, b.end - b.start) if b.multi else (f.start, f.end - f.start)
            if f.descriptor is not None:
                ds, dl = f.descriptor
            res.append(dict(pc=f.start, resume=0, fn=fn, body=b.name, start=f.start,
                            desc_start=ds, desc_length=dl, desc_index=pos.get(f.start),
                            body_start=b.start, body_end=b.end,
                            key=t.row_key(f.start) if t.rules["table"] == "bios" else f.start))
        for pc in sorted(b.entries):
            # a shared body's inner entries take its first function's descriptor and thunk
            owner = b.functions[0] if b.multi else \
                max((f for f in b.functions if f.start <= pc), key=lambda f: f.start, default=b.functions[0])
            if t.rules["table"] == "bios":
                fn = "entry_%08X" % t.resume_key(pc)
            elif b.multi:
                fn = thunks[(b.name, b.starts[0])]
            else:
                fn = b.name
            res.append(dict(pc=pc, resume=pc, fn=fn, body=b.name, start=owner.start,
                            desc_start=b.start if b.multi else owner.start,
                            desc_length=(b.end - b.start) if b.multi else (owner.end - owner.start),
                            desc_index=pos.get(owner.start), body_start=b.start, body_end=b.end,
                            key=t.row_key(pc) if t.rules["table"] == "bios" else pc))
    if t.rules["table"] == "bios":
        # a stub's row checks the one word at its key
        for name, _value, key in stub_list(unit):
            pc = [p for p in t.unresolved if t.row_key(p) == key][0]
            res.append(dict(pc=pc, resume=pc, fn=name, body=name, start=pc,
                            desc_start=pc, desc_length=4, key=key))
    return sorted(res, key=lambda r: (r["key"], r["pc"]))
