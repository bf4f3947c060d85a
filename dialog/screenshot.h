#pragma once
// The window's picture, filled with the demo company's parameters.
#include <string>

namespace dorka::dialog {

class ParameterWindow;

// The demo's parameters into the window's variables (as the user would type them), shown.
void fillWithDemoValues(ParameterWindow& window);

// Opens the window as the procedure does, fills it, writes the PNG and closes the window.
// Returns what went wrong, or nothing.
std::string screenshot(const std::string& pngPath);

}  // namespace dorka::dialog
