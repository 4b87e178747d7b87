// Line model of a WIN.INI-format profile: parsing, lookup and the three edits.
//
// A section header's name runs from its "[" to the LAST "]" of the line, so that a name holding
// "]" (a preset called "a]b") still reads back as itself. A key line's key is the text before its
// first "="; everything after it is the value. Blanks (space, tab) around names and values are
// not part of them.
#include "platform/kernel/profile_text.h"

#include <cstring>

namespace host::profile {
namespace {

// Parse takes this mark off before splitting lines, so that a "[" at the very start of the file is
// still seen as a header; Serialize writes it back from doc.bom.
constexpr char kBom[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Works on the half-open range from begin to end. A range that is empty or all blanks gives an
// empty string, which is how callers detect a missing name.
std::string Trim(const std::string& s, size_t begin, size_t end) {
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Folds ASCII letters only, whatever the locale, so accented letters must match byte for byte.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares a stored (trimmed) name with a caller's name, ignoring the caller's surrounding blanks.
bool EqualTrimmed(const std::string& stored, const char* asked) {
  size_t n = std::strlen(asked);
  size_t b = 0;
  while (b < n && IsBlank(asked[b])) ++b;
  while (n > b && IsBlank(asked[n - 1])) --n;
  // Equal lengths are established first; the loop below relies on that to stay inside asked.
  if (n - b != stored.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i)
    if (Lower(stored[i]) != Lower(asked[b + i])) return false;
  return true;
}

// Derives kind, name and value from raw alone. The order of the tests matters: "; a=b" must become
// a comment and "[x=y]" a header before "=" is looked for.
void Classify(Line& line) {
  const std::string& s = line.raw;
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  line.name.clear();
  line.value.clear();
  if (i == s.size()) {
    line.kind = LineKind::kBlank;
    return;
  }
  if (s[i] == ';' || s[i] == '#') {
    line.kind = LineKind::kComment;
    return;
  }
  if (s[i] == '[') {
    // Text after the last "]" is dropped from the name, but an earlier "]" is not: "[a] ; see [b]"
    // is named "a] ; see [b".
    size_t close = s.rfind(']');
    if (close != std::string::npos && close > i) {
      line.kind = LineKind::kSection;
      line.name = Trim(s, i + 1, close);
      return;
    }
    // An unclosed "[" line is not tried as a key, even if it holds "=". It does not end the
    // current section either.
    line.kind = LineKind::kOther;
    return;
  }
  size_t eq = s.find('=');
  if (eq == std::string::npos) {
    line.kind = LineKind::kOther;
    return;
  }
  line.name = Trim(s, 0, eq);
  // A line such as "=x" has no key to look up; it is carried along unread, its raw text intact.
  if (line.name.empty()) {
    line.kind = LineKind::kOther;
    return;
  }
  line.kind = LineKind::kKey;
  line.value = Trim(s, eq + 1, s.size());
}

// Every line is built here, so that name and value cannot drift from raw.
Line MakeLine(std::string raw, bool crlf) {
  Line line;
  line.raw = std::move(raw);
  line.crlf = crlf;
  Classify(line);
  return line;
}

// Calls f(index) for every line inside an occurrence of the section (headers excluded). f returns
// false to stop.
template <class F>
void ForEachInSection(const Document& doc, const char* section, F f) {
  bool inside = false;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    if (line.kind == LineKind::kSection) {
      // Each header decides afresh, so a section that appears twice is walked as one, and lines
      // before the first header belong to none.
      inside = EqualTrimmed(line.name, section);
      continue;
    }
    if (inside && !f(i)) return;
  }
}

}  // namespace

bool NamesEqual(const std::string& a, const char* b) { return EqualTrimmed(a, b); }

Document Parse(const std::string& text) {
  Document doc;
  size_t pos = 0;
  if (text.compare(0, 3, kBom) == 0) {
    doc.bom = kBom;
    pos = 3;
  }
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // A "\r" is part of the line end only when "\n" follows; elsewhere it stays in raw.
    bool crlf = end > pos && text[end - 1] == '\r' && nl != std::string::npos;
    doc.lines.push_back(MakeLine(text.substr(pos, end - pos - (crlf ? 1 : 0)), crlf));
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  // The first line's ending is the one given to lines added later. An empty file gets "\n".
  doc.crlf = !doc.lines.empty() && doc.lines.front().crlf;
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string out = doc.bom;
  for (const Line& line : doc.lines) {
    out += line.raw;
    // A last line that had no line end gains one here.
    out += line.crlf ? "\r\n" : "\n";
  }
  return out;
}

// The first match wins. The result points into doc, so it holds only until doc is edited; null
// means no such key, while an empty value gives a pointer to an empty string.
const std::string* FindValue(const Document& doc, const char* section, const char* key) {
  const std::string* found = nullptr;
  ForEachInSection(doc, section, [&](size_t i) {
    const Line& line = doc.lines[i];
    if (line.kind == LineKind::kKey && EqualTrimmed(line.name, key)) {
      found = &line.value;
      return false;
    }
    return true;
  });
  return found;
}

std::vector<std::string> ListKeys(const Document& doc, const char* section) {
  std::vector<std::string> keys;
  ForEachInSection(doc, section, [&](size_t i) {
    const Line& line = doc.lines[i];
    // A name holding a NUL would be cut short by the C-string comparison below.
    if (line.kind != LineKind::kKey || line.name.find('\0') != std::string::npos) return true;
    // Names come out in file order, in the spelling of their first appearance: "Port" followed by
    // "port" lists only "Port".
    for (const std::string& k : keys)
      if (EqualTrimmed(k, line.name.c_str())) return true;
    keys.push_back(line.name);
    return true;
  });
  return keys;
}

// Answers whether doc changed. The first match gets the value, because that is the one FindValue
// reads, and later duplicates are removed.
bool SetValue(Document& doc, const char* section, const char* key, const char* value) {
  long first = -1;
  std::vector<size_t> duplicates;
  ForEachInSection(doc, section, [&](size_t i) {
    const Line& line = doc.lines[i];
    if (line.kind == LineKind::kKey && EqualTrimmed(line.name, key)) {
      if (first < 0) first = long(i); else duplicates.push_back(i);
    }
    return true;
  });

  bool changed = !duplicates.empty();
  for (size_t k = duplicates.size(); k-- > 0;)
    doc.lines.erase(doc.lines.begin() + long(duplicates[k]));

  if (first >= 0) {
    Line& line = doc.lines[size_t(first)];
    size_t eq = line.raw.find('=');
    // The key's spelling and the blanks around "=" survive, trailing blanks do not: "Port = 80 "
    // set to 90 becomes "Port = 90".
    size_t valueStart = eq + 1;
    while (valueStart < line.raw.size() && IsBlank(line.raw[valueStart])) ++valueStart;
    std::string raw = line.raw.substr(0, valueStart) + value;
    if (raw != line.raw) {
      line = MakeLine(std::move(raw), line.crlf);
      changed = true;
    }
    return changed;
  }

  // A new key: after the last key (or unread line) of the section's first occurrence, so that
  // comments and blank lines before the next header stay with that header.
  long header = -1;
  // With "[A]", "x=1", a blank line, "; about B" and "[B]" at 0 to 4, after ends as 1 and the new
  // key goes in at 2. A section without keys gets it right below its header.
  long after = -1;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const Line& line = doc.lines[i];
    if (line.kind == LineKind::kSection) {
      if (header >= 0) break;
      if (EqualTrimmed(line.name, section)) after = header = long(i);
      continue;
    }
    if (header >= 0 && (line.kind == LineKind::kKey || line.kind == LineKind::kOther)) after = long(i);
  }
  std::string keyText = Trim(key, 0, std::strlen(key));
  Line newLine = MakeLine(keyText + "=" + value, doc.crlf);
  if (header >= 0) {
    doc.lines.insert(doc.lines.begin() + after + 1, std::move(newLine));
    return true;
  }
  // A new section goes at the end of the file, set off by one blank line unless one is already
  // there.
  if (!doc.lines.empty() && doc.lines.back().kind != LineKind::kBlank)
    doc.lines.push_back(MakeLine("", doc.crlf));
  doc.lines.push_back(MakeLine("[" + Trim(section, 0, std::strlen(section)) + "]", doc.crlf));
  doc.lines.push_back(std::move(newLine));
  return true;
}

// Removes every match, since a duplicate left behind would become the value FindValue returns.
bool DeleteKey(Document& doc, const char* section, const char* key) {
  std::vector<size_t> found;
  ForEachInSection(doc, section, [&](size_t i) {
    const Line& line = doc.lines[i];
    if (line.kind == LineKind::kKey && EqualTrimmed(line.name, key)) found.push_back(i);
    return true;
  });
  for (size_t k = found.size(); k-- > 0;) doc.lines.erase(doc.lines.begin() + long(found[k]));
  return !found.empty();
}

bool DeleteSection(Document& doc, const char* section) {
  std::vector<Line> kept;
  kept.reserve(doc.lines.size());
  bool changed = false;
  size_t i = 0;
  while (i < doc.lines.size()) {
    const Line& line = doc.lines[i];
    if (line.kind != LineKind::kSection || !EqualTrimmed(line.name, section)) {
      kept.push_back(line);
      ++i;
      continue;
    }
    changed = true;
    size_t end = i + 1;
    while (end < doc.lines.size() && doc.lines[end].kind != LineKind::kSection) ++end;
    size_t keepFrom = end;
    // Comments and blank lines just above the next header are taken as that header's and kept. At
    // the end of the file no header follows, so they go with the section.
    if (end < doc.lines.size()) {
      while (keepFrom > i + 1 && (doc.lines[keepFrom - 1].kind == LineKind::kComment ||
                                  doc.lines[keepFrom - 1].kind == LineKind::kBlank))
        --keepFrom;
    }
    for (size_t k = keepFrom; k < end; ++k) kept.push_back(doc.lines[k]);
    i = end;
  }
  if (changed) doc.lines = std::move(kept);
  return changed;
}

// Reads leading digits and ignores the rest: "12ab" gives 12, "abc" gives 0.
int16_t ParseInt(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  // Accumulated as a magnitude that stops growing once it passes the 16-bit range, so that no
  // length of digits overflows.
  int32_t magnitude = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (value[i] - '0');
    // The cap is 32768, not 32767, so that "-32768" is still reached; "-40000" gives -32768 and
    // "40000" gives 32767.
    if (magnitude > 32768) magnitude = 32768;
  }
  if (negative) return int16_t(-magnitude);
  return int16_t(magnitude > 32767 ? 32767 : magnitude);
}

// Answers the reason for refusal, or null when the name can be written. "]" is allowed, as the
// last one closes the header.
const char* RejectSectionName(const char* section) {
  if (section == nullptr) return "no section name";
  if (std::strpbrk(section, "\r\n") != nullptr) return "a section name holds a line end";
  if (Trim(section, 0, std::strlen(section)).empty()) return "empty section name";
  return nullptr;
}

const char* RejectKeyName(const char* key) {
  if (key == nullptr) return "no key name";
  if (std::strpbrk(key, "\r\n") != nullptr) return "a key name holds a line end";
  // Key "a=b" with value "1" would read back as key "a" with value "b=1".
  if (std::strchr(key, '=') != nullptr) return "a key name holds \"=\"";
  std::string trimmed = Trim(key, 0, std::strlen(key));
  if (trimmed.empty()) return "empty key name";
  // Tested after trimming because SetValue writes the trimmed name: " ;x" would turn into a
  // comment line.
  if (trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[')
    return "a key name starts with ';', '#' or '['";
  return nullptr;
}

// "=" and ";" are fine in a value, since only the line's first "=" splits it. A line end would
// start another line on the next read.
const char* RejectValue(const char* value) {
  if (value == nullptr) return "no value";
  if (std::strpbrk(value, "\r\n") != nullptr) return "a value holds a line end";
  return nullptr;
}

}  // namespace host::profile
