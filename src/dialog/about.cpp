// The About box of the setup dialog.
#include <string>

#include "dialog/dialog.h"
#include "host/user.h"

namespace stamp {

void ShowAbout(host::HWND dialog) {
  const std::string text = std::string("Orvane Stamp Tessan Printer Driver\n") + "Version: " + "4.30" +
                           "\n" + "Build Date: " + "Jul 23 1997" + "," + "14:51:28";
  host::MessageBox(dialog, text.c_str(), kAboutTitle, host::MB_OK);
}

}  // namespace stamp
