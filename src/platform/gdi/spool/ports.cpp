// Port names to targets. The profile's [ports] section is the user's own map from port names to
// device paths or socket://HOST:PORT addresses (raw TCP, as engravers and printers take on port
// 9100). A port that is neither FILE:, nor mapped, nor a path (it holds a '/') is refused with the
// ports that are known: a mistyped port name must not become a file in the current folder.
#include <strings.h>

#include <cctype>
#include <string_view>
#include <vector>

#include "host/kernel.h"
#include "platform/gdi/spool/destination.h"
#include "platform/gdi/spool/spooler.h"

namespace host::spool {

namespace {

constexpr std::string_view kSocketScheme = "socket://";
constexpr int kMappedValueMax = 1024;

std::string LookUpPort(const std::string& name) {
  char value[kMappedValueMax];
  if (ProfileReadString("ports", name.c_str(), "", value, sizeof value) > 0) return value;
  return {};
}

// socket://HOST:PORT, HOST a name, an IPv4 address or an IPv6 address in brackets.
bool ParseSocket(std::string_view url, Target& target, std::string& error) {
  std::string_view rest = url.substr(kSocketScheme.size());
  std::string_view hostPart;
  std::string_view portPart;
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
      hostPart = rest.substr(1, close - 1);
      portPart = rest.substr(close + 2);
    }
  } else if (size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
    hostPart = rest.substr(0, colon);
    portPart = rest.substr(colon + 1);
  }
  bool portOk = !portPart.empty() && portPart.size() <= 5;
  long number = 0;
  for (char c : portPart) {
    if (!std::isdigit(static_cast<unsigned char>(c))) portOk = false;
    else number = number * 10 + (c - '0');
  }
  if (hostPart.empty() || !portOk || number < 1 || number > 65535) {
    error = "port address '" + std::string(url) + "' is not of the form socket://HOST:PORT";
    return false;
  }
  target.kind = Target::Kind::kSocket;
  target.host = std::string(hostPart);
  target.port = std::to_string(number);
  return true;
}

}  // namespace

bool ResolvePort(const char* port, const std::string& fileOutput, Target& target,
                 std::string& error) {
  const std::string name = port != nullptr ? port : "";
  if (name.empty()) {
    error = "no port was given for the job";
    return false;
  }
  if (strcasecmp(name.c_str(), "FILE:") == 0) {
    if (fileOutput.empty()) {
      error = "no output file was chosen for port FILE:";
      return false;
    }
    target.kind = fileOutput == "-" ? Target::Kind::kStandardOutput : Target::Kind::kFile;
    target.path = fileOutput;
    return true;
  }

  std::string mapped = LookUpPort(name);
  if (mapped.empty() && name.back() == ':') mapped = LookUpPort(name.substr(0, name.size() - 1));
  if (!mapped.empty()) {
    if (mapped.compare(0, kSocketScheme.size(), kSocketScheme) == 0)
      return ParseSocket(mapped, target, error);
    target.kind = Target::Kind::kDevice;
    target.path = mapped;
    return true;
  }

  if (name.find('/') == std::string::npos) {
    error = "port '" + name + "' is not known (known ports: " + KnownPorts() +
            "; a file is named by a path with a '/', such as ./job.prn; ports are listed in the profile's [ports] section)";
    return false;
  }
  target.kind = Target::Kind::kFile;
  target.path = name.back() == ':' ? name.substr(0, name.size() - 1) : name;
  if (target.path.empty()) {
    error = "port '" + name + "' names no file";
    return false;
  }
  return true;
}

}  // namespace host::spool

namespace host {

std::string KnownPorts() {
  std::string known = "FILE:";
  std::vector<char> keys(8192, '\0');
  const int n = ProfileListKeys("ports", keys.data(), int(keys.size()));
  for (int at = 0; at < n && keys[size_t(at)] != '\0';) {
    const std::string key(keys.data() + at);
    known += ", " + key;
    at += int(key.size()) + 1;
  }
  return known;
}

bool CheckPort(const std::string& port, const std::string& fileOutput, std::string& error) {
  spool::Target target;
  return spool::ResolvePort(port.c_str(), fileOutput, target, error);
}

}  // namespace host
