#include "dialog/dorka.h"

#include "dialog/procedure.h"
#include "dialog/screenshot.h"

extern "C" DORKA_EXPORT void DORKA(void) {
  dorka::dialog::callProcedure({});
}

namespace dorka::dialog {

DORKA_EXPORT std::string saveScreenshot(const std::string& pngPath) {
  return screenshot(pngPath);
}

}  // namespace dorka::dialog
