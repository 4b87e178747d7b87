// How the host program shows modal dialogs. DialogBoxParam hands each dialog to the runner the
// host program installed (the setup page's dialog model, or a test's scripted dialog); with none
// installed no dialog can be shown and DialogBoxParam returns -1. The driver never includes this
// header.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "host/dialog.h"

namespace host {

// Runs the dialog made from templateName with proc (which gets WM_INITDIALOG with param) and
// returns what the dialog ended with, or a negative value when it could not be shown.
using DialogRunner =
    std::function<int16_t(const char* templateName, HWND owner, DLGPROC proc, intptr_t param)>;

// Installs runner (an empty one uninstalls); returns the one installed before.
DialogRunner SetDialogRunner(DialogRunner runner);

// Installs a runner for the life of a scope and puts the previous one back.
class ScopedDialogRunner {
 public:
  explicit ScopedDialogRunner(DialogRunner runner) : previous_(SetDialogRunner(std::move(runner))) {}
  ~ScopedDialogRunner() { SetDialogRunner(std::move(previous_)); }
  ScopedDialogRunner(const ScopedDialogRunner&) = delete;
  ScopedDialogRunner& operator=(const ScopedDialogRunner&) = delete;

 private:
  DialogRunner previous_;
};

}  // namespace host
