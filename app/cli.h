#pragma once
// The dorka executable: one CLI11 application with a subcommand per job.
#include <CLI/CLI.hpp>
#include <string>

#include "generate/memory_texts.h"

namespace dorka::app {

struct GenerateOptions;

// What every command says when an allocation fails (exit status 5), and what it tells to do.
extern const char* const kOutOfMemory;

// Runs the command line; returns the process's exit status.
int main(int argc, char** argv);

// Each subcommand registers itself on the application and, when it was chosen, runs and
// stores its exit status in `exitStatus`.
void addGenerateCommand(CLI::App& app, int& exitStatus);
void addCheckCommand(CLI::App& app, int& exitStatus);
// The options of a run, shared by generate and check.
void addRunOptions(CLI::App& cmd, GenerateOptions& options);
// After parsing: the keys of the --params file that the command line did not give go into
// `options`; with `needsOutputAndCutoff`, both must be given somewhere. -1 when the command
// may go on, else its exit status (the faults written to `err`).
int takeParameters(const CLI::App& cmd, GenerateOptions& options, std::ostream& err,
                   bool needsOutputAndCutoff);
void addDemoCommand(CLI::App& app, int& exitStatus);
void addMakeDemoCommand(CLI::App& app, int& exitStatus);
void addShowCommand(CLI::App& app, int& exitStatus);
void addCurveCommand(CLI::App& app, int& exitStatus);
#ifdef DORKA_HAS_DIALOG
void addDialogCommand(CLI::App& app, int& exitStatus);
#endif

}  // namespace dorka::app
