// WEP: the end of the library. The driver holds nothing library-wide that needs releasing.
#include "driver/entry.h"

namespace stamp {

int16_t WEP(int16_t /*code*/) { return 1; }

}  // namespace stamp
