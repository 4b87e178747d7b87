// The --cuts option, and the list of records a reader skipped.
#include <cctype>
#include <iostream>

#include "pages/emf_canvas.h"

namespace stamp::pages {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  // tolower is only defined for EOF and values an unsigned char can hold, so a negative char has
  // to be cast first.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Case does not matter. The rule is written only on success and the error only on failure, so a
// rejected text leaves the caller's rule as it was.
bool ParseCutRule(const std::string& text, CutRule& out, std::string& error) {
  const std::string t = Lower(text);
  if (t == "hairlines") {
    out = CutRule{CutRule::Kind::Hairlines, 0};
    return true;
  }
  if (t == "all") {
    out = CutRule{CutRule::Kind::All, 0};
    return true;
  }
  if (t == "none") {
    out = CutRule{CutRule::Kind::None, 0};
    return true;
  }
  if (t.size() == 7 && t[0] == '#') {
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
      const int d = HexDigit(t[i]);
      // A bad digit leaves the loop before the rule is set and falls through to the error below.
      if (d < 0) break;
      rgb = rgb << 4 | uint32_t(d);
      // Only the sixth digit completes the colour: #FF8000 gives rgb 0xFF8000, stored as
      // 0x000080FF.
      if (i == 6) {
        // #RRGGBB to 0x00BBGGRR
        out = CutRule{CutRule::Kind::Colour,
                      ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)};
        return true;
      }
    }
  }
  error = "--cuts takes hairlines, all, none or a colour #RRGGBB, not \"" + text + "\"";
  return false;
}

void SkippedRecords::Add(const std::string& name, int count) {
  // A count of zero makes no entry, so ReportSkipped can pass droppedCuts unconditionally and the
  // list still stays empty.
  if (count <= 0) return;
  for (auto& [n, c] : names_)
    if (n == name) {
      c += count;
      return;
    }
  names_.emplace_back(name, count);
}

int SkippedRecords::total() const {
  int t = 0;
  for (const auto& entry : names_) t += entry.second;
  return t;
}

std::string SkippedRecords::Line(const std::string& page) const {
  if (names_.empty()) return "";
  const int n = total();
  // The plural follows the total, not the number of names: one name counted 3 times reads "3
  // records".
  std::string line = page + ": skipped " + std::to_string(n) + " " + noun_ + (n == 1 ? ": " : "s: ");
  for (size_t i = 0; i < names_.size(); ++i) {
    if (i > 0) line += ", ";
    line += names_[i].first + " (" + std::to_string(names_[i].second) + ")";
  }
  return line;
}

void ReportSkipped(const SkippedRecords& given, const VectorPageOptions& options,
                   VectorPageResult& result) {
  // The dropped cuts join a copy, as the caller's list is const; result.counts must be filled in
  // before this call.
  SkippedRecords skipped = given;
  skipped.Add("cut figures beyond " + std::to_string(kMaxCutFigures), result.counts.droppedCuts);
  result.skipped = skipped.total();
  result.skippedLine = skipped.Line(options.name);
  if (result.skippedLine.empty()) return;
  std::ostream& out = options.warnings != nullptr ? *options.warnings : std::cerr;
  out << "stamp: " << result.skippedLine << "\n";
}

}  // namespace stamp::pages
