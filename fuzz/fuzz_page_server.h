// One input of the page server's fuzz target, shared with the test that replays the corpus: the
// bytes are one request as a client sends it, with 32 S standing for the session credential and
// 32 C for a live one-time code (a fuzzer cannot guess either; the marks are as long as what
// replaces them, so that lengths in the request stay right). The own host is 127.0.0.1:0.
// The request runs through the parser, the limits and the checks, and through a page logic that
// only counts. Besides not crashing, the server must never pass a request to the page logic for
// an API route without the credential, nor trade anything but a live code.
#pragma once
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/page_server.h"

namespace stamp::fuzz {

struct PageServerRun {
  std::string answer;     // the bytes of the answer, empty when the request never became whole
  bool handled = false;   // the page logic ran
  bool apiHandled = false;
};

inline constexpr std::string_view kCredentialMark = "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS";
inline constexpr std::string_view kCodeMark = "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC";

inline std::string Replace(std::string text, std::string_view what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

inline PageServerRun ServePageRequest(std::string_view input) {
  PageServerRun run;
  app::PageServerLimits limits;
  limits.maxHead = 2048;
  limits.maxBody = 1024;
  app::PageServer server({{"/", "GET", false}, {"/api/state", "GET", true}, {"/api/message", "POST", true}},
                         [&run](const app::PageRequest& r) {
                           run.handled = true;
                           run.apiHandled = r.path != "/";
                           app::PageResponse answer;
                           answer.body = r.body;
                           return answer;
                         },
                         limits);
  std::string request(input);
  const bool withCredential = request.find(kCredentialMark) != std::string::npos;
  const bool withCode = request.find(kCodeMark) != std::string::npos;
  request = Replace(std::move(request), kCredentialMark, server.credential());
  if (withCode) request = Replace(std::move(request), kCodeMark, server.NewCode());
  run.answer = server.ServeBytes(request);
  if (!run.answer.empty() && run.answer.rfind("HTTP/1.1 ", 0) != 0) std::abort();
  if (run.answer.find("Connection: close\r\n") == std::string::npos && !run.answer.empty()) std::abort();
  // The page logic saw an API request: it carried the credential.
  if (run.apiHandled && !withCredential) std::abort();
  // A credential went out: a live code was traded for it.
  if (run.answer.find(server.credential()) != std::string::npos && !withCode && !withCredential)
    std::abort();
  return run;
}

}  // namespace stamp::fuzz
