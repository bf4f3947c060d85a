#pragma once
// A command's options, each written once in a table: its names, its help, the member of the
// command's options it fills, and what the command line holds it to. addOptions() gives the
// table to CLI11, which parses the command line and writes --help from it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace dorka::app {

template <class Options>
struct OptionRow {
  using Member = std::variant<std::string Options::*, std::vector<std::string> Options::*,
                              bool Options::*, int Options::*, std::int64_t Options::*,
                              std::uint64_t Options::*, double Options::*>;
  std::string names;  // "-o,--output", "--summary" (a flag: a bool member), or "ARCHIVO"
  std::string help;
  Member fills;
  bool showDefault = false;  // the help shows the value the member starts with
  bool required = false;
  std::optional<CLI::Validator> check = {};
  std::vector<std::string> needs = {};  // options it goes with only, above it in the table
  std::string excludes = {};            // one it cannot go with, above it in the table
};

template <class Options>
using OptionTable = std::vector<OptionRow<Options>>;

template <class Options>
void addOptions(CLI::App& cmd, Options& options, const OptionTable<Options>& table) {
  for (const OptionRow<Options>& row : table) {
    CLI::Option* option = std::visit(
        [&](auto member) -> CLI::Option* {
          auto& value = options.*member;
          if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, bool>) {
            return cmd.add_flag(row.names, value, row.help);
          } else {
            return cmd.add_option(row.names, value, row.help);
          }
        },
        row.fills);
    if (row.required) option->required();
    if (row.showDefault) option->capture_default_str();
    if (row.check) option->check(*row.check);
    for (const std::string& other : row.needs) option->needs(other);
    if (!row.excludes.empty()) option->excludes(row.excludes);
  }
}

}  // namespace dorka::app
