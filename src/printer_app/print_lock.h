// The one lock around the print path's process-wide host state (profile service, FILE: output,
// device-environment store): documents, settings pages and preset changes take it in turn.
#pragma once
#include <mutex>

namespace stamp::printer_app {

std::mutex& PrintLock();

}  // namespace stamp::printer_app
