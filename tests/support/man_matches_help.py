#!/usr/bin/env python3
"""A manual page says what --help says: the same long and short options and, where --help has
them, the same commands and exit statuses.

  man_matches_help.py MANPAGE COMMAND...

COMMAND... --help prints the help (COMMAND may start with a wrapper such as xvfb-run). Exit
status 0 when both name the same, 1 (with the difference) when they do not.
"""

import re
import subprocess
import sys

LONG = r"(?<![\w-])(--[a-z][a-z-]*)"
SHORT = r"(?<![\w-])(-[a-z])\b"


def between(text, start, end=None):
    """The text after `start` up to `end` (or to its end); None without `start`."""
    if start not in text:
        return None
    rest = text.split(start, 1)[1]
    return rest.split(end, 1)[0] if end else rest


def from_help(command):
    run = subprocess.run([*command, "--help"], capture_output=True, text=True, check=True)
    # The toolkit's --help of the window goes to standard error.
    text = run.stdout + run.stderr
    options = set(re.findall(LONG, text))
    listed = between(text, "Options:", "Exit status:")
    options |= set(re.findall(SHORT, text if listed is None else listed))
    commands = set(re.findall(r"^  ([a-z]+)  ", between(text, "Commands:", "Options:") or "", re.M))
    statuses = set(re.findall(r"^  (\d+)  \S", between(text, "Exit status:") or "", re.M))
    return options, commands, statuses


def from_man(path):
    text = open(path, encoding="utf-8").read().replace("\\-", "-")

    def section(title):
        found = re.search(r"^\.SH " + title + r"\n(.*?)(?=^\.SH |\Z)", text, re.M | re.S)
        return found.group(1) if found else ""

    options = set(re.findall(LONG, text))
    options |= set(re.findall(SHORT, section("OPTIONS")))
    commands = set(re.findall(r"^\.TP\n\.B ([a-z]+)$", section("COMMANDS"), re.M))
    statuses = set(re.findall(r"^\.TP\n\.B (\d+)$", section("EXIT STATUS"), re.M))
    return options, commands, statuses


def main(man, *command):
    help_options, help_commands, help_statuses = from_help(command)
    man_options, man_commands, man_statuses = from_man(man)
    if not help_options:
        print("--help names no option: not a help text")
        return 1
    problems = []
    compared = [("options", help_options, man_options)]
    # A help without a table of commands or statuses leaves the page free to describe them.
    if help_commands:
        compared.append(("commands", help_commands, man_commands))
    if help_statuses:
        compared.append(("exit statuses", help_statuses, man_statuses))
    for what, in_help, in_man in compared:
        if in_help - in_man:
            problems.append(f"{what} in --help but not in the manual page: {sorted(in_help - in_man)}")
        if in_man - in_help:
            problems.append(f"{what} in the manual page but not in --help: {sorted(in_man - in_help)}")
    print(f"--help and the manual page: options {sorted(help_options)}, commands {sorted(help_commands)}, "
          f"exit statuses {sorted(help_statuses, key=int)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
