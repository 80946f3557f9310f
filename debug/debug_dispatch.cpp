// The debug dispatcher, the argument readers and the reply builder.  The
// dispatcher runs on the emulation thread at poll points, which a guest
// escape can cross: it holds only trivially destructible locals and takes
// the mailbox lock with explicit lock/unlock.
#include "debug/debug_dispatch.h"

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/mem_trace.h"
#include "debug/debug_commands.h"
#include "debug/debug_server.h"
#include "devices/sio_trace.h"

namespace {

constexpr size_t kNameBytes = 64;      // command names: at most 63 characters
constexpr size_t kFormatBytes = 65536;  // pieces formatted on the stack up to this size

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Steps 2 to 4 of appending a piece.
void reply_add(const char* text) {
  DebugMailbox& m = g_debug_mailbox;
  if (m.capturing != 1) return;
  const uint64_t len = std::strlen(text);
  const uint64_t need = m.reply_length + len + 2;
  if (need > m.reply_capacity) {
    uint64_t cap = m.reply_capacity != 0 ? m.reply_capacity : kDebugReplyInitialBytes;
    while (cap < need) cap *= 2;
    if (cap > kDebugReplyMaxBytes) return;
    char* grown = static_cast<char*>(std::realloc(m.reply, cap));
    if (grown == nullptr) return;
    m.reply = grown;
    m.reply_capacity = cap;
  }
  std::memcpy(m.reply + m.reply_length, text, len);
  m.reply[m.reply_length + len] = '\n';
  m.reply[m.reply_length + len + 1] = '\0';
  m.reply_length += len + 1;
}

// The first occurrence of "key" in line, or null.
const char* find_key(const char* line, const char* key) {
  char quoted[130];
  std::snprintf(quoted, sizeof quoted, "\"%.127s\"", key);
  const char* p = std::strstr(line, quoted);
  return p != nullptr ? p + std::strlen(quoted) : nullptr;
}

const char* skip_separator(const char* p) {
  while (is_blank(*p) || *p == ':') p++;
  return p;
}

}  // namespace

// ---- Dispatch ----

void debug_dispatch_command() {
  DebugMailbox& m = g_debug_mailbox;
  if (!m.created.load(std::memory_order_acquire) || m.capturing != 0) return;
  if (m.state.load(std::memory_order_relaxed) != kMailboxPending) return;

  char line[kDebugRequestBytes];
  m.lock.lock();
  if (m.state.load() != kMailboxPending) {
    m.lock.unlock();
    return;
  }
  std::memcpy(line, m.request, kDebugRequestBytes);
  line[kDebugLineMax] = '\0';
  const uint64_t tag = m.request_tag;
  m.lock.unlock();

  m.reply_length = 0;
  if (m.reply != nullptr) m.reply[0] = '\0';
  m.capturing = 1;
  if (line[0] != '\0') {
    char name[kNameBytes];
    if (debug_arg_get(line, "cmd", name, sizeof name) == nullptr) {
      std::snprintf(name, sizeof name, "%s", line);
      size_t n = std::strlen(name);
      while (n > 0 && (is_blank(name[n - 1]) || name[n - 1] == '\r')) name[--n] = '\0';
    }
    const int32_t id = debug_arg_int(line, "id", 0);
    const DebugCommandRow* row = debug_command_find(name);
    if (row != nullptr) {
      psx_memtrace_suspend();
      row->handler(id, line);
      psx_memtrace_resume();
    } else {
      debug_reply_error(id, "unknown command");
    }
  }
  m.capturing = 0;

  m.lock.lock();
  if (m.state.load() == kMailboxPending && m.request_tag == tag) {
    m.state.store(kMailboxReplied);
    m.reply_ready.notify_all();
  }
  m.lock.unlock();
}

// ---- Reply building ----

void debug_reply_append(const char* format, ...) {
  if (g_debug_mailbox.capturing != 1) return;
  char local[kFormatBytes];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n >= 0 && size_t(n) < sizeof local) {
    reply_add(local);
  } else if (n >= 0) {
    char* heap = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (heap != nullptr && std::vsnprintf(heap, size_t(n) + 1, format, again) >= 0) reply_add(heap);
    std::free(heap);
  }
  va_end(again);
}

void debug_reply_append_text(const char* text) {
  if (text != nullptr) reply_add(text);
}

void debug_reply_ok(int32_t id) { debug_reply_append("{\"id\":%d,\"ok\":true}", id); }

void debug_reply_error(int32_t id, const char* error) {
  debug_reply_append("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// ---- Argument readers ----

const char* debug_arg_get(const char* line, const char* key, char* out, size_t out_size) {
  if (line == nullptr || key == nullptr || out == nullptr || out_size == 0) return nullptr;
  const char* p = find_key(line, key);
  if (p == nullptr) return nullptr;
  p = skip_separator(p);
  size_t w = 0;
  if (*p == '"') {
    for (p++; *p != '\0' && *p != '"' && w + 1 < out_size; p++) out[w++] = *p;
    out[w] = '\0';
    return out;
  }
  for (; *p != '\0' && !is_blank(*p) && *p != ',' && *p != '}' && w + 1 < out_size; p++) out[w++] = *p;
  out[w] = '\0';
  bool digits = w > 0;
  uint64_t value = 0;
  for (size_t k = 0; k < w && digits; k++) {
    if (out[k] < '0' || out[k] > '9') {
      digits = false;
    } else {
      const uint64_t d = uint64_t(out[k] - '0');
      value = value > (UINT64_MAX - d) / 10 ? UINT64_MAX : value * 10 + d;
    }
  }
  if (digits) std::snprintf(out, out_size, "0x%" PRIX64, value);
  return out;
}

int32_t debug_arg_int(const char* line, const char* key, int32_t fallback) {
  if (line == nullptr || key == nullptr) return fallback;
  const char* p = find_key(line, key);
  if (p == nullptr) return fallback;
  p = skip_separator(p);
  if (*p == '"') p++;
  if (*p != '-' && (*p < '0' || *p > '9')) return fallback;
  const long long v = std::strtoll(p, nullptr, 0);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

bool debug_arg_hex(const char* line, const char* key, uint32_t* value) {
  char text[32];
  const char* p = debug_arg_get(line, key, text, sizeof text);
  if (p == nullptr) return false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t v = 0;
  for (;; p++) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    v = v * 16 + uint64_t(d);
    if (v > UINT32_MAX) v = UINT32_MAX + uint64_t(1);  // saturates below
  }
  if (value != nullptr) *value = v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
  return true;
}

bool debug_arg_u64(const char* line, const char* key, uint64_t* value) {
  char text[32];
  const char* p = debug_arg_get(line, key, text, sizeof text);
  if (p == nullptr) return false;
  if (value != nullptr) *value = std::strtoull(p, nullptr, 0);
  return true;
}

// ---- Shared formatting ----

void debug_json_hex_words(char* buffer, size_t size, size_t* position, const uint32_t* words, uint32_t count) {
  size_t pos = *position;
  if (buffer == nullptr || pos + 1 >= size) return;
  pos += size_t(std::snprintf(buffer + pos, size - pos, "["));
  for (uint32_t i = 0; i < count && words != nullptr && size >= 16 && pos < size - 16; i++)
    pos += size_t(std::snprintf(buffer + pos, size - pos, "%s\"0x%08X\"", i == 0 ? "" : ",", words[i]));
  if (pos + 1 < size) pos += size_t(std::snprintf(buffer + pos, size - pos, "]"));
  *position = pos;
}

int32_t debug_args_seq_window(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo,
                              uint32_t* addr_hi, int32_t* count) {
  *seq_lo = 0;
  *seq_hi = 0;
  *addr_lo = 0;
  *addr_hi = 0xFFFFFFFFu;
  (void)debug_arg_u64(line, "seq_lo", seq_lo);
  (void)debug_arg_u64(line, "seq_hi", seq_hi);
  (void)debug_arg_hex(line, "addr_lo", addr_lo);
  (void)debug_arg_hex(line, "addr_hi", addr_hi);
  int32_t n = debug_arg_int(line, "count", 256);
  if (n < 1) n = 1;
  *count = n > 2048 ? 2048 : n;
  return n;
}

void debug_reply_card_txn(const CardTransaction& t, bool live) {
  static const char* const kEndReasons[] = {"open",        "success",       "abort_reselect", "abort_reset",
                                            "abort_slot",  "abort_bad_cmd", "abort_other"};
  const char* reason = t.end_reason <= 6 ? kEndReasons[t.end_reason] : "unknown";
  debug_reply_append(
      "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,"
      "\"start_byte_seq\":%u,\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\","
      "\"end_reason\":\"%s\",\"terminal_state\":%u,\"live\":%s,\"tx\":[",
      t.txn_seq, unsigned(t.slot), unsigned(t.cmd), unsigned(t.sector), unsigned(t.bytes), unsigned(t.acks),
      t.start_byte_seq, t.end_byte_seq, t.start_func, t.end_func, reason, unsigned(t.terminal_state),
      live ? "true" : "false");
  const unsigned m = t.bytes > 256 ? 256u : unsigned(t.bytes);
  for (unsigned i = 0; i < m; i++) {
    if (i != 0) debug_reply_append_text(",");
    debug_reply_append("\"0x%02X\"", unsigned(t.tx[i]));
  }
  debug_reply_append_text("],\"rx\":[");
  for (unsigned i = 0; i < m; i++) {
    if (i != 0) debug_reply_append_text(",");
    debug_reply_append("\"0x%02X\"", unsigned(t.rx[i]));
  }
  debug_reply_append_text("]}");
}
