// Font families resolved through fontconfig: the family asked for, else its substitutes in the
// order the configuration lists them (metric-compatible aliases come first: a document set in
// Arial keeps its line breaks in Liberation Sans), else DejaVu Sans.
//
//   "Arial" ──FcConfigSubstitute──► Arial, Liberation Sans, Arimo, ..., <the generic list>
//                                        └── the aliases of this family ──┘
//
// The generic list (what any unknown name is given: sans-serif and its families) is found by
// substituting a name no font has; the families before it in a family's list are that family's
// own substitutes. A family with none installed is missing: it prints in DejaVu Sans, and the
// host refuses it when asked to be strict. Every family that did not print as itself is noted
// once per process, for the host to report.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <set>
#include <strings.h>

#include "platform/gdi/dib/dib_engine.h"

namespace host::dib {
namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kNoSuchFamily = "stamp-no-such-family-7f3e";

struct Notes {
  std::mutex mutex;
  std::map<std::tuple<std::string, int, bool>, ResolvedFont> cache;
  std::set<std::string> seen;     // lower-cased families asked for, noted since the last take
  std::vector<FontNote> pending;  // not yet taken
  std::vector<std::string> dirs;  // folders added
};

Notes& TheNotes() {
  static Notes* notes = new Notes;
  return *notes;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsGenericFamily(const std::string& family) {
  static const char* const kGeneric[] = {"sans-serif", "sans", "serif", "monospace", "mono"};
  for (const char* g : kGeneric)
    if (strcasecmp(family.c_str(), g) == 0) return true;
  return false;
}

// The family list fontconfig's configuration makes of one family name.
std::vector<std::string> SubstitutedFamilies(const std::string& family) {
  std::vector<std::string> out;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return out;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    out.emplace_back(reinterpret_cast<const char*>(name));
  FcPatternDestroy(pattern);
  return out;
}

// Which faces a family name may be matched with.
enum class Match {
  kExactFamily,   // an installed face of exactly this family
  kAnyFace,       // any face fontconfig gives the name (a generic family)
};

// The scalable face fontconfig matches for the family nearest the weight and slant: its file,
// face index and family name. False when there is none, or none of this family when asked for
// kExactFamily.
bool MatchFile(const std::string& family, Match want, int weight, bool italic, std::string& file,
               int& index, std::string& matched) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* name = nullptr;
  bool ok = want == Match::kAnyFace;
  for (int i = 0; !ok && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    ok = strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0;
  FcChar8* path = nullptr;
  ok = ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
  if (ok) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    matched = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch
                  ? reinterpret_cast<const char*>(name) : family;
  }
  FcPatternDestroy(match);
  return ok;
}

void Note(const std::string& asked, const ResolvedFont& font) {
  if (font.kind == ResolvedFont::Kind::Exact || font.kind == ResolvedFont::Kind::Generic) return;
  Notes& n = TheNotes();
  std::lock_guard<std::mutex> lock(n.mutex);
  if (!n.seen.insert(Lower(asked)).second) return;
  n.pending.push_back(FontNote{asked, font.family, font.kind == ResolvedFont::Kind::Missing});
}

bool ResolveUncached(const std::string& family, int weight, bool italic, ResolvedFont& out);

}  // namespace

bool ResolveFont(const std::string& family, int weight, bool italic, ResolvedFont& out, bool note) {
  const auto key = std::make_tuple(Lower(family), weight, italic);
  bool cached = false;
  {
    Notes& n = TheNotes();
    std::lock_guard<std::mutex> lock(n.mutex);
    const auto it = n.cache.find(key);
    if (it != n.cache.end()) {
      out = it->second;
      cached = true;
    }
  }
  if (!cached) {
    if (!ResolveUncached(family, weight, italic, out)) out.file.clear();
    Notes& n = TheNotes();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.cache.emplace(key, out);
  }
  if (note) Note(family, out);
  return !out.file.empty();
}

namespace {

bool ResolveUncached(const std::string& family, int weight, bool italic, ResolvedFont& out) {
  out = ResolvedFont{};
  if (family.empty()) {
    out.kind = ResolvedFont::Kind::Generic;
    return MatchFile(kFallbackFamily, Match::kExactFamily, weight, italic, out.file, out.index, out.family);
  }
  if (IsGenericFamily(family)) {
    out.kind = ResolvedFont::Kind::Generic;
    if (MatchFile(family, Match::kAnyFace, weight, italic, out.file, out.index, out.family)) return true;
  } else if (MatchFile(family, Match::kExactFamily, weight, italic, out.file, out.index, out.family)) {
    out.kind = ResolvedFont::Kind::Exact;
    return true;
  } else {
    const std::vector<std::string> generic = SubstitutedFamilies(kNoSuchFamily);
    for (const std::string& candidate : SubstitutedFamilies(family)) {
      if (strcasecmp(candidate.c_str(), family.c_str()) == 0) continue;
      const bool isGeneric = std::any_of(generic.begin(), generic.end(), [&](const std::string& g) {
        return strcasecmp(g.c_str(), candidate.c_str()) == 0;
      });
      if (isGeneric) break;
      const Match want = IsGenericFamily(candidate) ? Match::kAnyFace : Match::kExactFamily;
      if (MatchFile(candidate, want, weight, italic, out.file, out.index, out.family)) {
        out.kind = ResolvedFont::Kind::Substitute;
        return true;
      }
    }
  }
  out.kind = ResolvedFont::Kind::Missing;
  return MatchFile(kFallbackFamily, Match::kExactFamily, weight, italic, out.file, out.index, out.family);
}

}  // namespace

std::vector<FontNote> TakeFontNotes() {
  Notes& n = TheNotes();
  std::lock_guard<std::mutex> lock(n.mutex);
  std::vector<FontNote> out;
  out.swap(n.pending);
  n.seen.clear();   // the next page (a job of its own) reports its families again
  return out;
}

bool AddFontDirectory(const std::string& dir, std::string& error) {
  Notes& n = TheNotes();
  {
    std::lock_guard<std::mutex> lock(n.mutex);
    if (std::find(n.dirs.begin(), n.dirs.end(), dir) != n.dirs.end()) return true;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    error = "the font folder " + dir + " is not a folder";
    return false;
  }
  StartFonts();
  if (!FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(dir.c_str()))) {
    error = "the font folder " + dir + " cannot be read";
    return false;
  }
  std::lock_guard<std::mutex> lock(n.mutex);
  n.dirs.push_back(dir);
  // Families asked for before may now be found as themselves.
  n.seen.clear();
  n.cache.clear();
  return true;
}

}  // namespace host::dib
