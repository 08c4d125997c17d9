#!/usr/bin/env python3
"""The manual page says what --help says: the same commands, options and exit statuses.

  man_matches_help.py TOOL MANPAGE

Exit status 0 when both name the same commands, long and short options and exit statuses, 1 (with the difference)
when they do not.
"""

import re
import subprocess
import sys


def from_help(tool):
    text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text))
    listed = text.split("Options:", 1)[1].split("Exit status:", 1)[0]
    options |= set(re.findall(r"(?<![\w-])(-[a-z])\b", listed))
    commands = set(re.findall(r"^  ([a-z]+)  ", text.split("Commands:", 1)[1].split("Options:", 1)[0], re.M))
    statuses = set(re.findall(r"^  (\d+)  \S", text.split("Exit status:", 1)[1], re.M))
    return options, commands, statuses


def from_man(path):
    text = open(path, encoding="utf-8").read().replace("\\-", "-")
    def section(title):
        return re.search(r"^\.SH " + title + r"\n(.*?)(?=^\.SH )", text, re.M | re.S).group(1)

    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text))
    options |= set(re.findall(r"(?<![\w-])(-[a-z])\b", section("OPTIONS")))
    commands = set(re.findall(r"^\.TP\n\.B ([a-z]+)$", section("COMMANDS"), re.M))
    statuses = set(re.findall(r"^\.TP\n\.B (\d+)$", section("EXIT STATUS"), re.M))
    return options, commands, statuses


def main(tool, man):
    help_options, help_commands, help_statuses = from_help(tool)
    man_options, man_commands, man_statuses = from_man(man)
    problems = []
    for what, in_help, in_man in (
        ("options", help_options, man_options),
        ("commands", help_commands, man_commands),
        ("exit statuses", help_statuses, man_statuses),
    ):
        if in_help - in_man:
            problems.append(f"{what} in --help but not in the manual page: {sorted(in_help - in_man)}")
        if in_man - in_help:
            problems.append(f"{what} in the manual page but not in --help: {sorted(in_man - in_help)}")
    print(f"--help and the manual page: {len(help_options)} options, commands {sorted(help_commands)}, exit statuses {sorted(help_statuses, key=int)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
