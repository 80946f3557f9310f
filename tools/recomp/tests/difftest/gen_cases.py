#!/usr/bin/env python3
"""Writes the differential-test units: one guest function per case, each a
short run of one instruction class that leaves through a jump, so that the
translated body and the interpreter stop at the same next pc.

  gen_cases.py OUT_DIR   -> OUT_DIR/difftest_game.{s,toml},
                            OUT_DIR/difftest_kernel.{s,toml},
                            OUT_DIR/difftest_rom.{s,toml},
                            OUT_DIR/difftest_cases.h (name, unit, start, end)
The test fills registers and memory with random values at run time; a0 and
a1 point into the data window, t9 holds a jump target outside the code.
"""
import os
import sys

# Case bodies: assembly lines; a label line ends in ':'.  Every case ends in
# its own way out (a jump through ra unless the body ends itself).
ALU_REG = ["addu $t0, $t1, $t2", "subu $t3, $t0, $t4", "and $t5, $t3, $t6",
           "or $t7, $s0, $t5", "xor $s1, $t7, $s2", "nor $s3, $s1, $t1",
           "slt $s4, $t2, $s3", "sltu $s5, $s3, $t2", "add $s6, $t1, $t2",
           "sub $s7, $t4, $t6", "addu $v0, $zero, $t0", "slt $v1, $s6, $zero"]
ALU_IMM = ["addiu $t0, $t1, -32768", "addi $t2, $t3, 32767", "slti $t4, $t5, -7",
           "sltiu $t6, $t7, -1", "andi $s0, $s1, 0xF0F0", "ori $s2, $s3, 0x8001",
           "xori $s4, $s5, 0xFFFF", "lui $s6, 0x8012", "lui $zero, 0x1234",
           "addiu $v0, $zero, 5"]
SHIFTS = ["sll $t0, $t1, 0", "sll $t2, $t3, 31", "srl $t4, $t5, 7", "sra $t6, $t7, 31",
          "sra $s0, $s1, 1", "sllv $s2, $s3, $t1", "srlv $s4, $s5, $t3",
          "srav $s6, $s7, $t5", "srl $v0, $v1, 16"]
MULDIV = ["mult $t0, $t1", "mflo $t2", "mfhi $t3", "multu $t4, $t5", "nop", "nop",
          "mfhi $t6", "mflo $t7", "div $zero, $s0, $s1", "mflo $s2", "mfhi $s3",
          "divu $zero, $s4, $s5", "nop", "nop", "mflo $s6", "mfhi $s7",
          "mthi $v0", "mtlo $v1", "mfhi $a2", "mflo $a3"]
LOADS = ["lb $t0, 0($a0)", "lbu $t1, 3($a0)", "addu $t2, $t0, $t1", "lh $t3, 2($a0)",
         "lhu $t4, 6($a0)", "lw $t5, 8($a0)", "addu $t6, $t5, $t4",
         "lwl $t7, 15($a0)", "lwr $t7, 12($a0)", "lwr $s0, 17($a0)", "lwl $s0, 18($a0)",
         "lw $s1, -4($a1)", "nop", "lw $s2, 0($a0)", "lw $s2, 4($a0)", "addu $s3, $s2, $zero",
         "lb $zero, 1($a0)"]
STORES = ["sb $t0, 0($a1)", "sb $t1, 5($a1)", "sh $t2, 2($a1)", "sh $t3, 10($a1)",
          "sw $t4, 12($a1)", "swl $t5, 17($a1)", "swr $t5, 20($a1)",
          "swl $t6, 27($a1)", "swr $t6, 24($a1)", "sw $t7, -8($a1)",
          "lw $s0, 12($a1)", "sw $s0, 32($a1)"]
BRANCH_BEQ = ["beq $t0, $t1, L_t", "addiu $t2, $t2, 1", "jr $t9", "addu $t3, $t0, $t1",
              "L_t:", "jr $ra", "subu $t4, $t0, $t1"]
BRANCH_BNE = ["bne $t0, $t1, L_t", "sll $t2, $t0, 2", "jr $t9", "nop",
              "L_t:", "jr $ra", "nop"]
BRANCH_Z = ["blez $t0, L_a", "nop", "bgtz $t1, L_b", "addiu $t3, $t3, 7",
            "bltz $t2, L_c", "nop", "bgez $t4, L_d", "nop", "jr $t9", "nop",
            "L_a:", "jr $ra", "addiu $v0, $zero, 1", "L_b:", "jr $ra", "addiu $v0, $zero, 2",
            "L_c:", "jr $ra", "addiu $v0, $zero, 3", "L_d:", "jr $ra", "addiu $v0, $zero, 4"]
BRANCH_LOOP = ["andi $t0, $t0, 15", "L_loop:", "addu $t1, $t1, $t0", "bgtz $t0, L_loop",
               "addiu $t0, $t0, -1", "jr $ra", "sw $t1, 0($a1)"]
LINK_REGIMM = ["bltzal $t0, L_t", "addu $t2, $ra, $zero", "bgezal $t1, L_t", "nop",
               "jr $t9", "nop", "L_t:", "jr $ra", "nop"]
JUMP_J = ["lw $t0, 0($a0)", "j 0x80180000", "addu $t1, $t0, $t0"]
JUMP_JAL = ["jal 0x80180010", "addiu $t0, $t0, 1"]
JUMP_JALR = ["jalr $t9", "addu $t1, $ra, $zero"]
JUMP_JALR_RD = ["jalr $t2, $t9", "addu $t1, $t2, $zero"]
COP0 = ["mfc0 $t0, $12", "mfc0 $t1, $13", "mfc0 $t2, $14", "mtc0 $t3, $14",
        "mtc0 $t4, $3", "mfc0 $t5, $3", "nop", "addu $t6, $t5, $t0"]
COP2 = ["mtc2 $t0, $0", "mtc2 $t1, $1", "ctc2 $t2, $0", "ctc2 $t3, $4", "ctc2 $t4, $24",
        "ctc2 $t5, $26", "mtc2 $t6, $9", "mtc2 $t7, $10", "mtc2 $s0, $11",
        "mtc2 $s1, $8", "nop", "nop", ".word 0x4A180001",
        "mfc2 $s2, $14", "mfc2 $s3, $19", "mfc2 $s4, $25", "cfc2 $s5, $31",
        "lwc2 $12, 0($a0)", "lwc2 $13, 4($a0)", "lwc2 $14, 8($a0)", "nop", ".word 0x4B400006",
        "mfc2 $s6, $24", "swc2 $12, 0($a1)", "swc2 $24, 4($a1)", "mfc2 $s7, $7",
        ".word 0x4AA00428", "mfc2 $v0, $25"]
SYSCALL = ["addiu $t0, $t1, 1", "syscall 0x12", "addu $t2, $t0, $t0"]

# Known differences, each its own case so the test names its expectation.
ADD_OVERFLOW = ["add $t0, $t1, $t2", "addi $t3, $t4, 1", "sub $t5, $t6, $t7"]
LOAD_DELAY = ["lw $t0, 0($a0)", "addu $t1, $t0, $zero", "lw $t2, 4($a0)", "nop", "addu $t3, $t2, $zero"]
MISALIGNED_LOAD = ["lw $t0, 1($a0)", "addu $t1, $t0, $zero"]
MISALIGNED_HALF = ["lh $t0, 1($a0)", "addu $t1, $t0, $zero"]
MISALIGNED_STORE = ["sw $t0, 2($a1)", "addu $t1, $t0, $zero"]
BREAK = ["addiu $t0, $t1, 1", "break 7", "addu $t2, $t0, $t0"]
RESERVED_SPECIAL = ["addiu $t0, $t1, 1", ".word 0x012A4001", "addu $t2, $t0, $t0"]
MTC0_CAUSE = ["mtc0 $t0, $13", "mfc0 $t1, $13", "nop"]
MTC0_SWI = ["mtc0 $t0, $13", "mtc0 $t1, $12", "addiu $t2, $t2, 1"]

GAME_CASES = [
    ("alu_reg", ALU_REG), ("alu_imm", ALU_IMM), ("shifts", SHIFTS), ("muldiv", MULDIV),
    ("loads", LOADS), ("stores", STORES), ("branch_beq", BRANCH_BEQ), ("branch_bne", BRANCH_BNE),
    ("branch_zero", BRANCH_Z), ("branch_loop", BRANCH_LOOP), ("link_regimm", LINK_REGIMM),
    ("jump_j", JUMP_J), ("jump_jal", JUMP_JAL), ("jump_jalr", JUMP_JALR),
    ("jump_jalr_rd", JUMP_JALR_RD), ("cop0", COP0), ("cop2", COP2), ("syscall", SYSCALL),
    ("add_overflow", ADD_OVERFLOW), ("misaligned_load", MISALIGNED_LOAD),
    ("misaligned_half", MISALIGNED_HALF), ("misaligned_store", MISALIGNED_STORE),
    ("break", BREAK),
    ("mtc0_cause", MTC0_CAUSE), ("mtc0_swi", MTC0_SWI),
]
KERNEL_CASES = [
    ("alu_reg", [l for l in ALU_REG if l.split()[0] not in ("add", "sub")]),
    ("stores", STORES[:10]), ("branch_beq", BRANCH_BEQ),
    ("load_delay", LOAD_DELAY), ("add_overflow", ADD_OVERFLOW),
    ("misaligned_load", MISALIGNED_LOAD), ("misaligned_store", MISALIGNED_STORE),
    ("break", BREAK), ("syscall", SYSCALL),
]

ROM_CASES = [("alu_reg", KERNEL_CASES[0][1]), ("load_delay", LOAD_DELAY), ("branch_beq", BRANCH_BEQ)]


def ends_itself(lines):
    words = [l for l in lines if not l.endswith(":")]
    return len(words) >= 2 and words[-2].split()[0] in ("j", "jr", "jal", "jalr")


def write_unit(out_dir, name, variant, base, cases, header_rows):
    asm = ["# Generated by gen_cases.py: differential-test cases, one function each.",
           '        .include "check.inc"', "        .text", "__sect_base:"]
    table = ['[unit]', 'name = "%s"' % name, 'variant = "%s"' % variant, '',
             '[[listing]]', 'file = "%s.s"' % name, 'base = 0x%X' % base, '']
    pc = base
    for case, body in cases:
        lines = list(body) if ends_itself(body) else list(body) + ["jr $ra", "nop"]
        size = 4 * sum(1 for l in lines if not l.endswith(":"))
        fname = "func_%08X" % (pc & 0x1FFFFFFF if variant == "bios_rom" else pc)
        asm.append("        FUNC    %s, 0x%08X, %d   # %s" % (fname, pc, size, case))
        for l in lines:
            if l.endswith(":"):
                asm.append("%s_%s" % (l[:-1], case) + ":")
            else:
                parts = l.split(None, 1)
                if len(parts) == 2 and parts[1].rsplit(",", 1)[-1].strip().startswith("L_"):
                    parts[1] += "_" + case
                asm.append("        " + " ".join(parts))
        asm.append("        ENDF    %s" % fname)
        table += ['[[function]]', 'start = 0x%X' % pc, 'length = %d' % size, 'run_on = false', '']
        game = variant == "game"
        header_rows.append(('  {"%s", "%s", 0x%08Xu, 0x%08Xu, %s, %s},' %
                            (name, case, pc, pc + size, fname if game else "nullptr",
                             "nullptr" if game else fname),
                            "void %s(GuestCpuContext* ctx%s);" % (fname, ", uint32_t" if game else "")))
        pc += size
    with open(os.path.join(out_dir, name + ".s"), "w") as f:
        f.write("\n".join(asm) + "\n")
    with open(os.path.join(out_dir, name + ".toml"), "w") as f:
        f.write("\n".join(table) + "\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rows = []
    write_unit(out, "difftest_game", "game", 0x80100000, GAME_CASES, rows)
    write_unit(out, "difftest_kernel", "kernel", 0x3000, KERNEL_CASES, rows)
    write_unit(out, "difftest_rom", "bios_rom", 0xBFC70000, ROM_CASES, rows)
    text = (["// Generated by gen_cases.py: the differential-test cases.",
             "#pragma once", "#include <cstdint>", "", "struct GuestCpuContext;"] +
            [r[1] for r in rows] +
            ["", "struct DiffCase {", "  const char* unit;", "  const char* name;",
             "  uint32_t start;", "  uint32_t end;",
             "  void (*game)(GuestCpuContext*, uint32_t);   // game bodies",
             "  void (*kernel)(GuestCpuContext*);           // kernel bodies", "};", "",
             "inline constexpr DiffCase kDiffCases[] = {"] + [r[0] for r in rows] + ["};", ""])
    with open(os.path.join(out, "difftest_cases.h"), "w") as f:
        f.write("\n".join(text))


if __name__ == "__main__":
    main()
