// Value routines shared by the manifest reader and the rest of the mod
// package manager (hex, encodings, option values, ordered constraints,
// lookups, bounded file read, SHA-256 text).
#include "mods/mod_manifest_values.h"

#include "cdrom/sha256.h"
#include "mods/mod_checks.h"
#include "platform/host_fs.h"

namespace VantorineV4 {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != '_' && !is_space(c)) digits.push_back(c);
  out.clear();
  if (digits.size() % 2 != 0) return false;
  out.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    int hi = hex_digit(digits[i]);
    int lo = hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi << 4 | lo));
  }
  return true;
}

bool parse_value_encoding(const std::string& text, ModValueEncoding& out) {
  if (text == "u8") {
    out = ModValueEncoding::u8;
  } else if (text == "u16le") {
    out = ModValueEncoding::u16le;
  } else if (text == "u32le") {
    out = ModValueEncoding::u32le;
  } else if (text == "mips_lui_ori_u32") {
    out = ModValueEncoding::mips_lui_ori_u32;
  } else {
    return false;
  }
  return true;
}

int64_t value_encoding_bytes(ModValueEncoding encoding) {
  switch (encoding) {
    case ModValueEncoding::u8: return 1;
    case ModValueEncoding::u16le: return 2;
    case ModValueEncoding::u32le: return 4;
    case ModValueEncoding::mips_lui_ori_u32: return 8;
  }
  return 0;
}

uint64_t value_encoding_max(ModValueEncoding encoding) {
  switch (encoding) {
    case ModValueEncoding::u8: return 0xFF;
    case ModValueEncoding::u16le: return 0xFFFF;
    case ModValueEncoding::u32le:
    case ModValueEncoding::mips_lui_ori_u32: return 0xFFFFFFFFu;
  }
  return 0;
}

bool option_value_valid(const ModOption& option, const std::string& value) {
  switch (option.type) {
    case ModOptionType::boolean:
      return value == "true" || value == "false";
    case ModOptionType::choice:
      for (const ModOptionChoice& choice : option.choices)
        if (choice.value == value) return true;
      return false;
    case ModOptionType::integer: {
      int64_t v = 0;
      if (!parse_strict_integer(value, v)) return false;
      if (v < option.min || v > option.max || option.step <= 0) return false;
      // v - min cannot overflow in unsigned arithmetic since min <= v.
      uint64_t distance = uint64_t(v) - uint64_t(option.min);
      return distance % uint64_t(option.step) == 0;
    }
  }
  return false;
}

const ModFeature* find_feature(const std::vector<ModFeature>& features, const std::string& id) {
  for (const ModFeature& feature : features)
    if (feature.id == id) return &feature;
  return nullptr;
}

const ModOption* find_option(const std::vector<ModOption>& options, const std::string& feature,
                             const std::string& id) {
  for (const ModOption& option : options)
    if (option.feature == feature && option.id == id) return &option;
  return nullptr;
}

bool ordered_values_valid(const ModPackage& package, const ModConstraint& constraint,
                          const ModValueSource& values, std::string* error) {
  if (constraint.kind != ModConstraintKind::ordered_integer) return false;
  auto display = [&](const std::string& id) {
    const ModOption* option = find_option(package.options, constraint.feature, id);
    return option != nullptr ? option->label : id;
  };
  for (size_t i = 1; i < constraint.options.size(); ++i) {
    const std::string& a = constraint.options[i - 1];
    const std::string& b = constraint.options[i];
    int64_t va = 0;
    int64_t vb = 0;
    if (!parse_strict_integer(values(a), va) || !parse_strict_integer(values(b), vb)) {
      if (error != nullptr) *error = "constraint references a non-integer value";
      return false;
    }
    bool nondecreasing = constraint.direction == ModOrderDirection::nondecreasing;
    if (nondecreasing ? vb < va : vb > va) {
      if (error != nullptr)
        *error = display(a) +
                 (nondecreasing ? " must be less than or equal to " : " must be greater than or equal to ") +
                 display(b);
      return false;
    }
  }
  return true;
}

bool read_file_bytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                     std::string* error) {
  std::string name = path.string();
  HostFile* f = host_file_open(name.c_str(), HostOpenMode::kRead);
  if (f == nullptr) {
    if (error != nullptr) *error = "cannot open " + name;
    return false;
  }
  int64_t size = host_file_size(f);
  if (size >= 0 && uint64_t(size) > kModMaxFileBytes) {
    host_file_close(f);
    if (error != nullptr) *error = "archive is too large";
    return false;
  }
  bool ok = size >= 0;
  if (ok) {
    bytes.resize(size_t(size));
    ok = size == 0 || host_file_read(f, bytes.data(), size_t(size)) == size_t(size);
  }
  host_file_close(f);
  if (!ok) {
    if (error != nullptr) *error = "cannot read " + name;
    return false;
  }
  return true;
}

std::string sha256_hex(const std::vector<uint8_t>& bytes) {
  uint8_t digest[32];
  sha256_digest(bytes.data(), bytes.size(), digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string text(64, '0');
  for (int i = 0; i < 32; ++i) {
    text[size_t(i) * 2] = kDigits[digest[i] >> 4];
    text[size_t(i) * 2 + 1] = kDigits[digest[i] & 15];
  }
  return text;
}

}  // namespace VantorineV4
