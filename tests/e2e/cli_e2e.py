#!/usr/bin/env python3
"""End-to-end runs of trelm-os-update-cli against trelm-drum-sim over JACK.

Uses the servers fixture, the processes and the rows of e2e.py (the window's driver): every
row of the window's matrix but its first-run dialog row has a terminal counterpart that must end
with the same status text and with the exit status of its class. Further rows: a whole update
from `detect` to verified, with its duration next to the window's for the same update; `detect`
among other ports (silent ones and one that echoes everything back) and with the instrument
off, each within a bounded time; Ctrl-C twice; a port that does not exist.

The terminal runs without DISPLAY and with --json, and is judged from its JSON lines.

  cli_e2e.py rows
  cli_e2e.py run ROW --state DIR --cli C --tool T --sim S --image I --lister L --peers P [--work DIR]

Standard library only. Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import dataclasses
import json
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e  # noqa: E402  (the window's driver: servers, processes, rows)
import terminal_screen  # noqa: E402  (what a terminal shows for Wine's console stream)

SIM = e2e.SIM_PORT_NAME
FOUND_TEXT = f"{e2e.SIM_PORT_NAME} on in '{SIM}' / out '{SIM}': OS v1.07, build 170"  # on JACK
NONE_TEXT = "No Trelm Drum answered."
SILENT = "Silent Synth"
ECHO = "Echo Box"
DETECT_WAIT_MS = 1000
CLI_TIMEOUT_S = 120

# The documented exit statuses (trelm-os-update-cli --help).
EXIT_OK, EXIT_USAGE, EXIT_NO_SUCH_PORT, EXIT_NO_ANSWER, EXIT_REFUSED, EXIT_TIMEOUT, EXIT_VERIFY, EXIT_CANCELLED = (
    0, 2, 3, 4, 5, 6, 7, 9)
EXIT_DISCONNECTED = 13


def found_text(port, os_text="OS v1.07, build 170"):
    return f"{e2e.SIM_PORT_NAME} on in '{port}' / out '{port}': {os_text}"


def loop_text(port):
    return f"MIDI in '{port}' returns what is sent to '{port}': a MIDI loop, not an instrument"


class Link:
    """Where the rows' MIDI goes. This one: the instrument's own ports on the fixture's JACK server
    and further devices from e2e-midi-peers. The MIDI guest's rows (guest_rows.py) put another
    in its place (LINK): the instrument behind a USB interface, or on the ALSA sequencer."""

    name = "JACK"
    instrument = SIM  # the name the tool knows the instrument's input and output by
    silent, echo = SILENT, ECHO
    window = True  # the from-detect row compares with the window

    def servers(self, args):
        return e2e.load_servers(args.state)

    def clean_start(self, args):
        """Before a row: servers it has checked (e2e.clean_start); a note when they were renewed."""
        return e2e.clean_start(args.state)

    def sim_args(self, port_name=SIM):
        return ["--api", "jack", "--port-name", port_name]

    def wait_no_instrument(self, run):
        if e2e.wait_instrument_count(run.args.lister, run.env, 0, 15) is None:
            raise e2e.SetupError(f"a previous instrument's ports are still listed: "
                                 f"{e2e.list_devices(run.args.lister, run.env)}")

    def wait_instrument(self, run):
        e2e.device_lists(run.args.lister, run.env)

    def start_peers(self, run):
        """A silent device and an echoing one; the process, or None when the link has them already."""
        peers = e2e.Process("e2e-midi-peers", [run.args.peers, "--silent", SILENT, "--echo", ECHO],
                            run.env, run.work / "peers.log")
        run.procs.append(peers)
        if peers.wait_for(r"^ready$", 15) is None:
            raise e2e.SetupError(f"e2e-midi-peers did not get ready: {peers.lines()[-5:]}")
        for name in (SILENT, ECHO):
            if e2e.wait_instrument_count(run.args.lister, run.env, 1, 10, want=name) is None:
                raise e2e.SetupError(f"'{name}' is not listed: {e2e.list_devices(run.args.lister, run.env)}")
        return peers

    def start_pair(self, run, drums):
        """Two instruments behind one pair of ports (a thru box and a merger); their names."""
        for drum, version, build in drums:
            run.start_named_sim(drum, ["--api", "jack", "--port-name", drum, "--os-version", version,
                                       "--os-build", build])
        peers = e2e.Process("e2e-midi-peers", [run.args.peers, "--pair", PAIR, *PAIR_DRUMS], run.env,
                            run.work / "peers.log")
        run.procs.append(peers)
        if peers.wait_for(r"^ready$", 15) is None:
            raise e2e.SetupError(f"e2e-midi-peers did not get ready: {peers.lines()[-5:]}")
        if e2e.wait_instrument_count(run.args.lister, run.env, 1, 10, want=PAIR) is None:
            raise e2e.SetupError(f"'{PAIR}' is not listed: {e2e.list_devices(run.args.lister, run.env)}")
        return PAIR

    def start_named_port(self, run, name):
        """A device whose input and output are named `name`, listed under that name."""
        peers = e2e.Process("e2e-midi-peers", [run.args.peers, "--silent", name], run.env, run.work / "peers.log")
        run.procs.append(peers)
        if peers.wait_for(r"^ready$", 15) is None:
            raise e2e.SetupError(f"e2e-midi-peers did not get ready: {peers.lines()[-5:]}")
        if e2e.wait_instrument_count(run.args.lister, run.env, 1, 10, want=name) is None:
            raise e2e.SetupError(f"the port {name!r} is not listed: {e2e.list_devices(run.args.lister, run.env)}")

    def tool_ports_left(self, run):
        """The ports of a tool that has ended, still on the MIDI system (none when it closed in order)."""
        return [p for p in e2e.jack_ports(run.servers["jack_server"]) or [] if p.startswith("trelm-os-update-cli")]

    def instrument_ports_left(self, run, timeout):
        """Once the instrument has stopped: every port still there after `timeout` ([] when none)."""
        return e2e.wait_clean(run.servers["jack_server"], timeout=timeout)

    def killed_text(self):
        """What the run ends with when the instrument is killed in the middle of it: here its ports
        go with it, as an unplugged interface's. Through the Wine MIDI driver the relay hears of a
        killed client only once the synchronous server has given up on it, seconds later: the
        rows' 2 s reply timeout comes first (a client that ends cleanly is heard at once)."""
        return e2e.TIMEOUT_TEXT if e2e.Windows.on else e2e.disconnected_text(self.instrument)

    def wrongly_a_loop(self, loop):
        """A loop that detect must not name (the instrument's ports, a silent device's)."""
        return SILENT in loop or SIM in loop

    def judge_after(self, run):
        """After the row's processes have ended: what this link checks besides."""

    def report(self, args, run):
        e2e.report_servers(args.state, run.env)


LINK = Link()


def update_args():
    return ("update", "--in", LINK.instrument, "--out", LINK.instrument, "--yes", "--json")


def expected_exit(row):
    """The exit status a window row's ending calls for."""
    if row.success:
        return EXIT_OK
    if row.expect == e2e.TIMEOUT_TEXT:
        return EXIT_TIMEOUT
    if row.expect.startswith("ERROR: The MIDI interface '"):
        return EXIT_DISCONNECTED
    if row.expect.startswith("ERROR: Update seems to have failed") or "did not boot into OS" in row.expect:
        return EXIT_VERIFY
    return EXIT_REFUSED


@dataclass
class CliRow:
    name: str
    what: str
    kind: str
    window_row: object = None
    ends: str = ""       # for the table: what the terminal ends with
    status: str = ""     # and its exit status


ROWS = [CliRow(f"cli_{r.name}", f"terminal: {r.what}", "mirror", r)
        for r in e2e.ROWS if not r.quiet and r.name != "update"] + [
    CliRow("cli_update_from_detect", "terminal: detect finds the instrument, update installs and verifies; "
           "the same update through the window for comparison", "from_detect",
           ends=f"\"{FOUND_TEXT}\", then \"Update completed successfully.\"", status="0, 0"),
    CliRow("cli_detect_among_other_ports", "terminal: detect finds the instrument among silent and echoing ports",
           "detect_among", ends=f"\"{FOUND_TEXT}\" only; the instrument got nothing but the version query",
           status="0"),
    CliRow("cli_detect_instrument_off", "terminal: detect and info with no instrument on the server", "detect_off",
           ends=f"\"{NONE_TEXT}\"; info on silent ports \"{e2e.TIMEOUT_TEXT}\"; update --auto", status="4, 4, 4"),
    CliRow("cli_interrupt_twice", "terminal: Ctrl-C once warns, twice stops; the next update recovers", "interrupt",
           ends="the warning, then the stop; the next update \"Update completed successfully.\" without a reboot",
           status="9, then 0"),
    CliRow("cli_no_such_port", "terminal: a port name that no device has, and no saved ports", "no_port",
           ends="no MIDI input named 'No Such Port'; no MIDI ports have been chosen in the window yet",
           status="3, 3"),
    CliRow("cli_progress_bar_and_plain_lines", "terminal: a progress bar on a terminal, one plain line per status "
           "text into a pipe", "forms", ends="\"Update completed successfully.\" both ways", status="0, 0"),
]
ROWS_BY_NAME = {row.name: row for row in ROWS}


class Judge:
    """Collects problems, like the window driver's checks."""

    def __init__(self):
        self.problems = []
        self.notes = []

    def check(self, ok, text):
        if not ok:
            self.problems.append(text)
        return ok


class Run:
    """One row's environment: its folder, the fixture's JACK server, no display."""

    def __init__(self, args, row):
        self.args = args
        self.row = row
        self.servers = LINK.servers(args)
        self.work = Path(args.work) / row.name
        if self.work.exists():
            shutil.rmtree(self.work)
        (self.work / "config").mkdir(parents=True)
        (self.work / "runtime").mkdir(mode=0o700)
        self.env = e2e.run_env(self.servers["display"] or "", self.work, e2e.ROW_TIMEOUT_MS,
                               self.servers["jack_server"])
        self.cli_env = dict(self.env)
        if not e2e.Windows.on:
            self.cli_env.pop("DISPLAY", None)  # the terminal needs no display
        self.judge = Judge()
        self.procs = []
        self.count = 0

    def start_sim(self, sim_args=(), name="sim", erase_time_ms=e2e.ROW_ERASE_TIME_MS):
        """The virtual instrument; erase_time_ms as the window's rows have it (None: its own)."""
        LINK.wait_no_instrument(self)
        erase = [] if erase_time_ms is None else ["--erase-time", str(erase_time_ms)]
        sim = self.start_named_sim(name, [*LINK.sim_args(), "--os-version", "1.07", "--os-build", "170",
                                          "--expect-image", self.args.image, *erase, *sim_args])
        LINK.wait_instrument(self)
        return sim

    def start_named_sim(self, name, sim_args):
        sim = e2e.Process("trelm-drum-sim", [self.args.sim, *sim_args], self.env, self.work / f"{name}.log")
        self.procs.append(sim)
        if sim.wait_for(r"ready on", 15) is None:
            raise e2e.SetupError(f"trelm-drum-sim '{name}' did not get ready: {sim.lines()[-5:]}")
        return sim

    def start_peers(self):
        return LINK.start_peers(self)

    def start_cli(self, *cli_args, stdin=subprocess.DEVNULL):
        self.count += 1
        proc = e2e.Process("trelm-os-update-cli", e2e.program(self.args.cli, *cli_args), self.cli_env,
                           self.work / f"cli-{self.count}-{cli_args[0]}.log", stdin=stdin)
        self.procs.append(proc)
        return proc

    def cli(self, *cli_args, timeout=CLI_TIMEOUT_S):
        """Runs the terminal to its end: (exit status, JSON objects, seconds it took)."""
        t0 = time.monotonic()
        proc = self.start_cli(*cli_args)
        code = proc.wait_exit(timeout)
        took = time.monotonic() - t0
        self.judge.check(code is not None, f"'{' '.join(cli_args)}' did not end within {timeout} s")
        proc.stop(signal.SIGKILL)
        return proc.proc.returncode, objects(proc), took

    def stop_all(self):
        for proc in reversed(self.procs):
            if proc.alive():
                proc.stop(signal.SIGTERM, timeout=10)


def objects(proc):
    found = []
    for line in proc.lines():
        if line.startswith("{"):
            try:
                found.append(json.loads(line))
            except ValueError:
                pass
    return found


def statuses(objs):
    return [o["text"] for o in objs if o.get("type") == "status"]


def result(objs):
    return next((o for o in objs if o.get("type") == "result"), {})


def judge_update(judge, row, code, objs, expect_code):
    seen = statuses(objs)
    final = seen[-1] if seen else None
    judge.check(final == row.expect, f"the run ended with '{final}', expected '{row.expect}'")
    judge.check(e2e.in_order(seen, row.on_the_way),
                f"texts on the way missing or out of order: wanted {row.on_the_way} within {seen}")
    for text in row.never:
        judge.check(text not in seen, f"'{text}' was shown")
    judge.check(code == expect_code, f"exit status {code}, expected {expect_code}")
    res = result(objs)
    judge.check(res.get("exit_status") == code, f"the JSON result {res} does not carry exit status {code}")
    judge.notes.append(f"final text: {final}; exit status {code} ({res.get('outcome')})")


def check_flash(run, sim):
    status = sim.stop(signal.SIGTERM, timeout=10)
    e2e.check_flash(run.judge, sim.lines(), status, None, None)




def run_mirror(run):
    row = run.row.window_row
    if row.kill_after_blocks:
        row = dataclasses.replace(row, expect=LINK.killed_text())
    sim = run.start_sim(row.sim_args, erase_time_ms=row.erase_time_ms)
    if row.kill_after_blocks:
        proc = run.start_cli(*update_args())
        if run.judge.check(e2e.wait_count(sim, r"\] it CReqXfrData ", row.kill_after_blocks, 60),
                           f"the transfer never reached data block {row.kill_after_blocks}"):
            sim.stop(signal.SIGKILL)
            run.judge.notes.append(f"instrument killed after {row.kill_after_blocks} data blocks")
        code = proc.wait_exit(CLI_TIMEOUT_S)
        proc.stop(signal.SIGKILL)
        objs = objects(proc)
        code = proc.proc.returncode
    else:
        code, objs, took = run.cli(*update_args())
        run.judge.notes.append(f"the terminal took {took:.1f} s")
    judge_update(run.judge, row, code, objs, expected_exit(row))
    if row.success and not run.judge.problems:
        check_flash(run, sim)


def window_update_seconds(run, in_name, out_name):
    """The same update through the window, ports remembered: seconds from the press of Update
    to "Update completed successfully." in its log (None when it did not get there)."""
    sim = run.start_sim(name="sim-window", erase_time_ms=None)
    e2e.write_settings(run.work / "config", in_name, out_name)
    log_path = run.work / "window.log"
    # The window's --trace too (docs/midi-trace.md).
    trace = run.work / "window-trace.txt"
    tool = e2e.Process("trelm-os-update", e2e.program(run.args.tool, "--verbose", "--trace", e2e.tool_path(trace)),
                       run.env, log_path)
    run.procs.append(tool)
    driver = e2e.ToolDriver(e2e.Screen(run.servers["display"]), log_path, tool.alive)
    seconds = None
    main = driver.main_window()
    if main is not None and driver.choose_ports(0, 0, "remembered") and driver.press_update(main):
        pressed = time.monotonic()
        if driver.wait_for(r"CUpdateEngine: Update completed successfully\.$", 90) is not None:
            seconds = time.monotonic() - pressed
        driver.press_done(main, tool.wait_exit)
    run.judge.problems.extend(f"window: {p}" for p in driver.problems)
    if seconds is not None:
        check_flash(run, sim)
        check_update_trace(run, trace, sim)
    return seconds


def run_from_detect(run):
    # The instrument's own erase time, as in the window's first row: the whole update as it is.
    sim = run.start_sim(erase_time_ms=None)
    t0 = time.monotonic()
    code, objs, detect_took = run.cli("detect", "--json", "--wait", str(DETECT_WAIT_MS))
    found = [o for o in objs if o.get("type") == "instrument"]
    run.judge.check(code == EXIT_OK and len(found) == 1 and found[0].get("text") == found_text(LINK.instrument),
                    f"detect: exit status {code}, found {found}")
    if run.judge.problems:
        return
    code, objs, update_took = run.cli("update", "--in", found[0]["in"], "--out", found[0]["out"], "--yes", "--json")
    total = time.monotonic() - t0
    row = e2e.Row("update", "", "", e2e.SUCCESS_TEXT, success=True, on_the_way=e2e.SUCCESS_ROAD)
    judge_update(run.judge, row, code, objs, EXIT_OK)
    cli_seconds = result(objs).get("seconds")
    if run.judge.problems:
        return
    check_flash(run, sim)
    if not LINK.window:
        run.judge.notes.append(f"the terminal's update took {cli_seconds:.1f} s (the window's rows on this link "
                               f"are rows of their own)")
        return
    window_seconds = window_update_seconds(run, found[0]["in"], found[0]["out"])
    run.judge.check(window_seconds is not None, "the same update through the window did not complete")
    if window_seconds is not None and cli_seconds is not None:
        run.judge.notes.append(
            f"duration of the update (Update pressed / update started to verified): terminal {cli_seconds:.1f} s, "
            f"window {window_seconds:.1f} s; terminal from detect to verified {total:.1f} s "
            f"(detect {detect_took:.1f} s, update process {update_took:.1f} s)")
        # Generous: a terminal much slower than the window would mean its event loop stalls.
        run.judge.check(cli_seconds <= 2 * window_seconds + 5,
                        f"the terminal took {cli_seconds:.1f} s, the window {window_seconds:.1f} s")


def detect_bound(run):
    _ins, outs = e2e.list_devices(run.args.lister, run.env)
    return len(outs) * DETECT_WAIT_MS / 1000.0 + 15, len(outs)


def run_detect_among(run):
    sim = run.start_sim()
    peers = run.start_peers()
    bound, outputs = detect_bound(run)
    code, objs, took = run.cli("detect", "--json", "--wait", str(DETECT_WAIT_MS))
    found = [o.get("text") for o in objs if o.get("type") == "instrument"]
    run.judge.check(code == EXIT_OK and found == [found_text(LINK.instrument)],
                    f"detect: exit status {code}, found {found}")
    run.judge.check(took <= bound, f"detect took {took:.1f} s for {outputs} outputs (bound {bound:.0f} s)")
    run.judge.notes.append(f"detect took {took:.1f} s for {outputs} outputs; found {found}")
    if peers is not None:
        peers.stop(signal.SIGTERM)
        echoed = next((int(l.split()[1]) for l in peers.lines() if l.startswith("echoed ")), 0)
        run.judge.check(echoed >= 1, "the echoing port got nothing to echo")
    sim.stop(signal.SIGTERM, timeout=10)
    requests = [l for l in sim.lines() if e2e.ANSWERED_RE.search(l) or "] ctrl " in l or "] it " in l]
    others = [l for l in requests if "ctrl CQryVersion ->" not in l]
    run.judge.check(len(requests) >= 1 and not others,
                    f"the instrument got other requests than the version query: {others or requests}")


def run_detect_off(run):
    run.start_peers()
    bound, outputs = detect_bound(run)
    code, objs, took = run.cli("detect", "--json", "--wait", str(DETECT_WAIT_MS))
    res = result(objs)
    run.judge.check(code == EXIT_NO_ANSWER and res.get("text") == NONE_TEXT and
                    not [o for o in objs if o.get("type") == "instrument"],
                    f"detect without the instrument: exit status {code}, {objs}")
    run.judge.check(took <= bound, f"detect took {took:.1f} s for {outputs} outputs (bound {bound:.0f} s)")
    run.judge.notes.append(f"detect with the instrument off took {took:.1f} s for {outputs} outputs; exit status {code}")
    code, objs, took = run.cli("info", "--in", LINK.silent, "--out", LINK.silent, "--json")
    seen = statuses(objs)
    run.judge.check(code == EXIT_NO_ANSWER and seen[-1:] == [e2e.TIMEOUT_TEXT],
                    f"info on silent ports: exit status {code}, texts {seen}")
    code, objs, took = run.cli("update", "--auto", "--yes", "--json")
    run.judge.check(code == EXIT_NO_ANSWER, f"update --auto without the instrument: exit status {code}")


def update_past_block_100(run):
    """The instrument and the tool's update, once the transfer has passed block 100; no tool when
    it never did (the judge has the problem)."""
    sim = run.start_sim()
    proc = run.start_cli(*update_args())
    if not run.judge.check(e2e.wait_count(sim, r"\] it CReqXfrData ", 100, 60), "the transfer never reached block 100"):
        return sim, None
    return sim, proc


def run_interrupt(run):
    sim, proc = update_past_block_100(run)
    if proc is None:
        return
    proc.proc.send_signal(signal.SIGINT)
    blocks = sum(1 for l in sim.lines() if "] it CReqXfrData " in l)
    time.sleep(1.5)
    later = sum(1 for l in sim.lines() if "] it CReqXfrData " in l)
    warned = [o["text"] for o in objects(proc) if o.get("type") == "message"]
    run.judge.check(proc.alive(), "the first Ctrl-C ended the update")
    run.judge.check(later > blocks, "the transfer did not go on after the first Ctrl-C")
    run.judge.check(any("update mode" in w and "Ctrl-C again" in w for w in warned),
                    f"the first Ctrl-C did not say what stopping means: {warned}")
    proc.proc.send_signal(signal.SIGINT)
    code = proc.wait_exit(10)
    proc.stop(signal.SIGKILL)
    res = result(objects(proc))
    run.judge.check(code == EXIT_CANCELLED and res.get("outcome") == "cancelled",
                    f"the second Ctrl-C: exit status {code}, result {res}")
    run.judge.notes.append(f"first Ctrl-C: {blocks} -> {later} data blocks, still running; second: exit status {code}")
    code, objs, took = run.cli(*update_args())
    row = e2e.Row("recover", "", "", e2e.SUCCESS_TEXT, success=True,
                  on_the_way=["Freeing space...", "Sending update..."], never=["Rebooting to update mode..."])
    judge_update(run.judge, row, code, objs, EXIT_OK)
    if not run.judge.problems:
        check_flash(run, sim)


def run_no_port(run):
    code, objs, took = run.cli("update", "--in", "No Such Port", "--out", "Nor This", "--yes", "--json")
    run.judge.check(code == EXIT_NO_SUCH_PORT and "No Such Port" in result(objs).get("text", ""),
                    f"an unknown port: exit status {code}, {objs}")
    code, objs, took = run.cli("info", "--json")
    run.judge.check(code == EXIT_NO_SUCH_PORT and "window" in result(objs).get("text", ""),
                    f"no saved ports: exit status {code}, {objs}")


TTY_COLUMNS = 100
BAR_RE = re.compile(r"^Sending update\.\.\.  \[#+-*\] +(\d+)%  (\d+)/\d+ bytes  \d+:\d\d left")


def run_forms(run):
    sim = run.start_sim()
    cli = " ".join(shlex.quote(a) for a in e2e.program(run.args.cli)) + f" update --in '{LINK.instrument}' --out '{LINK.instrument}' --yes"
    # On a terminal: script(1) gives the tool a pseudo-terminal of 100 columns.
    tty_log = run.work / "tty.log"
    tty = subprocess.run(["script", "-q", "-e", "-c", f"stty cols {TTY_COLUMNS}; {cli}", str(tty_log)],
                         env=run.cli_env, stdin=subprocess.DEVNULL, capture_output=True, timeout=CLI_TIMEOUT_S)
    if e2e.Windows.on:
        # Wine's console repaints the pseudo-terminal cell by cell in cursor controls: judged by
        # what a terminal shows, the line under the cursor at each carriage return and the lines.
        try:
            screen = terminal_screen.TerminalScreen(TTY_COLUMNS).feed(tty.stdout)
            frames = [f for f in screen.frames if "bytes" in f]
            pieces = [line for line in screen.lines() if line.strip()]
        except terminal_screen.UnknownSequence as error:
            run.judge.problems.append(f"on the terminal: {error} (the stream is in {tty_log})")
            frames, pieces = [], []
    else:
        shown = tty.stdout.decode(errors="replace")
        frames = [f.replace("\x1b[K", "") for f in shown.split("\r") if "bytes" in f]
        pieces = [p for p in re.split(r"[\r\n]+", shown.replace("\x1b[K", "")) if p.strip()]
    bars = [m for m in map(BAR_RE.search, frames) if m]
    run.judge.check(tty.returncode == EXIT_OK, f"on a terminal: exit status {tty.returncode}")
    run.judge.check(len(bars) >= 10 and all(len(f) <= TTY_COLUMNS - 1 for f in frames),
                    f"no progress bar of at most {TTY_COLUMNS - 1} columns on the terminal: {frames[:3]}")
    # Its last state: the transfer at its end (the percentage redraws it; the last few blocks
    # may fall within the redraw interval), and no byte count above it shown before.
    sent = [int(m.group(2)) for m in bars]
    run.judge.check(bool(bars) and int(bars[-1].group(1)) >= 99 and sent[-1] == max(sent),
                    f"the progress bar's last state is not the transfer's end: {[m.group(0) for m in bars[-2:]]}")
    run.judge.check(e2e.SUCCESS_TEXT in pieces and pieces[-1].startswith(f"Verified: the {SIM} runs OS v1.08"),
                    f"on the terminal the update does not end with its texts on lines of their own: {pieces[-4:]}")
    run.judge.notes.append(f"terminal: {len(frames)} progress frames, e.g. "
                           f"{bars[len(bars) // 2].group(0) if bars else None!r}, the last {bars[-1].group(0) if bars else None!r}")
    # Into a pipe: one plain line per status text, nothing drawn.
    # The instrument runs the carried OS now: installed again on request.
    code, _objs, _took = run.cli("update", "--in", LINK.instrument, "--out", LINK.instrument, "--yes", "--reinstall")
    lines = run.procs[-1].lines()
    seen = [l for l in lines if not l.startswith("Verified: ")]
    run.judge.check(code == EXIT_OK and e2e.in_order(seen, e2e.SUCCESS_ROAD + [e2e.SUCCESS_TEXT]),
                    f"into a pipe: exit status {code}, lines {lines}")
    run.judge.check(not any("\r" in l or "\x1b" in l or "bytes" in l for l in lines),
                    f"into a pipe the tool drew a progress line: {lines}")
    check_flash(run, sim)


RUNNERS = {"mirror": run_mirror, "from_detect": run_from_detect, "detect_among": run_detect_among,
           "detect_off": run_detect_off, "interrupt": run_interrupt, "no_port": run_no_port, "forms": run_forms}



# ---- a terminal that scripts can trust: signals, closed output, the version policy ------------
# Rows of their own: the update survives its output pipe closing, a hang-up and a Ctrl-C during
# the pause after the reboot request; the instrument that already runs the carried OS, or a
# newer one, is left alone.

EXIT_NEWER_OS = 11
CARRIED = ("1.08", "176")  # the sample image's OS section (scripts/make-sample-image)


def sim_requests(sim):
    """The requests the instrument answered, after it stopped."""
    sim.stop(signal.SIGTERM, timeout=10)
    return [l for l in sim.lines() if e2e.ANSWERED_RE.search(l)]


def run_output_closed(run):
    sim = run.start_sim()
    cli = shlex.join(e2e.program(run.args.cli, *update_args()))
    done = subprocess.run(["bash", "-c", f"{cli} | head -n 2; exit ${{PIPESTATUS[0]}}"], env=run.cli_env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=CLI_TIMEOUT_S)
    shown = done.stdout.decode(errors="replace").splitlines()
    run.judge.check(len(shown) == 2, f"head did not get its two lines: {shown}")
    run.judge.check(done.returncode == EXIT_OK, f"with its output closed early the tool ended with {done.returncode}")
    run.judge.notes.append(f"exit status {done.returncode} after head took {shown}")
    check_flash(run, sim)


def complete_despite(run, sim, proc, what):
    """After the signal: the update must go on to its verified end and the flash hold the image."""
    code = proc.wait_exit(CLI_TIMEOUT_S)
    proc.stop(signal.SIGKILL)
    judge_update(run.judge, e2e.Row(what, "", "", e2e.SUCCESS_TEXT, success=True), code, objects(proc), EXIT_OK)
    if not run.judge.problems:
        check_flash(run, sim)


def run_hangup(run):
    sim, proc = update_past_block_100(run)
    if proc is None:
        return
    proc.proc.send_signal(signal.SIGHUP)
    complete_despite(run, sim, proc, "hang-up")


def run_interrupt_in_reboot_pause(run):
    sim = run.start_sim()
    proc = run.start_cli(*update_args())
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and "Rebooting to update mode..." not in statuses(objects(proc)):
        time.sleep(0.005)
    if not run.judge.check(proc.alive(), "the tool ended before the reboot request"):
        return
    proc.proc.send_signal(signal.SIGINT)
    complete_despite(run, sim, proc, "Ctrl-C in the pause")


def run_version_policy(run):
    version, build = CARRIED
    for sim_version, sim_build, expect, outcome in ((version, build, EXIT_OK, "ok"),
                                                     ("1.09", "1", EXIT_NEWER_OS, "newer-os")):
        sim = run.start_sim(["--os-version", sim_version, "--os-build", sim_build], name=f"sim-{sim_version}")
        code, objs, _took = run.cli(*update_args())
        res = result(objs)
        run.judge.check(code == expect and res.get("outcome") == outcome,
                        f"OS {sim_version} build {sim_build}: exit status {code}, result {res}")
        others = [l for l in sim_requests(sim) if "ctrl CQryVersionSpec " not in l]
        run.judge.check(not others, f"OS {sim_version}: the instrument got more than the version queries: {others}")
        run.judge.notes.append(f"OS {sim_version} build {sim_build}: exit status {code}: {res.get('text')}")


# Every request the instrument heard, answered or not: "[ 1.234] ctrl CReqReboot target 4 (no reply)".
HEARD_RE = re.compile(r"^\[\s*[\d.]+\] (?:ctrl|it|ui) ")
STOP_WITHIN_S = 1.0
# The instrument takes this long over each request, so that the tool is between a request and its
# reply when the signal comes.
SLOW_REPLY_US = 100000


def heard(sim):
    return [l for l in sim.lines() if HEARD_RE.search(l)]


def wait_heard(sim, pattern, timeout):
    """Polls the instrument's log every few milliseconds for a request; its lines then, or None."""
    regex = re.compile(pattern)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        lines = heard(sim)
        if any(regex.search(l) for l in lines):
            return lines
        time.sleep(0.003)
    return None


# (case, signal, what the tool is doing when it comes, its result text)
STOP_CASES = [
    ("question", signal.SIGTERM, "at the question", "stopped (SIGTERM) at the question: nothing was sent"),
    ("question", signal.SIGINT, "at the question", "stopped (Ctrl-C) at the question: nothing was sent"),
    ("reboot", signal.SIGTERM, "after the reboot request", "stopped (SIGTERM) after the reboot request"),
    ("transfer", signal.SIGTERM, "during the transfer", "stopped (SIGTERM) in the middle of the update"),
]


def run_stop_signals(run):
    """A signal stops the tool at once (exit status 9 within a second), with a result that says
    where the instrument was left, and the instrument hears no request after it."""
    for index, (case, sig, when, text) in enumerate(STOP_CASES):
        name = f"{sig.name} {when}"
        sim = run.start_sim(["--processing-delay-us", str(SLOW_REPLY_US)] if case == "transfer" else [],
                            name=f"sim-{index}")
        if case == "question":
            # The question is asked without --json; the result is then the last line of standard error.
            proc = run.start_cli("update", "--in", LINK.instrument, "--out", LINK.instrument, stdin=subprocess.PIPE)
            ready = proc.wait_for(r"\[y/N\] ", 30) is not None
            before = heard(sim) if ready else None
        else:
            proc = run.start_cli(*update_args())
            before = wait_heard(sim, r"ctrl CReqReboot target 4" if case == "reboot" else r"it CReqXfrData ", 60)
        if not run.judge.check(before is not None and proc.alive(), f"{name}: the tool never got there"):
            proc.stop(signal.SIGKILL)
            sim.stop(signal.SIGKILL)
            continue
        signalled = time.monotonic()
        proc.proc.send_signal(sig)
        code = proc.wait_exit(10)
        took = time.monotonic() - signalled
        proc.stop(signal.SIGKILL)
        # A client ended by SIGTERM closes in order: the server holds none of its ports after it.
        tools = LINK.tool_ports_left(run)
        run.judge.check(not tools, f"{name}: the tool's {LINK.name} ports outlive it: {tools}")
        # Whatever was on its way has arrived by now.
        time.sleep(0.5)
        after = heard(sim)[len(before):]
        sim.stop(signal.SIGTERM, timeout=10)
        left = LINK.instrument_ports_left(run, timeout=1.0)
        run.judge.check(left == [], f"{name}: the instrument's {LINK.name} ports outlive its SIGTERM: {left}")
        res = result(objects(proc))
        if case == "question":
            said = [l.removeprefix("trelm-os-update-cli: ") for l in proc.lines() if "trelm-os-update-cli: " in l]
            res = {"exit_status": code, "text": said[-1] if said else ""}
        run.judge.check(code == EXIT_CANCELLED and took <= STOP_WITHIN_S,
                        f"{name}: exit status {code} after {took:.2f} s, expected {EXIT_CANCELLED} within "
                        f"{STOP_WITHIN_S} s")
        run.judge.check(res.get("exit_status") == EXIT_CANCELLED and res.get("text", "").startswith(text),
                        f"{name}: the result {res} does not begin with '{text}'")
        run.judge.check(not after, f"{name}: the instrument heard requests after the signal: {after}")
        run.judge.notes.append(f"{name}: exit status {code} after {took:.2f} s; {len(before)} requests before, "
                               f"{len(after)} after; \"{res.get('text')}\"")


# A port that names itself with escape sequences: the terminal's title set, the bell, the screen cleared.
HOSTILE = "\x1b]0;owned\x07Evil Box\x1b[2J"
HOSTILE_SHOWN = "\\x1B]0;owned\\x07Evil Box\\x1B[2J"


def run_hostile_name(run):
    """list and detect show a port's control characters written out; --json keeps the name."""
    LINK.start_named_port(run, HOSTILE)
    for command in (("list",), ("detect", "--wait", str(DETECT_WAIT_MS))):
        code, _objs, _took = run.cli(*command)
        shown = run.procs[-1].log_path.read_bytes().decode(errors="replace")
        raw = [c for c in ("\x1b", "\x07") if c in shown]
        run.judge.check(code in (EXIT_OK, EXIT_NO_ANSWER) and not raw,
                        f"{command[0]}: exit status {code}, raw {raw!r} reached the terminal: {shown!r}")
        if command[0] == "list":
            run.judge.check(f"  {HOSTILE_SHOWN}" in shown.splitlines(), f"list does not show {HOSTILE_SHOWN!r}: {shown!r}")
        run.judge.notes.append(f"{command[0]}: exit status {code}, no raw control character")
    code, objs, _took = run.cli("list", "--json")
    names = [o.get("name") for o in objs if o.get("type") == "port"]
    run.judge.check(code == EXIT_OK and names.count(HOSTILE) == 2, f"list --json: the name is not kept: {names!r}")
    run.judge.notes.append(f"list shows {HOSTILE_SHOWN}; --json keeps the name as the MIDI system has it")


PAIR = "Drum Pair"
PAIR_DRUMS = ("Drum A", "Drum B")
PAIR_WAIT_MS = 300


def shared_texts(pair):
    return [found_text(pair, os) + " (one of 2 instruments that answer on this input)"
            for os in ("OS v1.07, build 170", "OS v1.08")]


def shared_auto_text(pair):
    return (f"--auto: several instruments answer on MIDI in '{pair}' (their outputs are merged into it): "
            "connect each to a MIDI input of its own")


SHARED_TEXTS = shared_texts(PAIR)
SHARED_AUTO_TEXT = shared_auto_text(PAIR)


def run_detect_shared_input(run):
    """Two instruments behind one pair of ports: a thru box feeds both from one output and a
    merger brings both replies to one input, wired through JACK before the tool starts."""
    pair = LINK.start_pair(run, ((PAIR_DRUMS[0], "1.07", "170"), (PAIR_DRUMS[1], "1.08", "176")))
    code, objs, took = run.cli("detect", "--json", "--wait", str(PAIR_WAIT_MS))
    shared = sorted(o.get("text") for o in objs if o.get("type") == "instrument" and o.get("in") == pair
                    and o.get("out") == pair)
    run.judge.check(code == EXIT_OK and shared == shared_texts(pair),
                    f"detect: exit status {code}, on in/out '{pair}': {shared}")
    run.judge.notes.append(f"detect took {took:.1f} s; on in/out '{pair}': {shared}")
    code, objs, took = run.cli("update", "--auto", "--yes", "--json", "--wait", str(PAIR_WAIT_MS))
    res = result(objs)
    run.judge.check(code == EXIT_USAGE and res.get("text") == shared_auto_text(pair),
                    f"update --auto: exit status {code}, result {res}")
    run.judge.notes.append(f"update --auto took {took:.1f} s: exit status {code}: {res.get('text')}")


def run_detect_loop(run):
    run.start_sim()
    run.start_peers()
    code, objs, _took = run.cli("detect", "--json", "--wait", str(DETECT_WAIT_MS))
    loops = [o.get("text") for o in objs if o.get("type") == "loop"]
    found = [o.get("text") for o in objs if o.get("type") == "instrument"]
    want = loop_text(LINK.echo)
    run.judge.check(code == EXIT_OK and found == [found_text(LINK.instrument)], f"detect: exit status {code}, found {found}")
    run.judge.check(want in loops and not any(LINK.wrongly_a_loop(l) for l in loops), f"loops named: {loops}")
    run.judge.notes.append(f"loops named: {loops}")


MOCK_LOGIND = Path(__file__).resolve().parent.parent / "app" / "with-mock-logind.sh"


def inhibitors(bus):
    """The mock logind's inhibitor locks as dbus-send prints them ("" when it cannot be asked)."""
    done = subprocess.run(["dbus-send", f"--bus={bus}", "--print-reply", "--dest=org.freedesktop.login1",
                           "/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors"],
                          capture_output=True, timeout=10)
    return done.stdout.decode(errors="replace") if done.returncode == 0 else ""


def run_sleep_lock(run):
    """As the window's update test does: logind played by python3-dbusmock on a private bus, whose
    locks are listed during the transfer and once the tool has ended (the bus outlives it)."""
    sim = run.start_sim()
    bus_file, ended_file = run.work / "bus", run.work / "ended"
    cli = " ".join(f"'{a}'" for a in (run.args.cli, *update_args()))
    wrapper = (f"echo \"$DBUS_SYSTEM_BUS_ADDRESS\" > '{bus_file}'; {cli}; echo $? > '{ended_file}'; "
               f"for _ in $(seq 600); do [ -e '{run.work / 'looked'}' ] && break; sleep 0.1; done")
    proc = e2e.Process("with-mock-logind", [str(MOCK_LOGIND), "bash", "-c", wrapper], run.cli_env,
                       run.work / "cli-sleep.log")
    run.procs.append(proc)
    if not run.judge.check(e2e.wait_count(sim, r"\] it CReqXfrData ", 100, 60), "the transfer never reached block 100"):
        return
    bus = bus_file.read_text().strip()
    during = inhibitors(bus)
    run.judge.check("Trelm Drum OS Update" in during and re.search(r'string "(?:[a-z-]+:)*sleep[":]', during)
                    and '"block"' in during,
                    f"no sleep lock of the tool during the transfer: {during!r}")
    deadline = time.monotonic() + CLI_TIMEOUT_S
    while not ended_file.exists() and time.monotonic() < deadline:
        time.sleep(0.2)
    code = ended_file.read_text().strip() if ended_file.exists() else None
    after = inhibitors(bus)
    (run.work / "looked").touch()
    proc.wait_exit(20)
    run.judge.check(code == "0", f"the update ended with exit status {code}")
    run.judge.check(after != "" and "Trelm Drum OS Update" not in after, f"the lock is still held after the update: {after!r}")
    run.judge.notes.append("sleep lock held during the transfer, gone after the update")
    if not run.judge.problems:
        check_flash(run, sim)


ROWS += [
    CliRow("cli_output_closed_early", "terminal: update --yes --json into head -n 2, which closes the pipe after two lines", "output_closed",
           ends="two JSON lines; the update goes on and the flash matches", status="0"),
    CliRow("cli_hangup_mid_transfer", "terminal: SIGHUP in the middle of the transfer", "hangup",
           ends=f"\"{e2e.SUCCESS_TEXT}\"; the flash matches", status="0"),
    CliRow("cli_interrupt_in_reboot_pause", "terminal: one Ctrl-C right after \"Rebooting to update mode...\"",
           "reboot_pause", ends=f"the warning, then \"{e2e.SUCCESS_TEXT}\"", status="0"),
    CliRow("cli_sleep_lock", "terminal: the computer is kept awake during the update and allowed to sleep after "
           "(logind played by python3-dbusmock)", "sleep_lock",
           ends="a sleep lock of \"Trelm Drum OS Update\" during the transfer, none after", status="0"),
    CliRow("cli_detect_names_loop", "terminal: detect names a port that sends the query straight back", "detect_loop",
           ends=f"\"MIDI in '{ECHO}' returns what is sent to '{ECHO}': a MIDI loop, not an instrument\"", status="0"),
    CliRow("cli_version_policy", "terminal: the instrument already runs the carried OS; then a newer one",
           "version_policy", ends="nothing sent but the version queries, both times", status="0, 11"),
    CliRow("cli_hostile_port_name", "terminal: list and detect with a port named with escape sequences",
           "hostile_name", ends=f"the name shown as \"{HOSTILE_SHOWN}\"; --json keeps it", status="0, 4, 0"),
    CliRow("cli_stop_signals", "terminal: SIGTERM and Ctrl-C at the question, SIGTERM after the reboot request "
           "and during the transfer", "stop_signals",
           ends="a result that says where the instrument was left; nothing sent after the signal",
           status="9 within 1 s, each time"),
    CliRow("cli_detect_shared_input", "terminal: two instruments answer one query on one input (a thru box "
           "feeds both, a merger brings both replies to one input)", "detect_shared_input",
           ends=f"\"{SHARED_TEXTS[0]}\" and \"{SHARED_TEXTS[1]}\"; update --auto \"{SHARED_AUTO_TEXT}\"",
           status="0, 2"),
]
ROWS_BY_NAME = {row.name: row for row in ROWS}
RUNNERS.update({"output_closed": run_output_closed, "hangup": run_hangup, "reboot_pause": run_interrupt_in_reboot_pause,
                "version_policy": run_version_policy, "sleep_lock": run_sleep_lock, "stop_signals": run_stop_signals,
                "hostile_name": run_hostile_name,
                "detect_loop": run_detect_loop, "detect_shared_input": run_detect_shared_input})


def run_row(row, args):
    started = time.monotonic()
    fresh = LINK.clean_start(args)
    run = None
    try:
        run = Run(args, row)
        if fresh:
            run.judge.notes.append(fresh)
        RUNNERS[row.kind](run)
    except e2e.SetupError as error:
        if run is None:
            raise
        run.judge.problems.append(f"set-up: {error}")
    finally:
        if run is not None:
            run.stop_all()
            LINK.judge_after(run)
    judge = run.judge
    e2e.log(f"{'PASS' if not judge.problems else 'FAIL'} {row.name}: {row.what}")
    e2e.log(f"  duration: {time.monotonic() - started:.1f} s")
    for note in judge.notes:
        e2e.log(f"  {note}")
    for problem in judge.problems:
        e2e.log(f"  PROBLEM: {problem}")
    if judge.problems:
        for proc in run.procs:
            e2e.log(f"  --- last lines of {proc.log_path}")
            for line in proc.lines()[-25:]:
                e2e.log(f"    {line}")
        LINK.report(args, run)
    return judge.problems


def update_seconds(args, windows):
    """The whole update against a fresh instrument (its own erase time), with the terminal and
    then with the window, both with their ports given: (terminal, window) seconds from the
    start of the update to "Update completed successfully.", or None."""
    e2e.Windows.on = windows
    run = Run(args, CliRow("speed_windows" if windows else "speed_linux", "", "speed"))
    try:
        run.start_sim(name="sim-terminal", erase_time_ms=None)
        code, objs, _took = run.cli(*update_args())
        terminal = result(objs).get("seconds") if code == EXIT_OK else None
        run.judge.check(terminal is not None, f"the terminal's update ended with exit status {code}")
        for proc in run.procs:
            proc.stop(signal.SIGTERM, timeout=10)
        window = window_update_seconds(run, SIM, SIM)
    finally:
        run.stop_all()
    for problem in run.judge.problems:
        e2e.log(f"  PROBLEM ({'Windows' if windows else 'Linux'}): {problem}")
    return terminal, window, run.judge.problems


def cmd_speed(args):
    """The driver path's speed: the same update with the Linux executables over JACK and with
    the Windows ones under Wine over the Wine MIDI driver, on the same servers and instrument."""
    linux = argparse.Namespace(**vars(args))
    linux.cli, linux.tool = args.linux_cli, args.linux_tool
    figures = {"Linux": update_seconds(linux, False), "Windows": update_seconds(args, True)}
    problems = figures["Linux"][2] + figures["Windows"][2]
    for index, what in ((0, "terminal"), (1, "window")):
        lin, win = figures["Linux"][index], figures["Windows"][index]
        ratio = f"{win / lin:.2f}" if lin and win else "n/a"
        e2e.log(f"driver path, {what}: Linux {lin or 0:.1f} s, Windows under Wine {win or 0:.1f} s: "
                f"Windows/Linux ratio {ratio}")
    return 1 if problems else 0


# What the Windows run of a row (--windows: trelm-os-update-cli.exe under Wine, through the Wine
# MIDI driver) does besides ending the same way, by the row's kind.
WINDOWS_NOTES = {
    "mirror": "the same",
    "from_detect": "the same; the window is trelm-os-update.exe",
    "detect_among": "the same; the silent and echoing ports reach Wine through the driver too",
    "detect_off": "the same",
    "interrupt": "the same; Ctrl-C is SIGINT to the Wine process, which Wine hands to the program as the console's Ctrl-C",
    "no_port": "the same",
    "detect_loop": "the same; the looping port reaches Wine through the driver",
    "version_policy": "the same",
    "reboot_pause": "the same; Ctrl-C is SIGINT to the Wine process",
    "detect_shared_input": "the same; the thru box and the merger are JACK connections behind the port that the "
                           "driver offers",
    "output_closed": "the same; the pipeline starts trelm-os-update-cli.exe under Wine",
    "forms": "the same, judged by what the terminal shows: Wine's console repaints the pseudo-terminal cell by "
             "cell in cursor controls, read back through a small terminal-screen interpreter "
             "(tests/e2e/terminal_screen.py)",
}
# Rows whose subject Windows does not have: they run on Linux only.
LINUX_ONLY = {
    "hangup": "Linux only: a hang-up is a POSIX signal; a Windows console that closes ends its programs",
    "sleep_lock": "Linux only: the sleep lock is logind's; Windows is kept awake by SetThreadExecutionState",
    "hostile_name": "Linux only for now: not yet run through the Wine MIDI driver, whose names are the WinMM "
                    "product names",
    "stop_signals": "Linux only: SIGTERM is a POSIX signal; nothing sends one to a Windows program",
}


def cmd_table():
    """The rows as a Markdown table (docs/terminal-matrix.md)."""
    import guest_rows  # the MIDI guest's rows are these rows on other links  # noqa: PLC0415

    e2e.log("| row | what the user meets | the terminal ends with | exit status | under Wine (Windows) "
            "| in the MIDI guest (Linux) |")
    e2e.log("|---|---|---|---|---|---|")
    for row in ROWS:
        windows = WINDOWS_NOTES.get(row.kind) or LINUX_ONLY[row.kind]
        if row.window_row is not None and row.window_row.kill_after_blocks:
            windows = (f"\"{e2e.TIMEOUT_TEXT}\", {EXIT_TIMEOUT}: the Wine MIDI driver's relay hears of the killed "
                       f"client only after the reply timeout")
        in_guest = guest_rows.table_cell(row)
        if row.window_row is not None and row.window_row.kill_after_blocks:
            # Behind a USB interface the instrument's end takes no port with it (guest.UsbLink).
            in_guest = in_guest.removesuffix(": the same") + (f": \"{e2e.TIMEOUT_TEXT}\", {EXIT_TIMEOUT}: the "
                                                                f"interface stays when the instrument behind it is "
                                                                f"switched off")
        if row.window_row is not None:
            w = row.window_row
            e2e.log(f"| `e2e_{row.name}` | {w.what} ({w.how}) | \"{w.expect}\" | {expected_exit(w)} | {windows} "
                    f"| {in_guest} |")
        else:
            e2e.log(f"| `e2e_{row.name}` | {row.what.removeprefix('terminal: ')} | {row.ends} | {row.status} "
                    f"| {windows} | {in_guest} |")
    return 0


# ---- the MIDI trace (--trace FILE, docs/midi-trace.md) -------------------------------------------

TRACE_LINE_RE = re.compile(r"^\d+\.\d{6} (send|recv)((?: [0-9A-F]{2})+) \| (.+)$")


def read_trace(run, path, program):
    """The messages of a --trace file as "send control CQryVersion", ..., its form checked."""
    lines = path.read_text().splitlines() if path.exists() else []
    run.judge.check(len(lines) >= 2 and lines[0].startswith(f"# {program} ")
                    and lines[-1].startswith("# end of trace after "), f"the trace's notes: {lines[:1]} ... {lines[-1:]}")
    seen = []
    for line in lines[1:-1]:
        m = TRACE_LINE_RE.match(line)
        if not run.judge.check(m is not None, f"not a trace line: {line!r}"):
            continue
        data = m.group(2).split()
        run.judge.check(data[0] == "F0" and data[-1] == "F7" and data[1] == "7D", f"not a frame of ours: {line!r}")
        seen.append(f"{m.group(1)} {m.group(3)}")
    return seen


def check_update_trace(run, path, sim):
    """A whole update's trace: every data block the instrument answered, and the verification last."""
    seen = read_trace(run, path, "trelm-os-update")
    blocks = sum(1 for l in sim.lines() if e2e.ANSWERED_RE.search(l) and " it CReqXfrData " in l)
    sent = seen.count("send transfer CReqXfrData")
    run.judge.check(sent == blocks and seen.count("recv transfer CAckXfrData") == blocks,
                    f"window trace: {sent} data blocks sent, the instrument answered {blocks}")
    run.judge.check(seen[-2:] == ["send control CQryVersion", "recv control CRpyVersion"],
                    f"window trace does not end with the verification: {seen[-2:]}")
    run.judge.check(not any("not ours" in m for m in seen), "window trace: a message not ours")
    run.judge.notes.append(f"window trace: {len(seen)} messages, {sent} data blocks")


def run_trace(run):
    """update --trace against an instrument that runs the carried OS already: the update ends at
    the version check, so the trace is short: the two version queries, each followed by its reply."""
    version, build = CARRIED
    sim = run.start_sim(["--os-version", version, "--os-build", build])
    trace = run.work / "trace.txt"
    code, objs, _took = run.cli(*update_args(), "--trace", e2e.tool_path(trace))
    run.judge.check(code == EXIT_OK, f"exit status {code}, result {result(objs)}")
    seen = read_trace(run, trace, "trelm-os-update-cli")
    asked = ["send control CQryVersionSpec", "recv control CRpyVersionSpec"] * 2  # the OS's, the boot code's
    run.judge.check(seen == asked, f"the trace holds {seen}, expected {asked}")
    answered = sim_requests(sim)
    run.judge.check(len(answered) == 2, f"the instrument answered {answered}")
    run.judge.notes.append(f"trace: {seen}")


ROWS += [
    CliRow("cli_trace", "terminal: update --trace FILE against an instrument that runs the carried OS", "trace",
           ends="a trace of the two version queries, each followed by its reply", status="0"),
]
ROWS_BY_NAME = {row.name: row for row in ROWS}
RUNNERS["trace"] = run_trace
WINDOWS_NOTES["trace"] = "the same; the tool is given the trace file's name on Wine's drive for /"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("rows")
    p.add_argument("--windows", action="store_true", help="only the rows that also run under Wine")
    sub.add_parser("table")
    p = sub.add_parser("run")
    p.add_argument("row", choices=list(ROWS_BY_NAME))
    for option in ("--state", "--cli", "--tool", "--sim", "--image", "--lister", "--peers"):
        p.add_argument(option, required=True)
    p.add_argument("--work", default="cli-e2e-rows")
    e2e.add_windows_options(p)
    p = sub.add_parser("speed", help="the update with the Linux and the Windows executables (--cli, --tool: "
                                     "the Windows ones)")
    for option in ("--state", "--cli", "--tool", "--linux-cli", "--linux-tool", "--sim", "--image", "--lister",
                   "--windows-lister"):
        p.add_argument(option, required=True)
    p.add_argument("--peers", default="")
    p.add_argument("--work", default="cli-e2e-rows")
    p.set_defaults(windows=True)
    args = parser.parse_args(argv)
    return e2e.guarded(lambda: dispatch(args))


def dispatch(args):
    if args.command == "rows":
        for row in ROWS:
            if not (args.windows and row.kind in LINUX_ONLY):
                e2e.log(row.name)
        return 0
    if args.command == "table":
        return cmd_table()
    e2e.use_windows_options(args)
    if args.command == "speed":
        return cmd_speed(args)
    return 1 if run_row(ROWS_BY_NAME[args.row], args) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
