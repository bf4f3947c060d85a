#pragma once
// What libdorka.so exports: the procedure the suite's menu calls, and what `dorka dialog` and
// `dorka --version` ask of it, which load the library only then. Nothing else of the library is
// visible outside it.
#include "dialog/include/dorka/dorka.h"  // DORKA, installed as <dorka/dorka.h> for the loader

#define DORKA_EXPORT __attribute__((visibility("default")))

extern "C" {
// Opens the window as DORKA does, fills it with the demo company's parameters, writes its
// picture to the PNG file `png_path` and closes it, without any user action. Null when the
// picture is written, else what went wrong (valid until the next call).
DORKA_EXPORT const char* dorka_screenshot(const char* png_path);

// The version of the Qt libraries the window is drawn with.
DORKA_EXPORT const char* dorka_qt_version(void);

// For the command line: Qt's own warnings kept off standard error (suite/ui/qt_messages.h).
DORKA_EXPORT void dorka_quiet_qt_warnings(void);
}
