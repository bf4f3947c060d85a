/*
 * Makes CLI11 speak Spanish in its help and its error messages. speakSpanish sets the formatter,
 * labels, groups and failure handler on the application, and must run before the subcommands are
 * added, because they copy these settings when created; finishSpanish then corrects what they
 * copied. On a parse failure CLI11 calls failureMessage, which first looks for an argument nobody
 * took and suggests a near name, and otherwise rewords CLI11's own text. That rewording matches
 * English phrases, so a text it does not recognise is shown as it came, after a Spanish opening.
 */
#include "app/cli_language.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace dorka::app {

namespace {

// CLI11's words in the help, and ours.
constexpr std::pair<const char*, const char*> kLabels[] = {
    {"Usage", "Uso"},
    {"OPTIONS", "OPCIONES"},
    {"SUBCOMMAND", "SUBCOMANDO"},
    {"SUBCOMMANDS", "SUBCOMANDOS"},
    {"Positionals", "Argumentos"},
    {"REQUIRED", "(se exige)"},
    {"Env", "Variable"},
    {"Needs", "Necesita"},
    {"Excludes", "Excluye"},
};

// The value types CLI11 writes after an option (with its validators' descriptions).
constexpr std::pair<std::string_view, std::string_view> kTypeWords[] = {
    {"UINT", "ENTERO"}, {"INT", "ENTERO"},    {"FLOAT", "NUMERO"},
    {"TEXT", "TEXTO"},  {"BOOLEAN", "SI/NO"}, {" in ", " en "},
};

// Replaces words in the text CLI11 has already built, pair by pair in table order. UINT has to
// stand before INT in the table, or "UINT" would turn into "UENTERO".
class SpanishFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text = CLI::Formatter::make_option_opts(option);
    for (const auto& [english, spanish] : kTypeWords) {
      // The search resumes after the inserted word: "TEXTO" contains "TEXT", so searching again
      // from the same place would never end.
      for (std::size_t at = text.find(english); at != std::string::npos;
           at = text.find(english, at + spanish.size())) {
        text.replace(at, english.size(), spanish);
      }
    }
    return text;
  }
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An empty result means either that the prefix is absent or that nothing follows it; the callers
// treat both as no match.
std::string_view after(std::string_view text, std::string_view prefix) {
  return startsWith(text, prefix) ? text.substr(prefix.size()) : std::string_view{};
}

// Letters only, lower case: "--cut-off" and "--cutoff" are the same word.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Digits are kept as well, and leading dashes drop out. The cast matters because isalnum is
    // undefined for negative char values, which bytes outside ASCII may have.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// Levenshtein distance, the fewest insertions, deletions and substitutions, kept in a single row:
// "cutof" to "cutoff" is 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // At this point row[j] still belongs to the previous letter of a, row[j - 1] already to this
      // one, and diagonal holds the previous row's j - 1, saved before it was overwritten.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name nearest to what was typed, when it is near enough to be a slip.
std::string nearest(std::string_view typed, const std::vector<std::string>& known) {
  const std::string word = folded(typed);
  for (const std::string& name : known) {  // a beginning names the one it begins
    // Two characters at least, because an empty word begins every name and a single letter too
    // many of them. The first match in the list wins.
    if (word.size() >= 2 && folded(name).starts_with(word)) return name;
  }
  std::string best;
  // The limit is exclusive: words of up to 8 characters may differ by 2, one of 12 by 4. The
  // strict comparison below keeps the earlier of two equally near names.
  std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : known) {
    const std::size_t distance = editDistance(word, folded(name));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = name;
    }
  }
  return best;
}

// The subcommand the user chose, or the application itself.
const CLI::App* chosen(const CLI::App* app) {
  // Without a filter CLI11 returns just the subcommands that were parsed, so an empty list means
  // that none was recognised.
  const std::vector<CLI::App*> parsed = app->get_subcommands();
  return parsed.empty() ? app : parsed.front();
}

std::vector<std::string> optionNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app->get_options()) {
    // CLI11 stores names without their dashes; they are put back so that a suggestion can be typed
    // as shown.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

std::vector<std::string> subcommandNames(const CLI::App* app) {
  std::vector<std::string> names;
  // The filter that accepts everything brings in subcommands that were not chosen too; CLI11 keeps
  // option groups as nameless subcommands, which are skipped.
  for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
    if (!sub->get_name().empty()) names.push_back(sub->get_name());
  }
  return names;
}

std::string commandName(const CLI::App* app, const CLI::App* command) {
  return command == app ? app->get_name() : app->get_name() + " " + command->get_name();
}

// An argument nobody took: an option the chosen command does not have, a subcommand that
// does not exist, or a value too many. Empty when every argument was taken.
std::string unknownArgument(const CLI::App* app, const std::vector<std::string>& extras) {
  if (extras.empty()) return {};
  const CLI::App* command = chosen(app);
  for (const std::string& extra : extras) {
    if (!startsWith(extra, "-")) continue;
    // Cuts off an attached value, so "--cutof=5" is reported as "--cutof".
    const std::string typed = extra.substr(0, extra.find('='));
    std::string message =
        command == app ? fmt::format("la opcion '{}' no existe", typed)
                       : fmt::format("{} no tiene la opcion '{}'", command->get_name(), typed);
    if (std::string near = nearest(typed, optionNames(command)); !near.empty()) {
      message += fmt::format("; quiso decir {}?", near);
    }
    return message;
  }
  // Nothing left over looks like an option. With no subcommand recognised, the first word must
  // have been meant as one; otherwise the words are values too many.
  if (command == app) {
    const std::vector<std::string> names = subcommandNames(app);
    std::string message = fmt::format("el subcomando '{}' no existe", extras.front());
    if (std::string near = nearest(extras.front(), names); !near.empty()) {
      message += fmt::format("; quiso decir {}?", near);
    }
    return message + fmt::format(" (los subcomandos son: {})", fmt::join(names, ", "));
  }
  return fmt::format("sobra el argumento '{}'", fmt::join(extras, " "));
}

// CLI11's own failure in our words; the texts it builds are taken apart where they are known.
std::string translated(const CLI::App* app, const CLI::Error& error) {
  const std::string_view what = error.what();
  const std::string name = error.get_name();
  if (name == "RequiredError") {
    if (what == "A subcommand is required") {
      return fmt::format("falta el subcomando; elija uno de: {}",
                         fmt::join(subcommandNames(app), ", "));
    }
    constexpr std::string_view kRequired = " is required";
    if (what.ends_with(kRequired)) {
      const std::string_view missing = what.substr(0, what.size() - kRequired.size());
      // CLI11 uses the same phrase for options and positionals; the leading dash tells them apart.
      if (startsWith(missing, "-"))
        return fmt::format("falta la opcion {}, que es obligatoria", missing);
      return fmt::format("falta el argumento {}, que es obligatorio", missing);
    }
  }
  if (name == "ConversionError") {
    if (const std::string_view rest = after(what, "Could not convert: "); !rest.empty()) {
      const std::size_t equals = rest.find(" = ");
      if (equals != std::string_view::npos) {
        return fmt::format("{} '{}': no es un numero valido", rest.substr(0, equals),
                           rest.substr(equals + 3));
      }
    }
    if (what.ends_with(": too many inputs for a flag")) {
      return fmt::format("{} no lleva valor", what.substr(0, what.find(':')));
    }
  }
  if (name == "ValidationError") {
    // "--employees: Value 0 not in range 1 to 10000000" (CLI::Range); our checks speak Spanish.
    const std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) {
      const std::string_view option = what.substr(0, colon), rest = what.substr(colon + 2);
      if (const std::string_view range = after(rest, "Value "); !range.empty()) {
        // Of "0 not in range 1 to 10", notIn is 1 and to is 16. The lower bound starts after the
        // 14 characters of " not in range ", at 15, and is 16 - 1 - 14 = 1 character long; the
        // upper one follows the 4 of " to ".
        const std::size_t notIn = range.find(" not in range ");
        const std::size_t to = range.find(" to ");
        if (notIn != std::string_view::npos && to != std::string_view::npos) {
          return fmt::format("{} '{}': fuera del rango de {} a {}", option, range.substr(0, notIn),
                             range.substr(notIn + 14, to - notIn - 14), range.substr(to + 4));
        }
      }
      // Other validators' messages are passed on as they are, after the option's name.
      return fmt::format("{} {}", option, rest);
    }
  }
  if (name == "ArgumentMismatch") {
    if (const std::string_view rest = after(what, "Expected exactly 1 arguments to ");
        !rest.empty()) {
      return fmt::format("{} necesita un valor", rest.substr(0, rest.find(',')));
    }
    // "--output: At Most 1 required but received 2": the option given twice.
    constexpr std::string_view kAtMostOne = ": At Most 1 required but received ";
    if (const std::size_t at = what.find(kAtMostOne); at != std::string_view::npos) {
      return fmt::format("{} se dio {} veces: escriba la opcion una sola vez", what.substr(0, at),
                         what.substr(at + kAtMostOne.size()));
    }
    if (what.ends_with(" missing")) {  // "--output: 1 required TEXT missing"
      return fmt::format("falta el valor de {}", what.substr(0, what.find(':')));
    }
    return fmt::format("cantidad de valores incorrecta: {}", what);
  }
  for (const auto& [english, spanish] :
       {std::pair<std::string_view, const char*>{" requires ", "{} solo se usa con {}"},
        {" excludes ", "{} no se puede usar con {}"}}) {
    const std::size_t at = what.find(english);
    if ((name == "RequiresError" || name == "ExcludesError") && at != std::string_view::npos) {
      // The format is picked at run time, so fmt::runtime is needed to bypass the compile-time
      // check of format strings.
      return fmt::format(fmt::runtime(spanish), what.substr(0, at),
                         what.substr(at + english.size()));
    }
  }
  // Also reached by the known error kinds when their wording matches none of the patterns above.
  return fmt::format("error en la linea de comandos: {}", what);
}

}  // namespace

void speakSpanish(CLI::App& app, std::function<std::string()> version) {
  auto formatter = std::make_shared<SpanishFormatter>();
  for (const auto& [english, spanish] : kLabels) formatter->label(english, spanish);
  app.formatter(formatter);
  // Set before the help and version flags, which take their group from these defaults when they
  // are created.
  app.option_defaults()->group("Opciones");
  app.group("Subcomandos");
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
  app.set_help_all_flag("--help-all", "Muestra la ayuda de todos los subcomandos");
  // Handed over as a function, so the version text is built only when --version is given.
  app.set_version_flag("--version", std::move(version),
                       "Muestra la version de dorka (y las de SQLite, libpq y Qt) y termina");
  app.failure_message(failureMessage);
}

void finishSpanish(CLI::App& app) {
  // A subcommand copies its help flags before the option defaults: they join its options now.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    if (CLI::Option* help = sub->get_help_ptr()) help->group("Opciones");
    // Called without a name, this removes the --help-all flag copied from the application, which
    // keeps its own.
    sub->set_help_all_flag();
  }
}

std::string failureMessage(const CLI::App* app, const CLI::Error& error) {
  const CLI::App* command = chosen(app);
  // An argument nobody took explains the rest: a mistyped required option also leaves it
  // missing, so the typing is named first.
  std::string message = unknownArgument(app, app->remaining(true));
  // CLI11's own reason is used only when every argument was taken.
  if (message.empty()) message = translated(app, error);
  return fmt::format("{}: {}\nVea '{} --help'.\n", commandName(app, command), message,
                     commandName(app, command));
}

}  // namespace dorka::app
