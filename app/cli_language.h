#pragma once
// CLI11 speaking the program's language: its headings, its help and version flags, and its
// failures in Spanish, naming the argument as typed and the nearest right one.
#include <CLI/CLI.hpp>
#include <string>

namespace dorka::app {

// Spanish help and failure texts on `app`, before any subcommand is added (they inherit them).
// `version` gives the text of --version.
void speakSpanish(CLI::App& app, std::function<std::string()> version);

// After the subcommands are added: what they do not inherit.
void finishSpanish(CLI::App& app);

// The failure of a parse as the user reads it, ending with a line break.
std::string failureMessage(const CLI::App* app, const CLI::Error& error);

}  // namespace dorka::app
