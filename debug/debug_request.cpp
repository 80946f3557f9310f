// Request-line checks and JSON escaping for the debug port.  The JSON check
// is iterative (a stack of open containers) so a deeply nested line cannot
// exhaust the I/O thread's stack.
#include "debug/debug_request.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct JsonScan {
  const char* s;
  size_t n;
  size_t i = 0;

  void space() {
    while (i < n && is_json_space(s[i])) i++;
  }

  bool string() {
    if (i >= n || s[i] != '"') return false;
    i++;
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        i++;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        i++;
        continue;
      }
      if (++i >= n) return false;
      const char e = s[i];
      if (e == 'u') {
        for (int k = 1; k <= 4; k++)
          if (i + k >= n || !is_hex(s[i + k])) return false;
        i += 5;
      } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
        i++;
      } else {
        return false;
      }
    }
    return false;
  }

  bool digits() {
    const size_t start = i;
    while (i < n && is_digit(s[i])) i++;
    return i > start;
  }

  bool number() {
    if (i < n && s[i] == '-') i++;
    if (i < n && s[i] == '0') i++;
    else if (!digits()) return false;
    if (i < n && s[i] == '.') {
      i++;
      if (!digits()) return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      i++;
      if (i < n && (s[i] == '+' || s[i] == '-')) i++;
      if (!digits()) return false;
    }
    return true;
  }

  bool literal(const char* word) {
    const size_t len = std::strlen(word);
    if (n - i < len || std::memcmp(s + i, word, len) != 0) return false;
    i += len;
    return true;
  }

  // A member's key and its colon.
  bool key() {
    space();
    if (!string()) return false;
    space();
    if (i >= n || s[i] != ':') return false;
    i++;
    return true;
  }

  bool object() {
    std::vector<char> open;  // '{' or '[' of each container not yet closed
    space();
    if (i >= n || s[i] != '{') return false;
    for (;;) {
      // One value at i.
      space();
      if (i >= n) return false;
      const char c = s[i];
      if (c == '{' || c == '[') {
        open.push_back(c);
        i++;
        space();
        if (i < n && s[i] == (c == '{' ? '}' : ']')) {
          i++;
          open.pop_back();
        } else if (c == '{') {
          if (!key()) return false;
          continue;
        } else {
          continue;
        }
      } else if (c == '"') {
        if (!string()) return false;
      } else if (c == '-' || is_digit(c)) {
        if (!number()) return false;
      } else if (!literal("true") && !literal("false") && !literal("null")) {
        return false;
      }
      // After a value: commas and closing brackets until the next value.
      for (;;) {
        space();
        if (open.empty()) return i == n;
        if (i >= n) return false;
        const char top = open.back();
        if (s[i] == ',') {
          i++;
          if (top == '{' && !key()) return false;
          break;
        }
        if (s[i] != (top == '{' ? '}' : ']')) return false;
        i++;
        open.pop_back();
      }
    }
  }
};

}  // namespace

const char* debug_request_line_error(const char* line, size_t length) {
  size_t first = length;
  for (size_t k = 0; k < length; k++) {
    const unsigned char c = static_cast<unsigned char>(line[k]);
    if (c < 0x20 && c != '\t') return kDebugErrorMalformed;
    if (first == length && c != ' ' && c != '\t') first = k;
  }
  if (first == length || line[first] != '{') return nullptr;
  JsonScan scan{line, length};
  return scan.object() ? nullptr : kDebugErrorMalformed;
}

size_t debug_json_escape(char* out, size_t size, const char* text) {
  if (size == 0) return 0;
  size_t w = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    char piece[8];
    size_t len;
    if (c == '\\' || c == '"') {
      piece[0] = '\\';
      piece[1] = char(c);
      len = 2;
    } else if (c < 0x20) {
      std::snprintf(piece, sizeof piece, "\\u%04X", c);
      len = 6;
    } else {
      piece[0] = char(c);
      len = 1;
    }
    if (w + len >= size) break;
    std::memcpy(out + w, piece, len);
    w += len;
  }
  out[w] = '\0';
  return w;
}
