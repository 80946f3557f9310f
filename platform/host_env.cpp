// Environment switches: parse rules, the cache and its registry.
#include "platform/host_env.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {
std::mutex g_registry_lock;
EnvSwitch* g_registry_head = nullptr;
}  // namespace

bool host_env_rule_on(EnvRule rule, const char* v, bool default_on) {
  if (v == nullptr) return default_on;
  switch (rule) {
    case EnvRule::kNonEmptyNotZero: return v[0] != '\0' && v[0] != '0';
    case EnvRule::kNotLeadingZero: return v[0] != '0';
    case EnvRule::kFirstCharOne: return v[0] == '1';
    case EnvRule::kNotExactZero: return !(v[0] == '0' && v[1] == '\0');
  }
  return default_on;
}

bool EnvSwitch::evaluate() {
  bool on = host_env_rule_on(rule_, std::getenv(name_), default_on_);
  set(on);
  return on;
}

void EnvSwitch::set(bool on) {
  if (!registered_.exchange(true)) {
    std::lock_guard<std::mutex> lock(g_registry_lock);
    next_ = g_registry_head;
    g_registry_head = this;
  }
  state_.store(on ? 1 : 0, std::memory_order_relaxed);
}

void host_env_forget_all() {
  std::lock_guard<std::mutex> lock(g_registry_lock);
  for (EnvSwitch* s = g_registry_head; s != nullptr; s = s->next_) s->forget();
}

const char* host_env_get(const char* name) { return std::getenv(name); }

void host_env_set(const char* name, const char* value) { setenv(name, value, 1); }
void host_env_unset(const char* name) { unsetenv(name); }

bool host_env_parse_u32(const char* text, uint32_t* out) {
  if (text == nullptr || text[0] == '\0' || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

uint32_t host_env_u32(const char* name, uint32_t fallback) {
  uint32_t v;
  return host_env_parse_u32(std::getenv(name), &v) ? v : fallback;
}
