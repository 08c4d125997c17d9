#!/usr/bin/env python3
"""What a terminal shows for a program's output: the lines on its screen (with all scrolled-off
lines kept) and the line the cursor was on at each carriage return, where a program redraws a
progress line.

Only what Wine's console writes to a pseudo-terminal is understood: printable text, carriage
return, line feed, erase to the end of the line (ESC [ K), cursor forward (ESC [ n C) and cursor
hide and show (ESC [ ? 25 l / h). A lone ESC that is followed by another ESC is dropped, as a
terminal drops an escape that the next one interrupts (Wine's console passes an ESC that a
program printed on as a character of its own). Anything else raises UnknownSequence: a check
that silently skipped it would judge a screen nobody sees.

  terminal_screen.py check    runs the table of captured byte strings below
"""

import re
import sys

CSI_RE = re.compile(r"\x1b\[([0-9;?]*)([\x20-\x2f]*[\x40-\x7e])")


class UnknownSequence(ValueError):
    pass


class TerminalScreen:
    def __init__(self, columns):
        self.columns = columns
        self.rows = [[]]
        self.row = 0
        self.column = 0
        self.frames = []  # the cursor's line at each carriage return

    def feed(self, data):
        raw = data.decode("utf-8", errors="replace")
        i = 0
        while i < len(raw):
            ch = raw[i]
            if ch == "\x1b":
                i = self._escape(raw, i)
                continue
            if ch == "\r":
                self.frames.append(self.line(self.row))
                self.column = 0
            elif ch == "\n":
                self.row += 1
                while len(self.rows) <= self.row:
                    self.rows.append([])
            elif ch < " " or ch == "\x7f":
                raise UnknownSequence(f"control character {ord(ch):#04x} at offset {i}")
            else:
                self._put(ch)
            i += 1
        return self

    def _escape(self, raw, i):
        if raw.startswith("\x1b\x1b", i):
            return i + 1
        m = CSI_RE.match(raw, i)
        if m is None:
            raise UnknownSequence(f"escape sequence {raw[i:i + 8]!r} at offset {i}")
        params, final = m.group(1), m.group(2)
        if final in "lh" and params == "?25":
            pass  # the cursor hidden or shown: nothing on the screen changes
        elif final == "K" and params in ("", "0"):
            del self.rows[self.row][self.column:]
        elif final == "C" and (params.isdigit() or params == ""):
            self.column = min(self.column + int(params or "1"), self.columns - 1)
        else:
            raise UnknownSequence(f"escape sequence {m.group(0)!r} at offset {i}")
        return m.end()

    def _put(self, ch):
        if self.column >= self.columns:
            # Wine's console wraps by itself (CR, cursor to the last column, CR LF): text past
            # the right edge would be a terminal's automatic wrap, which it never relies on.
            raise UnknownSequence(f"text past column {self.columns}: {ch!r} on line {self.row}")
        cells = self.rows[self.row]
        cells.extend(" " * (self.column - len(cells)))
        if self.column < len(cells):
            cells[self.column] = ch
        else:
            cells.append(ch)
        self.column += 1

    def line(self, row):
        return "".join(self.rows[row]).rstrip()

    def lines(self):
        return [self.line(row) for row in range(len(self.rows))]


# Byte strings from a capture of trelm-os-update-cli.exe under Wine 8.0 on a 100-column
# pseudo-terminal, and the screen lines a terminal shows for them.
CASES = [
    ("a status line", b"\x1b[?25lO\x1b[?25h\x1b[?25lK\x1b[?25h\x1b[?25l.\x1b[?25h\r\r\n", ["OK.", ""]),
    ("a blank as erase and move on", b"Your\x1b[K\x1b[1Ccurrent\x1b[K\x1b[1COS\r\r\n", ["Your current OS", ""]),
    ("a redraw over a longer line", b"[##--]  40%\rSending\x1b[K\x1b[1C[###-]", ["Sending [###-]"]),
    ("a program's own ESC, interrupted by the next", b"\x1b[?25l\x1b\x1b[?25h\x1b[?25l[\x1b[?25h"
     b"\x1b[?25lK\x1b[?25hFreeing", ["[KFreeing"]),
    ("the console's own wrap at the last column", b"x" * 98 + b"le\r\x1b[99C\x1b[?25h\x1b[?25l\r\r\nft",
     ["x" * 98 + "le", "ft"]),
]
FRAME_CASES = [
    ("a frame at each carriage return", b"[#---] 25%\r[##--] 50%\r\x1b[Kdone\r\n", ["[#---] 25%", "[##--] 50%", "done"]),
]
REFUSED = [
    ("cursor position", b"\x1b[1;1H"),
    ("erase the whole screen", b"\x1b[2J"),
    ("a bell", b"\x07"),
    ("an escape that is no sequence", b"\x1b(B"),
    ("automatic wrap", b"x" * 101),
]


def check():
    failed = 0
    for name, data, want in CASES:
        got = TerminalScreen(100).feed(data).lines()
        if got != want:
            print(f"FAIL {name}: {got!r}, expected {want!r}")
            failed += 1
    for name, data, want in FRAME_CASES:
        got = TerminalScreen(100).feed(data).frames
        if got != want:
            print(f"FAIL {name}: frames {got!r}, expected {want!r}")
            failed += 1
    for name, data in REFUSED:
        try:
            TerminalScreen(100).feed(data)
            print(f"FAIL {name}: {data!r} was taken without complaint")
            failed += 1
        except UnknownSequence:
            pass
    total = len(CASES) + len(FRAME_CASES) + len(REFUSED)
    print(f"{total - failed} of {total} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["check"]:
        sys.exit(check())
    print(__doc__, file=sys.stderr)
    sys.exit(2)
