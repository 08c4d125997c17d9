#!/usr/bin/env python3
"""End-to-end runs of trelm-os-update against trelm-drum-sim, the way a user meets them.

The real tool runs under its own X server (Xvfb) with --verbose and a fresh settings folder;
the virtual instrument runs as its own process on JACK MIDI ports of a dummy JACK server. The
driver types into the windows through the X server with xdotool, as a user would: it picks the
instrument's ports in the "MIDI Interfaces" dialog, presses "Update", and at the end "Done" or
closes the window. Each row is judged from the tool's log (every status text, one line each),
the window titles and the instrument's log and summary (requests, flash contents, checksums).

  e2e.py servers-start --state DIR      start jackd and Xvfb for the rows (CTest fixture setup)
  e2e.py servers-stop --state DIR       stop them (fixture cleanup)
  e2e.py rows                           the rows, one name a line (CMake makes a test of each)
  e2e.py table                          the rows as a Markdown table (docs/failure-matrix.md)
  e2e.py run ROW --state DIR --tool T --sim S --image I --lister L [--work DIR]
  e2e.py drive --display D --lister L --tool-log F [--tool-pid P]   (scripts/run-demo, no display)
  e2e.py check-installed --tool /usr/bin/trelm-os-update             (scripts/e2e-package-check)

Standard library only. Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

TOOL_TITLE = "Trelm Drum OS Update"
DIALOG_TITLE = "MIDI Interfaces"
QUESTION_TITLE = "Trelm Update Tool"
SIM_PORT_NAME = "Trelm Drum"
VENDOR = "Morvek"
SUCCESS_TEXT = "Update completed successfully."
TIMEOUT_TEXT = "ERROR: Timeout: No reply from synth"


def disconnected_text(interface):
    """The status text of an interface that went away after the reboot request."""
    return (f"ERROR: The MIDI interface '{interface}' was disconnected during the update. Reconnect it and run the "
            f"update again; the Trelm Drum stays in its update mode until then.")


DISCONNECTED_TEXT = disconnected_text(SIM_PORT_NAME)

# The tool's request timeout in the rows, in milliseconds. The tool takes it from this
# variable, which only tests set; without it every request waits the full 20000 ms.
TEST_TIMEOUT_ENV = "TRELM_TEST_TIMEOUT_MS"
ROW_TIMEOUT_MS = 2000

# The instrument's erase time per block in the rows, in milliseconds: its realistic 250 ms would
# add 1.75 s to every row that erases. The "update" row keeps the realistic time.
ROW_ERASE_TIME_MS = 5

# One name for every run (see scripts/jackd-start); a developer's own runs beside CI's may name another.
JACK_SERVER = os.environ.get("TRELM_E2E_JACK_SERVER", "trelm-e2e")
JACK_PERIOD = 128  # 2.7 ms: short periods keep a round trip through JACK to a few milliseconds
JACK_TURN_WAIT_S = 900  # another checkout's rows may hold the server this long
SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"

# --verbose: every status text on a line of the component that shows it; the same components
# also trace state changes, the port choice, the button and the OS text, which are not status texts.
STATUS_RE = re.compile(r"\b(?:CUpdateEngine|CITProtocol|CImageTransferFrame): "
                       r"(?!state -?\d+ -> -?\d+$|ports: |button: |OS text: )(.*)$")
# One line per request the instrument answers: "[ 1.234] it CReqXfrData ... -> CAckXfrData ...".
ANSWERED_RE = re.compile(r"^\[\s*[\d.]+\] (?:ctrl|it|ui) \S+.* -> ")
LOST_REPLY_RE = re.compile(r"\[(?:fault|display silent): (?:reply withheld|checksum spoiled|manufacturer byte spoiled)")


def guarded(command):
    """Runs a driver's command: its exit status, or 2 where the set-up fails."""
    try:
        return command()
    except SetupError as error:
        log(f"set-up error: {error}")
        return 2


def log(text=""):
    print(text, flush=True)


def rows_passed(total, failed, where=""):
    """The last line of a run of several rows: how many passed (where), and which failed; the
    run's exit status."""
    log(f"{total - len(failed)} of {total} rows passed{where}" + (f"; failed: {', '.join(failed)}" if failed else ""))
    return 1 if failed else 0


class SetupError(Exception):
    """The run could not be set up (a server, a binary or a window is missing)."""


# --------------------------------------------------------------------------------------------
# The carried image: what the window must show


def image_os_version(path):
    """(version, build) of the OS section (type 0) of an image in the container format."""
    data = Path(path).read_bytes()[:80]
    for i in range(4):
        section_type, version, build, _address, _size = struct.unpack_from(">5I", data, i * 20)
        if section_type == 0:
            return version, build
    raise SetupError(f"{path} has no OS section")


def format_version(version, build):
    """The tool's form: v1.08, or v1.09, build 12 for an odd version."""
    suffix = f", build {build}" if version % 2 else ""
    return f"v{version / 100.0:.2f}{suffix}"


# --------------------------------------------------------------------------------------------
# Processes


class Process:
    """A child whose standard output and error go to one log file, read back while it runs."""

    def __init__(self, name, argv, env, log_path, stdin=subprocess.DEVNULL):
        self.name = name
        self.log_path = Path(log_path)
        self._log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([str(a) for a in argv], env=env, stdin=stdin, stdout=self._log,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    def lines(self):
        return self.log_path.read_text(errors="replace").splitlines()

    def alive(self):
        return self.proc.poll() is None

    def wait_for(self, pattern, timeout, start=0):
        return wait_for_line(self.log_path, pattern, timeout, start, self.alive)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, sig=signal.SIGTERM, timeout=5.0):
        """Ends the process (the signal, then SIGKILL after timeout); returns its exit status."""
        if self.alive():
            try:
                self.proc.send_signal(sig)
            except ProcessLookupError:
                pass
            if self.wait_exit(timeout) is None:
                self.proc.kill()
                self.proc.wait()
        self._log.close()
        return self.proc.returncode


def read_lines(path):
    try:
        return Path(path).read_text(errors="replace").splitlines()
    except FileNotFoundError:
        return []


def wait_for_line(path, pattern, timeout, start=0, alive=lambda: True):
    """The first match of pattern in a line of the file from line `start` on; None after the
    timeout, or once the writer has ended without writing it."""
    regex = re.compile(pattern)
    deadline = time.monotonic() + timeout
    while True:
        running = alive()
        for line in read_lines(path)[start:]:
            m = regex.search(line)
            if m:
                return m
        if not running or time.monotonic() >= deadline:
            return None
        time.sleep(0.05)


def statuses(path):
    return [m.group(1) for m in (STATUS_RE.search(line) for line in read_lines(path)) if m]


# --------------------------------------------------------------------------------------------
# The X server: windows by title, keys, close requests


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class Screen:
    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)

    def xdotool(self, *args, timeout=10.0, check=True):
        run = subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, capture_output=True,
                             text=True, timeout=timeout)
        if check and run.returncode != 0:
            raise SetupError(f"xdotool {' '.join(map(str, args))}: {run.stderr.strip() or run.returncode}")
        return run.stdout

    def windows(self, title):
        """Visible windows whose title is exactly `title`."""
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(title)}$", check=False)
        return [int(w) for w in out.split()]

    def find(self, title, timeout):
        deadline = time.monotonic() + timeout
        while True:
            found = self.windows(title)
            if found:
                return found[0]
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.1)

    def wait_gone(self, title, timeout):
        deadline = time.monotonic() + timeout
        while self.windows(title):
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.1)
        return True

    def title(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def focus(self, window):
        # No window manager runs: the driver hands the keyboard focus to the window itself.
        self.xdotool("windowfocus", "--sync", window, timeout=5, check=False)
        time.sleep(0.2)

    def keys(self, *keys):
        if keys:
            self.xdotool("key", "--clearmodifiers", "--delay", "50", *keys)
            time.sleep(0.2)

    def request_close(self, window):
        """What the close box does: a WM_DELETE_WINDOW message to the window."""
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise SetupError(f"cannot open display {self.display}")
        try:
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)


# --------------------------------------------------------------------------------------------
# Servers


def start_jackd(state_dir):
    """This purpose's dummy JACK server, for the run of this driver's caller (CTest); returns its
    pid once clients can connect. scripts/jackd-start waits for another run's turn to end, stops a
    server that an ended run left behind and clears a registry full of dead servers."""
    start = subprocess.run([SCRIPTS / "jackd-start", "--sync", "--period", str(JACK_PERIOD), "--owner", str(os.getppid()),
                            "--wait", str(JACK_TURN_WAIT_S), JACK_SERVER, state_dir], stdin=subprocess.DEVNULL)
    if start.returncode != 0:
        raise SetupError("jackd did not start (scripts/jackd-start says why, above)")
    return int((Path(state_dir) / "jackd.pid").read_text())


def stop_jackd(state_dir):
    """False when the server serves another run and stays."""
    stop = subprocess.run([SCRIPTS / "jackd-stop", "--owner", str(os.getppid()), JACK_SERVER, state_dir],
                          stdin=subprocess.DEVNULL)
    return stop.returncode != 3


def start_xvfb(log_path):
    """An X server on a free display number (Xvfb picks it); returns (pid, ":N")."""
    read_fd, write_fd = os.pipe()
    with open(log_path, "wb") as logf:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                                stdout=logf, stderr=subprocess.STDOUT, start_new_session=True)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_fd], [], [], 0.5)
        if ready:
            chunk = os.read(read_fd, 32)
            if not chunk:
                break
            number += chunk
    os.close(read_fd)
    if not number.strip().isdigit():
        stop_server(proc.pid, "Xvfb")
        raise SetupError(f"Xvfb did not start: {Path(log_path).read_text(errors='replace')[-800:]}")
    return proc.pid, f":{number.strip().decode()}"


def stop_server(pid, expected_name, timeout=5.0):
    """Ends a server this driver started, after checking that the pid still names it."""
    try:
        cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0]
    except OSError:
        return
    if expected_name.encode() not in cmdline:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if Path(f"/proc/{pid}/stat").read_text().split()[2] == "Z":
                return
        except (OSError, IndexError):
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def servers_start(state_dir, wine_midi=False):
    state_dir = Path(state_dir)
    state_dir.mkdir(parents=True, exist_ok=True)
    state = {"jack_server": JACK_SERVER, "jackd_pid": start_jackd(state_dir)}
    # This run's turn has come: an X server recorded here belongs to a run that has ended.
    stop_xvfb(state_dir)
    try:
        state["xvfb_pid"], state["display"] = start_xvfb(state_dir / "xvfb.log")
        if wine_midi:
            wine_midi_command("start", state["display"])
            state["wine_midi"] = True
    except Exception:
        stop_xvfb_pid(state.get("xvfb_pid"))
        stop_jackd(state_dir)
        raise
    (state_dir / "servers.json").write_text(json.dumps(state, indent=1) + "\n")
    return state


def stop_xvfb(state_dir):
    path = Path(state_dir) / "servers.json"
    if path.exists():
        state = json.loads(path.read_text())
        if "xvfb_pid" in state:
            stop_server(state["xvfb_pid"], "Xvfb")
        path.unlink()


def servers_stop(state_dir):
    path = Path(state_dir) / "servers.json"
    if path.exists() and json.loads(path.read_text()).get("wine_midi"):
        wine_midi_command("stop", None)
    # While another run holds the JACK server, the servers recorded here are that run's.
    if stop_jackd(state_dir):
        stop_xvfb(state_dir)


def stop_xvfb_pid(pid):
    if pid:
        stop_server(pid, "Xvfb")


def load_servers(state_dir):
    path = Path(state_dir) / "servers.json"
    if not path.exists():
        raise SetupError(f"{path} is missing: the servers fixture (test e2e_servers_start) has not run")
    state = json.loads(path.read_text())
    for key, name in (("jackd_pid", "jackd"), ("xvfb_pid", "Xvfb")):
        try:
            alive = name.encode() in Path(f"/proc/{state[key]}/cmdline").read_bytes()
        except OSError:
            alive = False
        if not alive:
            raise SetupError(f"the fixture's {name} (pid {state[key]}) is no longer running")
    return state


# A client that died without closing holds a --sync server's cycle for 5 s before the server
# drops it; a row's clients are all gone once it has waited that long.
CLEAN_WAIT_S = 8.0


def jack_ports(server):
    """The ports of the JACK server but its own driver's ("system:..."); None when it does not answer."""
    env = dict(os.environ, JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1")
    try:
        lsp = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True, timeout=15,
                             stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    if lsp.returncode != 0:
        return None
    return [p for p in lsp.stdout.splitlines() if p.strip() and not p.startswith("system:")]


def wait_clean(server, timeout=CLEAN_WAIT_S):
    """[] once the server holds no client's port; else what it still holds (None: no answer)."""
    deadline = time.monotonic() + timeout
    while True:
        left = jack_ports(server)
        if left == [] or time.monotonic() >= deadline:
            return left
        time.sleep(0.2)


def clean_start(state_dir):
    """Every row starts from servers it has checked: the fixture's JACK server and X server run,
    and no client of a row before holds a port. Otherwise (an instrument killed from outside, a
    server that stopped answering) this row gets fresh servers first, and says so: one fault fails
    one row. Returns the note for the row's log."""
    path = Path(state_dir) / "servers.json"
    if not path.exists():
        load_servers(state_dir)  # says that the fixture has not run
    try:
        servers = load_servers(state_dir)
        left = wait_clean(servers["jack_server"])
        if left == []:
            return None
        why = f"a row before left JACK ports behind: {left}" if left else "the JACK server does not answer"
    except SetupError as error:
        why = str(error)
    wine_midi = bool(json.loads(path.read_text()).get("wine_midi")) if path.exists() else False
    log(f"  restoring clean servers before this row: {why}")
    servers_stop(state_dir)
    servers_start(state_dir, wine_midi=wine_midi)
    left = wait_clean(JACK_SERVER)
    if left != []:
        raise SetupError(f"a fresh JACK server is not clean either: {left}")
    return f"started on fresh servers (JACK and X): {why}"


# --------------------------------------------------------------------------------------------
# The MIDI Interfaces dialog


def list_devices(lister, env):
    """The entries of the dialog's two lists after "<Disabled>", as the tool lists them (a
    Windows lister: as the Windows tool lists them under Wine)."""
    run = subprocess.run(program(lister) if str(lister).endswith(".exe") else [str(lister)], env=env,
                         capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
    lists = {"in": [], "out": []}
    for line in run.stdout.splitlines():
        side, _, name = line.partition("\t")
        lists.setdefault(side, []).append(name)
    return lists["in"], lists["out"]


def instrument_entries(entries, want=SIM_PORT_NAME):
    return [name for name in entries if name.casefold() == want.casefold()]


def wait_instrument_count(lister, env, count, timeout, want=SIM_PORT_NAME):
    """Waits until each list holds `count` entries named exactly like the instrument's port;
    returns the lists, or None when they never did."""
    deadline = time.monotonic() + timeout
    while True:
        ins, outs = list_devices(lister, env)
        if len(instrument_entries(ins, want)) == count and len(instrument_entries(outs, want)) == count:
            return ins, outs
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def device_lists(lister, env, want=SIM_PORT_NAME, timeout=10.0):
    """The dialog's two lists once the instrument's ports are among them, once each: with two
    ports of one name (a previous instrument's still going) the choice would be a guess."""
    lists = wait_instrument_count(lister, env, 1, timeout, want)
    if lists is None:
        ins, outs = list_devices(lister, env)
        raise SetupError(f"the instrument's ports '{want}' are not listed once each: in {ins}, out {outs}")
    return lists


def pick_entry(entries, want):
    """Index of the instrument's entry: the one named like its port, exactly or as a prefix."""
    for exact in (True, False):
        for i, name in enumerate(entries):
            if name.casefold() == want.casefold() if exact else name.casefold().startswith(want.casefold()):
                return i
    return None


def settings_path(config_home):
    return Path(config_home) / VENDOR / f"{TOOL_TITLE}.conf"


def write_settings(config_home, in_name, out_name):
    if Windows.on:
        write_wine_settings(in_name, out_name)
        return
    path = settings_path(config_home)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"[MIDI]\n[MIDI/In]\nName={in_name}\nBufferCnt=8\nBufferSize=2048\n"
                    f"[MIDI/Out]\nName={out_name}\n")


def read_settings(config_home):
    if Windows.on:
        return read_wine_settings()
    values, group = {}, ""
    path = settings_path(config_home)
    if path.exists():
        for line in path.read_text(errors="replace").splitlines():
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1]
            elif "=" in line:
                key, _, value = line.partition("=")
                values[f"/{group}/{key.strip()}"] = value.strip()
    return values


class ToolDriver:
    """What a user does with the tool's windows, judged from its --verbose log."""

    def __init__(self, screen, tool_log, alive=lambda: True):
        self.screen = screen
        self.tool_log = Path(tool_log)
        self.alive = alive
        self.problems = []

    def check(self, ok, text):
        if not ok:
            self.problems.append(text)
        return ok

    def wait_for(self, pattern, timeout, start=0):
        return wait_for_line(self.tool_log, pattern, timeout, start, self.alive)

    def line_count(self):
        return len(read_lines(self.tool_log))

    def main_window(self, timeout=20):
        main = self.screen.find(TOOL_TITLE, timeout)
        self.check(main is not None, f"no window titled '{TOOL_TITLE}' appeared")
        return main

    def choose_ports(self, in_index, out_index, how):
        """In the dialog, with the keyboard (the input list has the focus when it opens):
          "first-run"   OK alone must keep the dialog open (nothing chosen yet), then "select";
          "select"      Down, Home, then Down once per entry past "<Disabled>"; Tab to the
                        output list, the same, Tab to OK, Return. (A list without a selection
                        takes the first Down to select the entry under its cursor, so Down and
                        Home first make "<Disabled>" the selected entry whatever came before.)
          "remembered"  both entries are selected already: Tab, Tab, Return.
        Entry indexes count from the first device (0)."""
        dialog = self.screen.find(DIALOG_TITLE, 10)
        if not self.check(dialog is not None, f"the '{DIALOG_TITLE}' dialog did not appear"):
            return False
        self.screen.focus(dialog)
        if how == "first-run":
            self.screen.keys("Tab", "Tab", "Return")
            time.sleep(0.4)
            if not self.check(self.screen.windows(DIALOG_TITLE) != [],
                              "OK closed the dialog although no ports were chosen"):
                return False
            self.screen.keys("shift+Tab", "shift+Tab")  # back from OK to the input list
        if how in ("first-run", "select"):
            self.screen.keys("Down", "Home", *["Down"] * (in_index + 1), "Tab",
                             "Down", "Home", *["Down"] * (out_index + 1), "Tab")
            self.screen.keys("Return")
        else:
            self.screen.keys("Tab", "Tab", "Return")
        return self.check(self.screen.wait_gone(DIALOG_TITLE, 5), "the dialog did not close after OK")

    def press_update(self, main):
        if not self.check(self.wait_for(r"button: Update enabled$", 20) is not None,
                          "the Update button was never enabled"):
            return False
        before = self.line_count()
        self.screen.focus(main)
        self.screen.keys("space")  # the button took the keyboard focus when it was enabled
        return self.check(self.wait_for(r"button: Update pressed$", 5, start=before) is not None,
                          "the Update button could not be pressed") and \
            self.check(self.wait_for(r"CUpdateEngine: state 0 -> 7$", 5, start=before) is not None,
                       "pressing Update started nothing (no version query)")

    def update_from_version(self, main, sim, row, notes, version_timeout, block_timeout):
        """Once the instrument's version is shown, presses Update; a row that kills the instrument
        has it killed once the transfer has reached its data block. False when a step failed (the
        problems say which)."""
        if not self.check(self.wait_for(r": Your current OS is v1\.07, build 170\.$", version_timeout) is not None,
                          "the instrument's version was never shown ('Your current OS is v1.07, build 170.')"):
            return False
        if not self.press_update(main):
            return False
        if row.kill_after_blocks:
            if not self.check(wait_count(sim, r"\] it CReqXfrData ", row.kill_after_blocks, block_timeout),
                              f"the transfer never reached data block {row.kill_after_blocks}"):
                return False
            sim.stop(signal.SIGKILL)
            notes.append(f"instrument killed after {row.kill_after_blocks} data blocks")
        return True

    def press_done(self, main, exit_code):
        if not self.check(self.wait_for(r"button: Done$", 5) is not None, 'the button never read "Done"'):
            return
        self.screen.focus(main)
        self.screen.keys("space")  # the button took the keyboard focus when it turned into Done
        code = exit_code(10)
        self.check(code is not None, "pressing Done did not end the tool")
        self.check(code in (None, 0), f"the tool ended with exit status {code}")

    def close_without_question(self, main, exit_code):
        """The close box, after a failure: the tool must end at once, without asking."""
        t0 = time.monotonic()
        self.screen.request_close(main)
        code, took = None, None
        while time.monotonic() - t0 < 10:
            code = exit_code(0.1)
            if code is not None:
                took = time.monotonic() - t0
                break
            question = self.screen.windows(QUESTION_TITLE)
            if question:
                self.problems.append("closing the window asked 'Update is in progress. Are you sure you want "
                                     "to quit?': the engine still counts as busy after the failure")
                self.screen.focus(question[0])
                self.screen.keys("Return")
                code = exit_code(10)
                break
        if self.check(code is not None, "the window did not close (the tool does not respond)"):
            self.check(code == 0, f"the tool ended with exit status {code}")
        return took if took is not None else time.monotonic() - t0

    def settle(self, timeout, expected):
        """The status text the run comes to rest on: an error, success or the expected text,
        with nothing shown after it for a moment."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            seen = statuses(self.tool_log)
            current = seen[-1] if seen else None
            if current != last:
                last, since = current, time.monotonic()
            final = current is not None and (current == expected or current.startswith("ERROR")
                                             or current == SUCCESS_TEXT)
            if final and time.monotonic() - since > 0.5:
                return current
            if not self.alive():
                return current
            time.sleep(0.05)
        return last


# --------------------------------------------------------------------------------------------
# Rows


@dataclass
class Row:
    name: str
    what: str                      # what the user meets
    how: str                       # how the instrument is made to do it
    expect: str                    # the status text the run ends with
    sim_args: list = field(default_factory=list)
    success: bool = False          # the update is verified and "Done" ends the tool
    kill_after_blocks: int = 0     # the driver kills the instrument after this many data blocks
    first_run: bool = False        # True: no settings, the ports are chosen in the dialog
    on_the_way: list = field(default_factory=list)  # status texts shown before, in this order
    never: list = field(default_factory=list)       # status texts that must not appear
    quiet: bool = False            # the start-up check without --verbose (quiet_start)
    erase_time_ms: "int | None" = ROW_ERASE_TIME_MS  # None: the instrument's own (250 ms a block)
    sim_says: list = field(default_factory=list)    # patterns the instrument's log and summary must hold


SUCCESS_ROAD = ["Rebooting to update mode...", "Freeing space...", "Sending update...", "Restarting...",
                "Waiting for reboot to complete..."]

ROWS = [
    Row("quiet_start", "the tool started as from the desktop menu (no --verbose); Cancel in the dialog",
        "no instrument needed", "", quiet=True),
    Row("update", "a whole update, the ports chosen in the dialog on a first run",
        "a healthy instrument running OS v1.07, build 170, erasing a block in 250 ms", SUCCESS_TEXT, success=True,
        first_run=True, on_the_way=SUCCESS_ROAD, erase_time_ms=None),
    Row("update_from_update_mode", "the instrument already runs its update mode (an update was interrupted)",
        "`--start-mode update`", SUCCESS_TEXT, sim_args=["--start-mode", "update"], success=True,
        on_the_way=["Freeing space...", "Sending update...", "Restarting..."],
        never=["Rebooting to update mode..."]),
    Row("killed_mid_transfer", "the instrument's interface goes away in the middle of the transfer (its JACK "
        "client and ports, as a USB interface unplugged)",
        "the driver kills `trelm-drum-sim` after 200 data blocks", DISCONNECTED_TEXT, kill_after_blocks=200,
        on_the_way=["Sending update..."]),
    Row("no_return_from_reboot", "the instrument never comes back from the reboot into its update mode",
        "`--hang-after-reboot update`", TIMEOUT_TEXT, sim_args=["--hang-after-reboot", "update"],
        on_the_way=["Rebooting to update mode..."]),
    Row("stays_in_os", "the instrument stays in its OS after the reboot request",
        "`--ignore-reboot`", "ERROR: Synth is still not in update mode after reboot.",
        sim_args=["--ignore-reboot"], on_the_way=["Rebooting to update mode..."]),
    Row("erase_refused", "the instrument refuses to erase its flash",
        "`--nak erase:3` (the third erase request fails)", "ERROR: Erase failed (status 1).",
        sim_args=["--nak", "erase:3"], on_the_way=["Freeing space..."]),
    Row("transfer_begin_refused", "the instrument refuses the start of a section's transfer",
        "`--nak xfr-begin`", "ERROR: Unable to initiate data transfer.", sim_args=["--nak", "xfr-begin"],
        on_the_way=["Sending update..."]),
    Row("section_checksum_wrong", "the instrument finds a section's checksum wrong",
        "`--nak xfr-end:1:7`: the first section's end is answered with status 7, the instrument's "
        "answer when the bytes it received do not sum to the checksum",
        "ERROR: Ending the data transfer failed (status 7).", sim_args=["--nak", "xfr-end:1:7"],
        on_the_way=["Sending update..."]),
    Row("wrong_version_after_restart", "after the restart the instrument reports another version",
        "`--report-os 1.07:170`", "ERROR: Update seems to have failed. Device has version 107, build 170",
        sim_args=["--report-os", "1.07:170"], on_the_way=["Restarting...", "Waiting for reboot to complete..."]),
    Row("no_image_transfer_protocol", "the instrument does not offer the image transfer protocol",
        "`--no-it`", "ERROR: Instrument does not support IT-protocol.", sim_args=["--no-it"],
        on_the_way=["Rebooting to update mode..."]),
    Row("display_silent", "the instrument's display never answers: the update still completes",
        "`--display-silent`", SUCCESS_TEXT, sim_args=["--display-silent"], success=True,
        on_the_way=["Freeing space...", "Sending update...", "Restarting..."]),
    Row("display_refused", "the instrument keeps its display to itself: the update still completes, and the tool "
        "sends it no text or progress", "`--nak ui-begin`: the take-over of the display is refused", SUCCESS_TEXT,
        sim_args=["--nak", "ui-begin"], success=True, on_the_way=SUCCESS_ROAD,
        sim_says=[r"ui CReqBegin -> CAckBegin status 1", r"requests refused: 1;"]),
    Row("noise", "the instrument's port also carries clock, active sensing, notes and another maker's SysEx "
        "all along: the update still completes",
        "`--noise`", SUCCESS_TEXT, sim_args=["--noise"], success=True, on_the_way=SUCCESS_ROAD,
        sim_says=[r"noise: [1-9]\d* messages sent"]),
    Row("reply_checksum_corrupted", "a reply arrives with a corrupted checksum: dropped, then the timeout",
        "`--bad-checksum xfr-data:100`", TIMEOUT_TEXT, sim_args=["--bad-checksum", "xfr-data:100"],
        on_the_way=["Sending update..."]),
]
ROWS_BY_NAME = {row.name: row for row in ROWS}


def run_env(display, work, timeout_ms, jack_server=None):
    env = dict(os.environ)
    for key in ("DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "WAYLAND_DISPLAY"):
        env.pop(key, None)
    env.update({
        "DISPLAY": display,
        "XDG_CONFIG_HOME": str(work / "config"),
        "XDG_RUNTIME_DIR": str(work / "runtime"),
        "NO_AT_BRIDGE": "1",
        "GSETTINGS_BACKEND": "memory",
        "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
        "JACK_NO_START_SERVER": "1",
        "JACK_NO_AUDIO_RESERVATION": "1",
    })
    if timeout_ms:
        env[TEST_TIMEOUT_ENV] = str(timeout_ms)
    if jack_server:
        env["JACK_DEFAULT_SERVER"] = jack_server
    return env


def round_trips(sim_lines):
    return sum(1 for l in sim_lines if ANSWERED_RE.search(l) and not LOST_REPLY_RE.search(l))


def prepare_row(row, args):
    """Servers checked (a line for the row's notes when they had to be started fresh), an empty
    work folder of the row's own (settings and runtime inside) and the environment the row's
    programs run in."""
    fresh = clean_start(args.state)
    servers = load_servers(args.state)
    work = Path(args.work) / row.name
    if work.exists():
        shutil.rmtree(work)
    (work / "config").mkdir(parents=True)
    (work / "runtime").mkdir(mode=0o700)
    return fresh, servers, work, run_env(servers["display"], work, args.timeout_ms, servers["jack_server"])


def run_row(row, args):
    fresh, servers, work, env = prepare_row(row, args)
    version, build = image_os_version(args.image)
    screen = Screen(servers["display"])
    notes = [fresh] if fresh else []
    tool = sim = None
    chosen = None
    driver = ToolDriver(screen, work / "tool.log")
    started = time.monotonic()
    try:
        # A previous row's instrument must be gone from the server before this one appears.
        if wait_instrument_count(args.lister, env, 0, 15) is None:
            raise SetupError(f"a previous instrument's ports are still listed: {list_devices(args.lister, env)}")
        erase = [] if row.erase_time_ms is None else ["--erase-time", str(row.erase_time_ms)]
        sim = Process("trelm-drum-sim", [args.sim, "--api", "jack", "--port-name", SIM_PORT_NAME,
                                         "--os-version", "1.07", "--os-build", "170",
                                         "--expect-image", args.image, *erase, *row.sim_args], env, work / "sim.log")
        if sim.wait_for(r"ready on", 15) is None:
            raise SetupError(f"trelm-drum-sim did not get ready: {sim.lines()[-5:]}")
        ins, outs = device_lists(args.lister, env)
        if Windows.on:  # the dialog of the Windows tool lists what the Wine MIDI driver shows
            ins, outs = device_lists(Windows.lister, env)
        in_index, out_index = pick_entry(ins, SIM_PORT_NAME), pick_entry(outs, SIM_PORT_NAME)
        notes.append(f"ports: in '{ins[in_index]}' (entry {in_index + 1}), out '{outs[out_index]}' "
                     f"(entry {out_index + 1}), {'chosen in the dialog' if row.first_run else 'remembered'}")
        chosen = (ins[in_index], outs[out_index])
        if not row.first_run:
            write_settings(work / "config", *chosen)
        elif Windows.on:
            write_wine_settings(None, None)  # the prefix's registry holds the previous row's choice

        started = time.monotonic()
        tool = Process("trelm-os-update", program(args.tool, "--verbose"), env, work / "tool.log")
        driver.alive = tool.alive
        main = driver.main_window()
        if main is None:
            return driver.problems
        driver.check(screen.title(main) == TOOL_TITLE, f"the window title is '{screen.title(main)}'")
        shown = format_version(version, build)
        driver.check(driver.wait_for(r"OS text: " + re.escape(shown) + "$", 5) is not None,
                     f"the window does not show the carried OS {shown}")
        if not driver.choose_ports(in_index, out_index, "first-run" if row.first_run else "remembered"):
            return driver.problems
        if not driver.update_from_version(main, sim, row, notes, 20, 60):
            return driver.problems

        # Through the Wine MIDI driver a killed instrument's client is heard of only after the
        # reply timeout (cli_e2e.Link.killed_text says why).
        expect = TIMEOUT_TEXT if row.kill_after_blocks and Windows.on else row.expect
        final = driver.settle(args.timeout_ms / 1000.0 * 3 + 60, expect)
        seen = statuses(work / "tool.log")
        driver.check(final == expect, f"the run ended with '{final}', expected '{expect}'")
        driver.check(in_order(seen, row.on_the_way),
                     f"texts on the way missing or out of order: wanted {row.on_the_way} within {seen}")
        for text in row.never:
            driver.check(text not in seen, f"'{text}' was shown")
        if row.success:
            driver.press_done(main, tool.wait_exit)
        else:
            took = driver.close_without_question(main, tool.wait_exit)
            notes.append(f"window closed {took:.2f} s after the close request, without a question")
    except SetupError as error:
        driver.problems.append(f"set-up: {error}")
    finally:
        duration = time.monotonic() - started
        if tool is not None and tool.alive():
            tool.stop(signal.SIGTERM)
        sim_status = sim.stop(signal.SIGTERM, timeout=10) if sim is not None else None
        if sim is not None and row.success and not driver.problems:
            check_flash(driver, sim.lines(), sim_status, work if row.first_run else None, chosen)
        for pattern in row.sim_says if sim is not None else []:
            found = next((m.group(0) for m in map(re.compile(pattern).search, sim.lines()) if m), None)
            if driver.check(found is not None, f"the instrument never said '{pattern}'"):
                notes.append(f"the instrument: {found}")
        report(row, driver.problems, notes, duration, sim, tool)
        if driver.problems:
            report_servers(args.state, env)
    return driver.problems


def wait_count(proc, pattern, count, timeout):
    regex = re.compile(pattern)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if sum(1 for l in proc.lines() if regex.search(l)) >= count:
            return True
        if not proc.alive():
            return False
        time.sleep(0.02)
    return False


def in_order(seen, wanted):
    """True when every text of `wanted` appears in `seen`, in this order."""
    it = iter(seen)
    return all(any(s == w for s in it) for w in wanted)


def check_flash(driver, sim_lines, sim_status, work, chosen):
    text = "\n".join(sim_lines)
    driver.check(re.search(r"flashed OS against .*: matches", text) is not None and sim_status == 0,
                 f"the instrument's flash does not hold the image (exit status {sim_status})")
    driver.check(re.search(r"checksums: \d+ sections matched, 0 did not", text) is not None,
                 "the instrument counted a section checksum that did not match")
    driver.check(re.search(r"bytes written, 0 came out wrong", text) is not None,
                 "the tool wrote over flash it had not erased")
    driver.check(re.search(r"protocol violations: 0$", text, re.MULTILINE) is not None,
                 "the instrument counted display requests outside the rules (see its log: 'protocol violation')")
    if work is not None:
        values = read_settings(work / "config")
        driver.check(values.get("/MIDI/In/BufferCnt") == "8" and values.get("/MIDI/In/BufferSize") == "2048"
                     and (values.get("/MIDI/In/Name"), values.get("/MIDI/Out/Name")) == chosen,
                     f"the port choice was not saved as chosen: {values}")


def report(row, problems, notes, duration, sim, tool):
    trips = round_trips(sim.lines()) if sim is not None else 0
    seen = statuses(tool.log_path) if tool is not None else []
    log(f"{'PASS' if not problems else 'FAIL'} {row.name}: {row.what}")
    log(f"  final text: {seen[-1] if seen else '(none)'}")
    log(f"  duration: {duration:.1f} s from the tool's start; request/reply round trips: {trips}")
    for note in notes:
        log(f"  {note}")
    for problem in problems:
        log(f"  PROBLEM: {problem}")
    if problems:
        for proc in (tool, sim):
            if proc is not None:
                log(f"  --- last lines of {proc.log_path}")
                for line in proc.lines()[-30:]:
                    log(f"    {line}")


def report_servers(state_dir, env):
    """What the MIDI server holds after a failed row, and what it said besides its overruns."""
    log("  --- JACK ports and connections (jack_lsp -c)")
    try:
        lsp = subprocess.run(["jack_lsp", "-c"], env=env, capture_output=True, text=True, timeout=10)
        for line in (lsp.stdout + lsp.stderr).splitlines():
            log(f"    {line}")
    except (OSError, subprocess.TimeoutExpired) as error:
        log(f"    jack_lsp failed: {error}")
    lines = [l for l in read_lines(Path(state_dir) / "jackd.log") if "XRun" not in l]
    log("  --- last lines of the JACK server's log (overruns left out)")
    for line in lines[-20:]:
        log(f"    {line}")


# --------------------------------------------------------------------------------------------
# The demo without a display, and the installed package


def drive_demo(args):
    """Plays the user in scripts/run-demo when there is no display: chooses the instrument's
    ports, presses Update, prints every status text as it comes, presses Done."""
    screen = Screen(args.display)
    alive = (lambda: Path(f"/proc/{args.tool_pid}").exists()) if args.tool_pid else (lambda: True)
    driver = ToolDriver(screen, args.tool_log, alive)
    env = dict(os.environ, DISPLAY=args.display)
    ins, outs = device_lists(args.lister, env)
    in_index, out_index = pick_entry(ins, SIM_PORT_NAME), pick_entry(outs, SIM_PORT_NAME)
    main = driver.main_window()
    if main is None:
        return 1
    log(f"[demo] choosing '{ins[in_index]}' and '{outs[out_index]}' in \"{DIALOG_TITLE}\", then OK")
    driver.choose_ports(in_index, out_index, "select")
    if driver.wait_for(r"button: Update enabled$", 30) is None:
        log("[demo] the tool did not reach the instrument")
        return 1
    log("[demo] pressing Update")
    driver.press_update(main)
    final = driver.settle(120, SUCCESS_TEXT)
    if final == SUCCESS_TEXT:
        log("[demo] pressing Done")
        driver.press_done(main, lambda t: wait_gone_pid(args.tool_pid, t))
    else:
        log(f"[demo] the update ended with: {final}; closing the window")
        driver.close_without_question(main, lambda t: wait_gone_pid(args.tool_pid, t))
    for problem in driver.problems:
        log(f"[demo] {problem}")
    return 0 if final == SUCCESS_TEXT and not driver.problems else 1


def wait_gone_pid(pid, timeout):
    if not pid:
        return 0
    deadline = time.monotonic() + timeout
    while Path(f"/proc/{pid}").exists():
        try:
            if Path(f"/proc/{pid}/stat").read_text().split()[2] == "Z":
                return 0
        except (OSError, IndexError):
            return 0
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.05)
    return 0


def quiet_start(tool_path, display, work, env, problems, notes):
    """The tool as a user starts it, without --verbose, so every message the toolkit would
    show goes to the screen: only the main window and the "MIDI Interfaces" dialog may appear;
    Cancel brings the dialog back about 5 s later; the close box then ends the tool at once."""
    screen = Screen(display)
    tool = Process("trelm-os-update", [tool_path], env, work / "tool.log")
    driver = ToolDriver(screen, work / "tool.log", tool.alive)
    try:
        main = driver.main_window()
        if main is None:
            return tool
        dialog = screen.find(DIALOG_TITLE, 10)
        if not driver.check(dialog is not None, f"the '{DIALOG_TITLE}' dialog did not appear"):
            return tool
        time.sleep(0.5)
        dismiss_stray_windows(screen, tool.proc.pid, driver, "at start")
        screen.focus(dialog)
        screen.keys("Escape")
        if driver.check(screen.wait_gone(DIALOG_TITLE, 3), "Escape did not cancel the dialog"):
            t0 = time.monotonic()
            again = screen.find(DIALOG_TITLE, 10)
            if driver.check(again is not None, "the dialog was not offered again after Cancel"):
                took = time.monotonic() - t0
                driver.check(3.5 <= took <= 8, f"the dialog came back {took:.1f} s after Cancel, not about 5 s")
                notes.append(f"the dialog came back {took:.1f} s after Cancel")
                screen.focus(again)
                screen.keys("Escape")
                screen.wait_gone(DIALOG_TITLE, 3)
        dismiss_stray_windows(screen, tool.proc.pid, driver, "after Cancel")
        took = driver.close_without_question(main, tool.wait_exit)
        notes.append(f"the window closed {took:.2f} s after the close request")
        return tool
    finally:
        problems.extend(driver.problems)


def dismiss_stray_windows(screen, pid, driver, when):
    """Reports the message boxes that are up and answers each with Return, as a user would,
    so that the rest of the check can go on."""
    for _ in range(5):
        found = stray_windows(screen, pid, ids=True)
        if not found:
            return
        for window, title in found:
            driver.problems.append(f"a message box '{title}' appeared {when}")
            screen.focus(window)
            screen.keys("Return")
        time.sleep(0.3)


def stray_windows(screen, pid, ids=False):
    """Titles of the process's visible windows other than the main window and the dialog."""
    out = screen.xdotool("search", "--onlyvisible", "--pid", pid, "--name", ".", check=False)
    found = [(int(w), screen.title(int(w))) for w in out.split()]
    found = [(w, t) for w, t in found if t not in (TOOL_TITLE, DIALOG_TITLE)]
    return found if ids else [t for _, t in found]


def run_quiet_row(row, args):
    fresh, servers, work, env = prepare_row(row, args)
    problems, notes = [], [fresh] if fresh else []
    started = time.monotonic()
    tool = None
    try:
        tool = quiet_start(args.tool, servers["display"], work, env, problems, notes)
    except SetupError as error:
        problems.append(f"set-up: {error}")
    finally:
        if tool is not None and tool.alive():
            tool.stop()
        report(row, problems, notes, time.monotonic() - started, None, tool)
    return problems


def check_installed(args):
    """The installed tool under an X server of its own: its window and the dialog appear, no
    message box, Cancel and the close box work."""
    with tempfile.TemporaryDirectory(prefix="trelm-installed-") as tmp:
        work = Path(tmp)
        (work / "config").mkdir()
        (work / "runtime").mkdir(mode=0o700)
        xvfb_pid, display = start_xvfb(work / "xvfb.log")
        tool = None
        problems, notes = [], []
        try:
            env = run_env(display, work, 0)
            env.pop("JACK_DEFAULT_SERVER", None)
            tool = quiet_start(args.tool, display, work, env, problems, notes)
        except SetupError as error:
            problems.append(f"set-up: {error}")
        finally:
            if tool is not None and tool.alive():
                tool.stop()
            stop_server(xvfb_pid, "Xvfb")
        for note in notes:
            log(f"  {note}")
        for problem in problems:
            log(f"  PROBLEM: {problem}")
        if problems and tool is not None:
            for line in tool.lines()[-30:]:
                log(f"    {line}")
        return 1 if problems else 0


# --------------------------------------------------------------------------------------------
# The Windows executables under Wine (--windows): the tool and the terminal run in the Wine prefix
# of WINEPREFIX, on the fixture's X server, and reach the instrument's JACK ports through the Wine
# MIDI driver, which the fixture started (servers-start --wine-midi); their settings are in the
# prefix's registry.


class Windows:
    on = False
    lister = None  # wine-list-devices.exe: the devices as the Windows tool's dialog lists them


def program(path, *args):
    """The command that runs an executable of the project: Windows ones under Wine."""
    return (["wine"] if Windows.on or str(path).endswith(".exe") else []) + [str(path), *map(str, args)]


def tool_path(path):
    """A file's name as the project's executables take it: under Wine through its drive for /."""
    return "Z:" + str(path).replace("/", "\\") if Windows.on else str(path)


def add_windows_options(parser):
    parser.add_argument("--windows", action="store_true", help="the Windows executables under Wine")
    parser.add_argument("--windows-lister", help="wine-list-devices.exe (with --windows)")


def use_windows_options(args):
    Windows.on = args.windows
    Windows.lister = args.windows_lister
    if Windows.on and not (Windows.lister and os.environ.get("WINEPREFIX")):
        raise SetupError("--windows needs --windows-lister and WINEPREFIX")


def wine_midi_command(command, display):
    env = dict(os.environ, JACK_DEFAULT_SERVER=JACK_SERVER, JACK_NO_START_SERVER="1")
    if display:
        env["DISPLAY"] = display
    run = subprocess.run([SCRIPTS / "wine-midi", command], env=env, stdin=subprocess.DEVNULL, timeout=600)
    if run.returncode != 0:
        raise SetupError(f"scripts/wine-midi {command} failed ({run.returncode})")


SETTINGS_KEY = rf"HKEY_CURRENT_USER\Software\{VENDOR}\{TOOL_TITLE}"


def wine(*args, timeout=60):
    return subprocess.run(["wine", *map(str, args)], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout)


def write_wine_settings(in_name, out_name):
    """The port choice as the Windows tool keeps it; None: no choice (the key is removed)."""
    lines = ["REGEDIT4", "", f"[-{SETTINGS_KEY}]", ""]
    if in_name is not None:
        quoted = lambda text: '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
        lines += [f"[{SETTINGS_KEY}\\MIDI\\In]", f'"Name"={quoted(in_name)}', '"BufferCnt"=dword:00000008',
                  '"BufferSize"=dword:00000800', "", f"[{SETTINGS_KEY}\\MIDI\\Out]", f'"Name"={quoted(out_name)}', ""]
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False) as reg:
        reg.write("\r\n".join(lines))
    try:
        run = wine("reg", "import", "Z:" + reg.name.replace("/", "\\"))  # Wine's drive for /
        if run.returncode != 0:
            raise SetupError(f"wine reg import: {run.stderr.strip()}")
    finally:
        os.unlink(reg.name)


def read_wine_settings():
    """The values under the Windows tool's key, named as read_settings names them."""
    run = wine("reg", "query", SETTINGS_KEY, "/s")
    values, group = {}, ""
    for line in run.stdout.splitlines():
        if line.startswith("HKEY_"):
            group = line[len(SETTINGS_KEY):].replace("\\", "/")
        elif "REG_" in line:
            name, kind, value = (line.strip().split(None, 2) + ["", "", ""])[:3]
            values[f"{group}/{name}"] = str(int(value, 16)) if kind == "REG_DWORD" else value
    return values


# --------------------------------------------------------------------------------------------
# Command line


def cmd_table(_args):
    import guest_window  # the window's rows in the MIDI guest (it imports this module: only here)
    in_guest = guest_window.window_column()
    log("| row | what the user meets | how the virtual instrument does it | the status line ends with | then "
        "| in the MIDI guest, USB |")
    log("|---|---|---|---|---|---|")
    for row in ROWS:
        if row.quiet:
            continue
        then = 'the button reads "Done"; pressing it ends the tool' if row.success else \
            "the close box ends the tool at once, without a question"
        log(f"| `e2e_{row.name}` | {row.what} | {row.how} | \"{row.expect}\" | {then} "
            f"| {in_guest.get(row.name, 'not run there')} |")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("servers-start")
    p.add_argument("--state", required=True)
    p.add_argument("--wine-midi", action="store_true",
                   help="also show the JACK server's ports to the Wine prefix of WINEPREFIX (scripts/wine-midi)")
    p = sub.add_parser("servers-stop")
    p.add_argument("--state", required=True)
    sub.add_parser("rows")
    sub.add_parser("table")
    p = sub.add_parser("run")
    p.add_argument("row", choices=list(ROWS_BY_NAME))
    p.add_argument("--state", required=True)
    p.add_argument("--tool", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--image", required=True)
    p.add_argument("--lister", required=True)
    p.add_argument("--work", default="e2e-rows")
    p.add_argument("--timeout-ms", type=int, default=ROW_TIMEOUT_MS)
    add_windows_options(p)
    p = sub.add_parser("drive")
    p.add_argument("--display", required=True)
    p.add_argument("--lister", required=True)
    p.add_argument("--tool-log", required=True)
    p.add_argument("--tool-pid", type=int, default=0)
    p = sub.add_parser("check-installed")
    p.add_argument("--tool", default="/usr/bin/trelm-os-update")
    p.add_argument("--timeout", type=float, default=20)
    args = parser.parse_args(argv)
    return guarded(lambda: dispatch(args))


def dispatch(args):
    if args.command == "servers-start":
        log(f"servers: {json.dumps(servers_start(args.state, args.wine_midi))}")
        return 0
    if args.command == "servers-stop":
        servers_stop(args.state)
        return 0
    if args.command == "rows":
        for row in ROWS:
            log(row.name)
        return 0
    if args.command == "table":
        return cmd_table(args)
    if args.command == "drive":
        return drive_demo(args)
    if args.command == "check-installed":
        return check_installed(args)
    if shutil.which("xdotool") is None:
        raise SetupError("xdotool is not installed (scripts/install-deps installs it)")
    use_windows_options(args)
    row = ROWS_BY_NAME[args.row]
    return 1 if (run_quiet_row(row, args) if row.quiet else run_row(row, args)) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
