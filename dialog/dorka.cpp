#include "dialog/dorka.h"

#include <QtGlobal>
#include <string>

#include "dialog/procedure.h"
#include "dialog/screenshot.h"
#include "suite/ui/qt_messages.h"

extern "C" DORKA_EXPORT void DORKA(void) {
  dorka::dialog::callProcedure({});
}

extern "C" DORKA_EXPORT const char* dorka_screenshot(const char* png_path) {
  static std::string failure;
  failure = dorka::dialog::screenshot(png_path);
  return failure.empty() ? nullptr : failure.c_str();
}

extern "C" DORKA_EXPORT const char* dorka_qt_version(void) {
  return qVersion();
}

extern "C" DORKA_EXPORT void dorka_quiet_qt_warnings(void) {
  dorka::suite::quietQtWarnings();
}
