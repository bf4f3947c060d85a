#pragma once
// What libdorka.so exports: the procedure the suite's menu calls, and what `dorka dialog` and
// `dorka --version` ask of it, which load the library only then. Nothing else of the library is
// visible outside it.
#include "dialog/include/dorka/dorka.h"  // DORKA, installed as <dorka/dorka.h> for the loader

#define DORKA_EXPORT __attribute__((visibility("default")))

extern "C" {
// Opens the window as DORKA does, fills it with the demo company's parameters, writes its
// picture to the PNG file `png_path` and closes it, without any user action. Null when the
// picture is written, else what went wrong (valid until the next call): dorka::
// kNoMemoryForWindow (generate/memory_texts.h) itself when there was no memory to paint it.
DORKA_EXPORT const char* dorka_screenshot(const char* png_path);

// What `dorka dialog --params` hands the window for the analysis after a run: writes the
// workbook and the chart beside `file` (compared with `previous`, which may be empty) and says
// what it wrote, valid until the next call.
typedef const char* (*dorka_analysis_function)(const char* file, const char* previous);

// Opens the window as DORKA does, filled from the parameters file at `parameters_path`, which
// each run that writes lines updates; `database_url` (may be null) wins over the file's, which
// wins over DORKA_DATABASE. Returns 1 when the window was opened and closed, 0 when it could not
// be opened (said in a box), 2 when there was no memory to paint it (said on standard error).
DORKA_EXPORT int dorka_dialog_parameters(const char* parameters_path, const char* database_url,
                                         dorka_analysis_function analysis);

// The version of the Qt libraries the window is drawn with.
DORKA_EXPORT const char* dorka_qt_version(void);

// For the command line: Qt's own warnings kept off standard error (suite/ui/qt_messages.h).
DORKA_EXPORT void dorka_quiet_qt_warnings(void);
}
