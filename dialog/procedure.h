#pragma once
// One call of the procedure: entry, the window's event loop, and the exit routine that hands
// the response code back in GLOBALRESPONSE. DORKA is this with the suite's components.
#include <functional>
#include <string>

#include "dialog/components.h"

namespace dorka::dialog {

class ParameterWindow;

struct CallOptions {
  Components components = suiteComponents();
  // The suite's database; empty: the environment variable DORKA_DATABASE.
  std::string databaseUrl;
  // Called from the window's event loop once the window is open: scripted use (tests, the
  // screenshot). Whoever sets it closes the window in the end.
  std::function<void(ParameterWindow&)> opened;
  // A failure before the window opens (no database); by default a message box.
  std::function<void(const std::string&)> reportFailure;
  // `dorka dialog --params`: the parameters file the window opens filled from, and where each
  // run that writes lines keeps its values; empty: the blank start of the suite's menu.
  std::string parametersFile;
  // After a run that wrote lines with "analysis = si" in the parameters file: writes the
  // workbook and the chart beside `file` (compared with `previous`) and says what it wrote,
  // for the closing message. Unset: no analysis (the suite's menu has none).
  std::function<std::string(const std::string& file, const std::string& previous)> analysis;
};

// Works with the host's QApplication, or with one of its own for the time of the call. Returns
// false when the window could not be opened (the failure was reported; when memory ran out,
// suite::drawingThreadsFailed() says so, and kNoMemoryForWindow was said, to reportFailure or
// else to standard error).
bool callProcedure(const CallOptions& options);

}  // namespace dorka::dialog
