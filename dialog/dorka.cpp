/*
 * C entry points that turn plain C arguments into the options of callProcedure, or pass them on to
 * screenshot, and turn the results back into integers or C strings. A null path or URL becomes an
 * empty string, and a null callback leaves the analysis option unset.
 */
#include "dialog/dorka.h"

#include <QtGlobal>
#include <string>

#include "dialog/procedure.h"
#include "dialog/screenshot.h"
#include "suite/ui/drawing_threads.h"
#include "suite/ui/qt_messages.h"

extern "C" DORKA_EXPORT void DORKA(void) {
  dorka::dialog::callProcedure({});
}

extern "C" DORKA_EXPORT int dorka_dialog_parameters(const char* parameters_path,
                                                    const char* database_url,
                                                    dorka_analysis_function analysis) {
  dorka::dialog::CallOptions options;
  options.parametersFile = parameters_path ? parameters_path : "";
  options.databaseUrl = database_url ? database_url : "";
  if (analysis) {
    options.analysis = [analysis](const std::string& file, const std::string& previous) {
      const char* said = analysis(file.c_str(), previous.c_str());
      // The answer is copied at once, since it holds only until the next call; null becomes an
      // empty text.
      return std::string(said ? said : "");
    };
  }
  if (dorka::dialog::callProcedure(options)) return 1;
  return dorka::suite::drawingThreadsFailed() ? 2 : 0;
}

extern "C" DORKA_EXPORT const char* dorka_screenshot(const char* png_path) {
  // Static, so the returned pointer outlives the call.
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
