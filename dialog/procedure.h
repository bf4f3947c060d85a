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
};

// Works with the host's QApplication, or with one of its own for the time of the call. Returns
// false when the window could not be opened (the failure was reported).
bool callProcedure(const CallOptions& options);

}  // namespace dorka::dialog
