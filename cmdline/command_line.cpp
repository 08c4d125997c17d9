/*
 * Parses arguments against a caller's table of options, and formats the same kind of rows for
 * --help and a manual page. Scan normalises the words, lets CLI11 match them, then walks the
 * matches in command-line order to return row indexes with values, followed by the plain words.
 * The roff helpers build on each other: ManOption uses ManSentence, which uses Roff. WriteManPage
 * wraps a caller's fill function in file handling.
 */
#include "cmdline/command_line.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <CLI/CLI.hpp>

namespace CommandLine {

namespace {

// Splits at commas without trimming blanks: "--help,-h" gives two names. The list is never empty,
// since "" yields one empty name, and LongName relies on that when it takes the front.
std::vector<std::string> NamesOf(const std::string& names) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start <= names.size()) {
    const size_t comma = names.find(',', start);
    list.push_back(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

// The row an option name belongs to, or -1.
int Find(const std::vector<SSpec>& options, const std::string& name) {
  for (size_t i = 0; i < options.size(); ++i) {
    for (const std::string& candidate : NamesOf(options[i].names)) {
      if (candidate == name) return static_cast<int>(i);
    }
  }
  return -1;
}

SScan Refuse(std::string error) {
  SScan scan;
  scan.error = std::move(error);
  return scan;
}

}  // namespace

// Takes the first name as it stands, so a table row has to list its long name first.
std::string LongName(const std::string& names) { return NamesOf(names).front(); }

// Keeps at least two blanks between the columns. With column 10, a left part of 8 characters is
// padded to 10, while one of 9 puts the text on the next line. Later lines of text are indented to
// the same column.
std::string HelpRow(const std::string& left, const std::string& text, size_t column) {
  std::string row = left;
  if (row.size() + 2 > column)
    row += "\n" + std::string(column, ' ');
  else
    row.resize(column, ' ');
  for (char c : text) {
    row += c;
    if (c == '\n') row += std::string(column, ' ');
  }
  return row + "\n";
}

SScan Scan(const std::vector<SSpec>& options, const std::vector<std::string>& args) {
  // "--name=value" becomes "--name" "value": an empty value then reaches its option's check
  // (CLI11 would take the next argument in its place), and a switch can be told it takes none.
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    // Only names in the table are split. An unknown "--foo=1" stays whole and is refused further
    // down as "--foo".
    const int row = arg.rfind("--", 0) == 0 && eq != std::string::npos ? Find(options, arg.substr(0, eq)) : -1;
    if (row < 0) {
      words.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, eq);
    if (options[static_cast<size_t>(row)].valueName == nullptr) return Refuse(name + " takes no value");
    words.push_back(name);
    words.push_back(arg.substr(eq + 1));
  }

  CLI::App app;
  app.set_help_flag();  // --help is a row of the caller's table like any other
  // Unmatched arguments then end up in remaining() instead of throwing, so commands and unknown
  // options can be told apart below.
  app.allow_extras();
  std::map<const CLI::Option*, size_t> rows;
  for (size_t i = 0; i < options.size(); ++i) {
    CLI::Option* option =
        options[i].valueName == nullptr ? app.add_flag(options[i].names) : app.add_option(options[i].names);
    // Keeps the value of each repetition; the lookup by occurrence below needs them all.
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    rows[option] = i;
  }

  // CLI11's vector overload consumes arguments from the back, so they are handed over in reverse.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Only the last argument can run out of values.
    const int row = Find(options, words.back());
    if (row < 0) return Refuse(words.back() + " needs a value");
    return Refuse(LongName(options[static_cast<size_t>(row)].names) + " needs a value (" +
                  options[static_cast<size_t>(row)].valueName + ")");
  } catch (const CLI::ParseError& error) {
    return Refuse(error.what());
  }

  SScan scan;
  std::map<const CLI::Option*, size_t> taken;
  for (const CLI::Option* option : app.parse_order()) {
    const size_t row = rows.at(option);
    // parse_order names an option once per occurrence, so this count picks the matching value. In
    // "--in A --yes --in B" the first --in takes result 0, A, and the second takes result 1, B.
    const size_t nth = taken[option]++;
    SGiven given{row, options[row].valueName == nullptr ? std::string() : option->results().at(nth)};
    // "--in --out Y" forgot the input's name; it does not name a port "--out".
    if (given.value.rfind("--", 0) == 0)
      return Refuse(LongName(options[row].names) + " needs a value, not the option " + given.value);
    scan.given.push_back(std::move(given));
  }
  for (const std::string& extra : app.remaining()) {
    // A lone "-" passes as a plain word.
    if (extra.size() > 1 && extra[0] == '-') return Refuse("unknown option " + extra.substr(0, extra.find('=')));
    scan.words.push_back(extra);
  }
  // Set only here; each earlier return goes through Refuse, which fills in just the error.
  scan.ok = true;
  return scan;
}

// Hyphens are escaped to print as plain minus signs, and newlines become blanks to keep the text
// on one input line. That leaves only the first character able to start a roff request, which the
// zero-width "\&" prevents.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '-')
      out += "\\-";
    else if (c == '\\')
      out += "\\e";
    else
      out += c == '\n' ? ' ' : c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string ManSentence(const std::string& text) {
  std::string out = Roff(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  if (!out.empty() && out.back() != '.') out += '.';
  return out;
}

// The two-font macros join their arguments without blanks, so blanks are quoted into them.
// "--help,-h" without a value becomes .BR \-\-help ", " \-h, with the names bold and the comma
// roman.
std::string ManOption(const std::string& names, const char* valueName, const std::string& help) {
  std::vector<std::string> roffNames;
  for (const std::string& name : NamesOf(names)) roffNames.push_back(Roff(name));
  std::string heading = valueName != nullptr   ? ".BI " + roffNames[0] + " \" " + Roff(valueName) + "\""
                        : roffNames.size() > 1 ? ".BR " + roffNames[0]
                                               : ".B " + roffNames[0];
  for (size_t i = 1; i < roffNames.size(); ++i) heading += " \", \" " + roffNames[i];
  return ".TP\n" + heading + "\n" + ManSentence(help) + "\n";
}

void ReplaceMark(std::string& page, const std::string& mark, const std::string& by) {
  const size_t at = page.find(mark);
  // Replaces the first occurrence only. A newline right after the mark goes with it, because the
  // inserted text brings its own: "@OPTIONS@" at a line's end removes 10 characters, not 9.
  if (at != std::string::npos) page.replace(at, mark.size() + (page.compare(at + mark.size(), 1, "\n") == 0), by);
}

int WriteManPage(int argc, char** argv, const std::function<std::string(const std::string&)>& fill) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argc > 0 ? argv[0] : "man-page");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream page;
  page << in.rdbuf();
  std::ofstream out(argv[2], std::ios::binary);
  out << fill(page.str());
  // Closing before the test flushes the buffer, so that a late write error shows in the stream's
  // state.
  out.close();
  if (!in || !out) {
    std::fprintf(stderr, "%s: cannot read %s or write %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace CommandLine
