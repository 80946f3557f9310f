// Cue sheet parser, FILE name resolution and the extension test of the disc
// code.  Reads the sheet through the host file layer in pieces and splits it
// into lines itself, so a sheet of any size is read with a bounded buffer
// (a line is held whole).
#include "cdrom/cue_sheet.h"

#include <cctype>
#include <climits>
#include <filesystem>

#include "platform/host_dir.h"
#include "platform/host_fs.h"

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

std::string upper_copy(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = upper(c);
  return u;
}

// A scanf-like matcher over one upper-cased line: blanks in a form match any
// run of blanks (also none), numbers may be signed, and a number that does
// not fit an int makes the form fail instead of wrapping.
struct LineScan {
  const std::string& s;
  size_t at = 0;

  void blanks() {
    while (at < s.size() && is_blank(s[at])) at++;
  }
  bool literal(const char* word) {
    for (; *word != '\0'; ++word, ++at)
      if (at >= s.size() || s[at] != *word) return false;
    return true;
  }
  bool number(int32_t* out) {
    blanks();
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    size_t first = at;
    int64_t v = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      v = v * 10 + (s[at++] - '0');
      if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (at == first) return false;
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    *out = int32_t(v);
    return true;
  }
  // A word of at most max_len characters; a longer word is cut there.
  bool word(size_t max_len, std::string* out) {
    blanks();
    size_t first = at;
    while (at < s.size() && !is_blank(s[at]) && at - first < max_len) at++;
    if (at == first) return false;
    *out = s.substr(first, at - first);
    return true;
  }
  // m:s:f in sectors; negative parts or a total beyond an int are malformed.
  bool position(int32_t* out) {
    int32_t m, sec, f;
    if (!number(&m) || !literal(":") || !number(&sec) || !literal(":") || !number(&f)) return false;
    if (m < 0 || sec < 0 || f < 0) return false;
    int64_t total = int64_t(m) * 4500 + int64_t(sec) * 75 + f;
    if (total > INT32_MAX) return false;
    *out = int32_t(total);
    return true;
  }
};

uint32_t sector_size_of(const std::string& type_word, bool audio) {
  if (audio) return 2352;
  size_t slash = type_word.find('/');
  if (slash == std::string::npos) return 0;
  uint32_t v = 0;
  for (size_t i = slash + 1; i < type_word.size() && v < 100000; ++i) {
    char c = type_word[i];
    if (c < '0' || c > '9') break;
    v = v * 10 + uint32_t(c - '0');
  }
  return v == 2048 || v == 2336 || v == 2352 ? v : 0;
}

bool names_existing_file(const std::string& path) {
  HostFileStat st;
  return host_file_stat(path.c_str(), &st) && !st.is_dir;
}

struct ParseState {
  int32_t cur = -1;   // track whose INDEX 01 is awaited, -1 none
  int32_t last = -1;  // number of the last committed track, -1 none
  uint32_t index0 = 0;
  uint8_t has_index0 = 0;
  int32_t pregap = 0;
  uint8_t audio = 0;
  uint32_t sector_size = 0;
  void reset() {
    cur = -1;
    last = -1;
    index0 = 0;
    has_index0 = 0;
    pregap = 0;
  }
};

void parse_file_line(const std::string& line, size_t after_keyword, const std::string& folder,
                     CueSheet* sheet) {
  size_t at = after_keyword;
  std::string name;
  size_t quote = line.find('"', at);
  if (quote != std::string::npos) {
    size_t close = line.find('"', quote + 1);
    if (close == std::string::npos || close == quote + 1) return;
    name = line.substr(quote + 1, close - quote - 1);
    at = close + 1;
  } else {
    while (at < line.size() && is_blank(line[at])) at++;
    size_t first = at;
    while (at < line.size() && !is_blank(line[at])) at++;
    if (at == first) return;
    name = line.substr(first, at - first);
  }
  while (at < line.size() && is_blank(line[at])) at++;
  size_t type_first = at;
  while (at < line.size() && !is_blank(line[at])) at++;
  std::string type = upper_copy(line.substr(type_first, at - type_first));
  CueFile file;
  file.name = name;
  file.resolved_path = psx_cue_resolve_file(name, folder);
  file.raw_payload = type == "BINARY";
  file.exists = names_existing_file(file.resolved_path);
  sheet->files.push_back(std::move(file));
}

void parse_line(std::string& line, const std::string& folder, ParseState* st, CueSheet* sheet) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string up = upper_copy(line);
  size_t file_at = up.find("FILE");
  if (file_at != std::string::npos) {
    parse_file_line(line, file_at + 4, folder, sheet);
    st->reset();
    return;
  }
  int32_t number = 0, pos = 0;
  std::string type;
  LineScan sc{up};
  sc.blanks();
  if (sc.literal("TRACK") && sc.number(&number) && sc.word(31, &type)) {
    st->cur = number;
    st->audio = type.find("AUDIO") != std::string::npos;
    st->sector_size = sector_size_of(type, st->audio);
    st->index0 = 0;
    st->has_index0 = 0;
    st->pregap = 0;
    st->last = -1;
    return;
  }
  sc.at = 0;
  sc.blanks();
  if (sc.literal("PREGAP") && sc.position(&pos)) {
    if (st->cur > 0) st->pregap = pos;
    return;
  }
  sc.at = 0;
  sc.blanks();
  if (sc.literal("POSTGAP") && sc.position(&pos)) {
    if (st->last >= 0 && !sheet->tracks.empty() && sheet->tracks.back().number == st->last)
      sheet->tracks.back().postgap = pos;
    return;
  }
  sc.at = 0;
  sc.blanks();
  if (sc.literal("INDEX") && sc.number(&number) && sc.position(&pos)) {
    if (st->cur <= 0 || sheet->files.empty()) return;
    if (number == 0) {
      st->index0 = uint32_t(pos);
      st->has_index0 = 1;
    } else if (number == 1) {
      sheet->tracks.push_back(CueTrack{st->cur, st->audio, sheet->files.size() - 1, uint32_t(pos),
                                       st->index0, st->has_index0, st->pregap, 0, st->sector_size});
      st->last = st->cur;
      st->cur = -1;
    }
  }
}

}  // namespace

// A sheet of 99 tracks is a few KiB; anything far larger is no cue sheet,
// and a line longer than any command is malformed (ignored like one).
constexpr int64_t kMaxCueSheetBytes = 1 << 20;
constexpr size_t kMaxCueLineBytes = 4096;

CueSheet psx_cue_parse(const std::string& cue_path) {
  CueSheet sheet;
  HostFile* f = host_file_open(cue_path.c_str(), HostOpenMode::kRead);
  if (f == nullptr) return sheet;
  int64_t size = host_file_size(f);
  if (size < 0 || size > kMaxCueSheetBytes) {
    host_file_close(f);
    return sheet;
  }
  sheet.ok = 1;
  std::string folder = std::filesystem::path(cue_path).parent_path().string();
  ParseState st;
  std::string line;
  bool too_long = false;
  char chunk[16384];
  for (;;) {
    size_t got = host_file_read(f, chunk, sizeof chunk);
    for (size_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        if (!too_long) parse_line(line, folder, &st, &sheet);
        line.clear();
        too_long = false;
      } else if (line.size() < kMaxCueLineBytes) {
        line += chunk[i];
      } else {
        too_long = true;
      }
    }
    if (got < sizeof chunk) break;
  }
  if (!line.empty() && !too_long) parse_line(line, folder, &st, &sheet);
  host_file_close(f);
  return sheet;
}

std::string psx_cue_resolve_file(const std::string& name, const std::string& sheet_folder) {
  std::string fixed = name;
  for (char& c : fixed)
    if (c == '\\') c = '/';
  std::filesystem::path p(fixed);
  std::filesystem::path candidate = p.is_absolute() ? p : std::filesystem::path(sheet_folder) / p;
  std::string cand = candidate.string();
  if (host_file_exists(cand.c_str())) return cand;
  std::string parent =
      candidate.has_parent_path() ? candidate.parent_path().string() : std::string(".");
  HostFileStat st;
  std::vector<std::string> entries;
  if (host_file_stat(parent.c_str(), &st) && st.is_dir && host_dir_list(parent, &entries)) {
    std::string want = upper_copy(candidate.filename().string());
    for (const std::string& e : entries)
      if (e.size() == want.size() && upper_copy(e) == want)
        return (candidate.parent_path() / e).string();
  }
  return cand;
}

bool psx_cue_all_files_usable(const CueSheet& sheet) {
  if (!sheet.ok || sheet.files.empty()) return false;
  for (const CueFile& f : sheet.files)
    if (!f.raw_payload || !f.exists) return false;
  return true;
}

bool psx_cue_has_unmountable_payload(const CueSheet& sheet) {
  for (const CueFile& f : sheet.files)
    if (!f.raw_payload) return true;
  return false;
}

uint64_t psx_cue_first_data_file(const CueSheet& sheet) {
  for (const CueTrack& t : sheet.tracks)
    if (!t.audio && t.file_index < sheet.files.size()) return t.file_index;
  return 0;
}

bool psx_path_has_extension(const std::string& path, const char* extension) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::string want = extension;
  return ext.size() == want.size() && upper_copy(ext) == upper_copy(want);
}
