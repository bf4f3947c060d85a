#pragma once
// What libdorka.so exports: the procedure the suite's menu calls, and the window's picture for
// the `dorka dialog --screenshot` command. Nothing else of the library is visible outside it.
#include "dialog/include/dorka/dorka.h"  // DORKA, installed as <dorka/dorka.h> for the loader

#include <string>

#define DORKA_EXPORT __attribute__((visibility("default")))

namespace dorka::dialog {

// Opens the window as DORKA does, fills it with the demo company's parameters, writes its
// picture to `pngPath` and closes it, without any user action. Returns what went wrong, or
// nothing.
DORKA_EXPORT std::string saveScreenshot(const std::string& pngPath);

}  // namespace dorka::dialog
