#pragma once
// A command line declared once, as a table of options, and read with CLI11: the terminal tool
// and the simulator both describe their options here, and their parsing and their --help text
// come from that one table. Adding an option is one row.
//
// Conventions shared by both front ends:
//   --name VALUE or --name=VALUE; a switch takes no value;
//   a value that begins with "--" is refused (it is the next option: the value was forgotten);
//   the options' setters run in the order the options were given; the last of a repeated one
//   wins unless its setter collects.
// Words that are not options come back to the caller, in order.
//
// The same table gives the OPTIONS section of the front end's manual page, written at build
// time from a roff template (WriteManPage).

#include <functional>
#include <string>
#include <vector>

namespace CommandLine {

// What the scanner needs of an option: its names and whether it takes a value.
struct SSpec {
  std::string names;      // "--yes,-y": the long name first
  const char* valueName;  // "NAME"; nullptr for a switch
};

// One option given on the line: the index of its row and its value ("" for a switch).
struct SGiven {
  size_t option = 0;
  std::string value;
};

struct SScan {
  bool ok = false;
  std::string error;  // one line, for the user
  std::vector<SGiven> given;
  std::vector<std::string> words;
};

// args: the arguments after the program's name.
SScan Scan(const std::vector<SSpec>& options, const std::vector<std::string>& args);

// The long name of a names list: "--yes,-y" gives "--yes".
std::string LongName(const std::string& names);

// Rows of the help text: "  --in NAME   text", the text starting at column `column` (a left
// side that reaches it gets the text on the next line); a text's own line breaks are indented.
std::string HelpRow(const std::string& left, const std::string& text, size_t column);

// An option of a front end whose settings are a Config. set returns false with a text for the
// user when the value is refused; a null set marks an option that the caller looks for itself.
template <typename Config>
struct SOption {
  using Setter = std::function<bool(const std::string& value, Config& config, std::string& error)>;
  const char* group;  // starts a group in the help when not null
  const char* names;
  const char* valueName;
  const char* help;
  Setter set;
};

// Setters for the common rows, so that such a row is one line.
template <typename Config>
typename SOption<Config>::Setter Switch(bool Config::*field) {
  return [field](const std::string&, Config& config, std::string&) {
    config.*field = true;
    return true;
  };
}

template <typename Config>
typename SOption<Config>::Setter Text(std::string Config::*field) {
  return [field](const std::string& value, Config& config, std::string&) {
    config.*field = value;
    return true;
  };
}

template <typename Config>
std::vector<SSpec> Specs(const std::vector<SOption<Config>>& options) {
  std::vector<SSpec> specs;
  for (const SOption<Config>& o : options) specs.push_back({o.names, o.valueName});
  return specs;
}

// Scans args and runs the setters in the order given. `asked` gets the rows with a null set
// that were given (help, say).
template <typename Config>
SScan Parse(const std::vector<SOption<Config>>& options, const std::vector<std::string>& args, Config& config,
            std::vector<size_t>* asked = nullptr) {
  SScan scan = Scan(Specs(options), args);
  if (!scan.ok) return scan;
  for (const SGiven& given : scan.given) {
    const SOption<Config>& option = options[given.option];
    if (!option.set) {
      if (asked != nullptr) asked->push_back(given.option);
      continue;
    }
    if (!option.set(given.value, config, scan.error)) {
      scan.ok = false;
      return scan;
    }
  }
  return scan;
}

// The help rows of a table: each group's title, then its options.
template <typename Config>
std::string OptionsHelp(const std::vector<SOption<Config>>& options, size_t column) {
  std::string text;
  for (const SOption<Config>& o : options) {
    if (o.group != nullptr) text += std::string(text.empty() ? "" : "\n") + o.group + ":\n";
    std::string left;
    std::string names = o.names;
    for (size_t start = 0; start < names.size();) {
      const size_t comma = names.find(',', start);
      const std::string name = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      left += (left.empty() ? "" : ", ") + name;
      if (left == name && o.valueName != nullptr) left += std::string(" ") + o.valueName;
      start = comma == std::string::npos ? names.size() : comma + 1;
    }
    text += HelpRow("  " + left, o.help, column);
  }
  return text;
}

// ---- Manual pages -----------------------------------------------------------------------------

// Text as roff reads it: a minus sign is a minus, not a hyphen; line breaks are roff's to make;
// no line starts with a control character.
std::string Roff(const std::string& text);

// A help text as a sentence of a manual page: capitalised, with its full stop.
std::string ManSentence(const std::string& text);

// One option as an entry of a manual page's OPTIONS section: its names in bold, the value's
// name in italics, the help as a sentence.
std::string ManOption(const std::string& names, const char* valueName, const std::string& help);

// Replaces `mark` in a page template, with the line break that ends it.
void ReplaceMark(std::string& page, const std::string& mark, const std::string& by);

// The OPTIONS section of a table; with groups, each group's title is a subsection.
template <typename Config>
std::string OptionsManPage(const std::vector<SOption<Config>>& options, bool groups) {
  std::string text;
  for (const SOption<Config>& o : options) {
    if (groups && o.group != nullptr) text += ".SS \"" + Roff(o.group) + "\"\n";
    text += ManOption(o.names, o.valueName, o.help);
  }
  return text;
}

// The main function of a program that writes a manual page at build time:
//   PROGRAM TEMPLATE OUTPUT
// reads TEMPLATE, writes fill(TEMPLATE) to OUTPUT; 0, or 1 (2 for a wrong call) with the reason.
int WriteManPage(int argc, char** argv, const std::function<std::string(const std::string&)>& fill);

}  // namespace CommandLine
