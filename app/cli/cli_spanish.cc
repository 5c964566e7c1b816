// CLI11 builds its parse errors from fixed English sentences (CLI11 2.1):
// each is recognised here by its form and said again in Spanish, with the
// option names and values kept as the user typed them.  A sentence that no
// form matches is shown as it is, after a Spanish lead, rather than lost.
#include "app/cli/cli_spanish.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace srfsn::app {
namespace {

// The value kinds of an option (INT, TEXT, "INT in [1 - 999]") in Spanish.
std::string SpanishType(std::string type) {
  // A range check shows itself after the kind: "INT:INT in [1 - 999]".
  static const std::regex kRange(R"((?:\w+:)?(\w+) in \[(-?[0-9.]+) - (-?[0-9.]+)\])");
  type = std::regex_replace(type, kRange, "$1 de $2 a $3");
  static const std::pair<std::regex, const char*> kKinds[] = {
      {std::regex(R"(\bTEXT\b)"), "TEXTO"},    {std::regex(R"(\bUINT\b)"), "ENTERO"},
      {std::regex(R"(\bINT\b)"), "ENTERO"},    {std::regex(R"(\bFLOAT\b)"), "NÚMERO"},
      {std::regex(R"(\bBOOLEAN\b)"), "SÍ/NO"}, {std::regex(R"(\bENUM\b)"), "LISTA"},
  };
  for (const auto& [form, word] : kKinds) type = std::regex_replace(type, form, word);
  return type;
}

class SpanishFormatter : public CLI::Formatter {
 public:
  SpanishFormatter() {
    label("Usage", "Uso");
    label("OPTIONS", "OPCIONES");
    label("SUBCOMMAND", "SUBCOMANDO");
    label("SUBCOMMANDS", "SUBCOMANDOS");
    label("REQUIRED", "OBLIGATORIO");
    label("Positionals", "Argumentos");
    label("Env", "Variable de entorno");
    label("Needs", "Necesita");
    label("Excludes", "Excluye");
  }

  // The group headings are names given by CLI11 ("Options", "Subcommands").
  std::string make_group(std::string group, bool is_positional,
                         std::vector<const CLI::Option*> opts) const override {
    if (group == "Options") group = "Opciones";
    return CLI::Formatter::make_group(group, is_positional, opts);
  }

  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override {
    std::string text = CLI::Formatter::make_subcommands(app, mode);
    const std::string english = "\nSubcommands:\n";
    if (text.compare(0, english.size(), english) == 0)
      text.replace(0, english.size(), "\nSubcomandos:\n");
    return text;
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    return SpanishType(CLI::Formatter::make_option_opts(opt));
  }
};

std::string SubcommandList(const CLI::App& app) {
  std::string list;
  const auto subs = app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); });
  for (std::size_t i = 0; i < subs.size(); ++i) {
    if (i > 0) list += i + 1 == subs.size() ? " o " : ", ";
    list += subs[i]->get_name();
  }
  return list;
}

// "The following arguments were not expected: a b": each one named as an
// unknown option (it starts with "-") or an argument nobody asked for.
std::string Unexpected(const std::string& args) {
  std::vector<std::string> options, others;
  std::size_t at = 0;
  while (at < args.size()) {
    const std::size_t end = std::min(args.find(' ', at), args.size());
    const std::string word = args.substr(at, end - at);
    if (!word.empty()) (word[0] == '-' ? options : others).push_back(word);
    at = end + 1;
  }
  const auto join = [](const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  std::string text;
  if (!options.empty())
    text =
        (options.size() > 1 ? "opciones desconocidas: " : "opción desconocida: ") + join(options);
  if (!others.empty())
    text += (text.empty() ? "" : "; ") +
            std::string(others.size() > 1 ? "argumentos inesperados: " : "argumento inesperado: ") +
            join(others);
  return text;
}

}  // namespace

void SpanishHelp(CLI::App& app) {
  app.formatter(std::make_shared<SpanishFormatter>());
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
  app.failure_message(SpanishFailure);
}

std::string SpanishParseError(const CLI::App& app, const CLI::Error& error) {
  const std::string what = error.what();
  std::smatch m;
  static const std::regex kRequired(R"((\S+) is required)");
  static const std::regex kMissing(R"((\S+): (\d+) required (\S+) missing)");
  static const std::regex kAtMost(R"((\S+): At Most (\d+) required but received (\d+))");
  static const std::regex kAtLeast(R"((\S+): At least (\d+) required but received (\d+))");
  static const std::regex kOutOfRange(R"((\S+): Value (.*) not in range (\S+) to (\S+))");
  static const std::regex kConvert(R"(Could not convert: (\S+) = (.*))");
  static const std::regex kNotAllowed(R"(The value (.*) is not an allowed value for (\S+))");
  static const std::regex kExtras(R"(The following arguments? (?:was|were) not expected: (.*))");
  static const std::regex kRequires(R"((\S+) requires (\S+))");
  static const std::regex kExcludes(R"((\S+) excludes (\S+))");
  static const std::regex kFlagValue(R"((\S+): Should be true/false or a number)");
  // An option nobody knows is named as such, even when the parser stopped
  // first at what else the command line lacks (`srfsn run --foo`).
  if (!std::regex_match(what, kExtras)) {
    std::string unknown;
    for (const std::string& arg : app.remaining(true))
      if (arg.size() > 1 && arg[0] == '-') unknown += (unknown.empty() ? "" : " ") + arg;
    if (!unknown.empty()) return Unexpected(unknown);
  }
  if (what == "A subcommand" || what == "A subcommand is required" ||
      what.find("subcommands") != std::string::npos)
    return "falta el subcomando: " + SubcommandList(app);
  if (std::regex_match(what, m, kMissing))
    return "a la opción " + m[1].str() + " le falta su valor (" + SpanishType(m[3].str()) + ")";
  if (std::regex_match(what, m, kRequired)) return "falta la opción obligatoria " + m[1].str();
  if (std::regex_match(what, m, kAtMost))
    return "la opción " + m[1].str() + " admite un solo valor (llegaron " + m[3].str() + ")";
  if (std::regex_match(what, m, kAtLeast))
    return "la opción " + m[1].str() + " necesita al menos " + m[2].str() + " valores (llegaron " +
           m[3].str() + ")";
  if (std::regex_match(what, m, kOutOfRange))
    return "el valor " + m[2].str() + " de " + m[1].str() + " está fuera del rango " + m[3].str() +
           " a " + m[4].str();
  if (std::regex_match(what, m, kConvert))
    return "el valor " + m[2].str() + " de " + m[1].str() + " no es válido";
  if (std::regex_match(what, m, kNotAllowed))
    return "el valor " + m[1].str() + " no se admite en " + m[2].str();
  if (std::regex_match(what, m, kExtras)) return Unexpected(m[1].str());
  if (std::regex_match(what, m, kFlagValue))
    return "la opción " + m[1].str() + " no lleva valor (o lleva sí/no o un número)";
  if (std::regex_match(what, m, kRequires))
    return "la opción " + m[1].str() + " necesita " + m[2].str();
  if (std::regex_match(what, m, kExcludes))
    return "las opciones " + m[1].str() + " y " + m[2].str() + " no van juntas";
  return "error en la línea de comandos: " + what;
}

std::string SpanishFailure(const CLI::App* app, const CLI::Error& error) {
  return "srfsn: " + SpanishParseError(*app, error) + "\nUse --help para ver las opciones.\n";
}

}  // namespace srfsn::app
