#pragma once
// What libdorka.so exports: the procedure the suite's menu calls, and the window's picture for
// the `dorka dialog --screenshot` command. Nothing else of the library is visible outside it.
#include <string>

#define DORKA_EXPORT __attribute__((visibility("default")))

extern "C" {
// Opens "Generacion Plano para Curva Salarial" on the calling thread and returns when it is
// closed, with the response code in GLOBALRESPONSE. The database is the one DORKA_DATABASE
// names.
DORKA_EXPORT void DORKA(void);
}

namespace dorka::dialog {

// Opens the window as DORKA does, fills it with the demo company's parameters, writes its
// picture to `pngPath` and closes it, without any user action. Returns what went wrong, or
// nothing.
DORKA_EXPORT std::string saveScreenshot(const std::string& pngPath);

}  // namespace dorka::dialog
