#!/usr/bin/env python3
"""The manual page says what --help says: the same options and the same exit statuses.

  man_matches_help.py TOOL MANPAGE

Exit status 0 when both name the same long options and exit statuses, 1 (with the difference)
when they do not.
"""

import re
import subprocess
import sys


def from_help(tool):
    text = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text))
    statuses = set(re.findall(r"^  (\d+)  \S", text.split("Exit status:", 1)[1], re.M))
    return options, statuses


def from_man(path):
    text = open(path, encoding="utf-8").read().replace("\\-", "-")
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text))
    section = re.search(r"^\.SH EXIT STATUS\n(.*?)(?=^\.SH )", text, re.M | re.S).group(1)
    statuses = set(re.findall(r"^\.TP\n\.B (\d+)$", section, re.M))
    return options, statuses


def main(tool, man):
    help_options, help_statuses = from_help(tool)
    man_options, man_statuses = from_man(man)
    problems = []
    for what, in_help, in_man in (("options", help_options, man_options), ("exit statuses", help_statuses, man_statuses)):
        if in_help - in_man:
            problems.append(f"{what} in --help but not in the manual page: {sorted(in_help - in_man)}")
        if in_man - in_help:
            problems.append(f"{what} in the manual page but not in --help: {sorted(in_man - in_help)}")
    print(f"--help and the manual page: {len(help_options)} options, exit statuses {sorted(help_statuses, key=int)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
