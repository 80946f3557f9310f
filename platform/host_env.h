// Environment switches and values, read once and cached.
//
// Every variable the runtime reads has its own parse rule; the rules live
// here so no caller re-parses a value by hand.  A switch is declared once,
// usually as a file-scope constant:
//   constinit EnvSwitch kForceInterp{"PSX_FORCE_INTERP", EnvRule::kNonEmptyNotZero, false};
// and read with kForceInterp.on().  Tests change the environment and then
// call host_env_forget_all() so the next read sees the new value.
#pragma once
#include <atomic>
#include <cstdint>

enum class EnvRule : uint8_t {
  kNonEmptyNotZero,  // on when set, non-empty and its first character is not '0'
  kNotLeadingZero,   // when set: on unless its first character is '0' (empty is on)
  kFirstCharOne,     // when set: on only when its first character is '1'
  kNotExactZero,     // when set: on unless it is exactly "0"
};

class EnvSwitch {
 public:
  constexpr EnvSwitch(const char* name, EnvRule rule, bool default_on)
      : name_(name), rule_(rule), default_on_(default_on) {}
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

  // Cached tri-state: -1 not read yet, 0 off, 1 on.
  bool on() {
    int8_t s = state_.load(std::memory_order_relaxed);
    return s >= 0 ? s != 0 : evaluate();
  }
  const char* name() const { return name_; }
  // Overrides the cached value (tests, and settings that mirror a switch).
  void set(bool on);
  void forget() { state_.store(-1, std::memory_order_relaxed); }

 private:
  bool evaluate();
  const char* name_;
  EnvRule rule_;
  bool default_on_;
  std::atomic<int8_t> state_{-1};
  std::atomic<bool> registered_{false};
  EnvSwitch* next_ = nullptr;  // registry of evaluated switches, for forget_all
  friend void host_env_forget_all();
};

// Applies a rule to a value (nullptr = unset).
bool host_env_rule_on(EnvRule rule, const char* value, bool default_on);

// Forgets every cached switch (tests).
void host_env_forget_all();

// The raw value, nullptr when unset.
const char* host_env_get(const char* name);

// Sets (replacing) or removes a variable.  Cached switches keep their
// value until forgotten; start-up exports before anything reads.
void host_env_set(const char* name, const char* value);
void host_env_unset(const char* name);

// Parses an unsigned 32-bit number with C base prefixes ("0x1F", "017",
// "42"); the whole text must be the number.  False for empty, junk or
// overflow.
bool host_env_parse_u32(const char* text, uint32_t* out);

// The variable as a u32 with base prefixes, or the fallback when unset or
// unparsable.
uint32_t host_env_u32(const char* name, uint32_t fallback);
