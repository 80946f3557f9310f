// Guest test programs built by tests/guest: a raw blob linked at a fixed
// KSEG0 address and its symbol map.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct GuestProgram {
  uint32_t base = 0;             // guest address of bytes[0]
  std::vector<uint8_t> bytes;    // the loaded image (no .bss)
  std::map<std::string, uint32_t> symbols;
  uint32_t symbol(const std::string& name) const;  // asserts it exists
};

// Reads <name>.bin and <name>.map from the guest build folder; the base is
// the address of _start, or the lowest symbol.
GuestProgram load_guest_program(const std::string& name);

// Copies the image into guest RAM at its base and zeroes its .bss.
void install_guest_program(const GuestProgram& program);

struct GuestCpuContext;
// Steps the interpreter from entry until the word at pc is a BREAK (which is
// not executed); returns the instructions run, or -1 after max_steps.
int run_interpreted_until_break(GuestCpuContext* ctx, uint32_t entry, int max_steps = 1000000);
// Steps the interpreter from pc until it reaches stop, with load delays as
// a fresh run has them and committed at the end; returns the instructions
// run, or -1 after max_steps or when the interpreter aborts.
int run_interpreted_until(GuestCpuContext* ctx, uint32_t pc, uint32_t stop, int max_steps);
