// The device name the driver works under.
//
// A name aliased to the model name in "PrinterAliases" (or the model name itself) is kept, so an
// aliased device has sections of its own. Any other name falls back to the host's default printer
// when that one is, or is aliased to, the model; else to the model name.
#include "host/kernel.h"
#include "settings/settings.h"

namespace stamp {

namespace {

constexpr const char* kAliasSection = "PrinterAliases";

// The value of key in "PrinterAliases" (at most limit characters), or key itself when the alias is
// missing or empty. An empty key has no alias.
std::string AliasOf(const std::string& key, int limit) {
  if (key.empty()) return key;
  char buf[64] = "";
  host::ProfileReadString(kAliasSection, key.c_str(), "", buf, limit + 1);
  return buf[0] != '\0' ? std::string(buf) : key;
}

}  // namespace

std::string ResolveDeviceName(const char* deviceName) {
  const std::string name = deviceName != nullptr ? deviceName : "";
  if (AliasOf(name, 31) == kModelName) return name;

  char device[64] = "";
  host::ProfileReadString("windows", "device", "", device, sizeof device);
  std::string defaultPrinter = device;
  if (size_t comma = defaultPrinter.find(','); comma != std::string::npos)
    defaultPrinter.resize(comma);
  if (AliasOf(defaultPrinter, 63) == kModelName) return defaultPrinter;
  return kModelName;
}

}  // namespace stamp
