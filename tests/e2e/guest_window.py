#!/usr/bin/env python3
"""The window in the MIDI guest (scripts/midi-guest): trelm-os-update under an X server of the
guest's own, through a USB MIDI interface that the kernel's snd-usb-audio serves, with the
virtual instrument behind it. As a Linux user meets it: "MIDI Interfaces" lists the interface
under the name the tool's own listing gives it (trelm-os-update-cli list), the interface is
chosen there by that name, the window shows the instrument's OS, Update, the texts on the way,
and at the end Done, or the close box after a failure.

  guest_window.py rows
  guest_window.py run --cli C --tool T --sim S --image I --work DIR [ROW...]
  guest_window.py table-notes          what the rows show, for the matrix documents

One guest runs all rows (a boot costs about 5 s). The window driving is shared with the window
row of the Windows tool under Wine (guest_wine.py). Standard library only. Exit status: 0 pass,
1 fail, 2 set-up error.
"""

import argparse
import json
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e  # noqa: E402  (processes, the X server, the window driver, the rows)
import guest  # noqa: E402  (the MIDI guest)

# Time-outs in the guest: its emulated processor is several times slower than this machine's.
GUEST_TIMEOUT_MS = 3000
# The rows of the window's matrix that run here: the whole update and two failures.
ROW_NAMES = ("update", "erase_refused", "killed_mid_transfer")
GUEST_SECONDS = 600


def test_name(row_name):
    return f"guest_window_{row_name}"


def interface_names(cli, env):
    """The USB interface's MIDI input and output as the tool lists them: the one entry of each
    side that carries the interface's product name. (The tool's own listing, so the names follow
    whatever form the tool gives ALSA ports.)"""
    run = subprocess.run(e2e.program(cli, "list", "--json"), env=env, capture_output=True, text=True,
                         timeout=120, stdin=subprocess.DEVNULL)
    ports = {"in": [], "out": []}
    for line in run.stdout.splitlines():
        if line.startswith('{"type":"port"'):
            port = json.loads(line)
            ports[port["side"]].append(port["name"])
    found = {}
    for side, names in ports.items():
        ours = [n for n in names if guest.PRODUCT.casefold() in n.casefold()]
        if len(ours) != 1:
            raise e2e.SetupError(f"the tool's {side} list does not hold the interface once: {names} "
                                 f"(exit status {run.returncode}, {run.stderr.strip()[-300:]})")
        found[side] = (ours[0], names.index(ours[0]))
    return found["in"], found["out"], ports


def start_sim(sim, image, sim_args, erase_time_ms, env, log_path):
    """The virtual instrument behind the interface (on its gadget side); the port through which it
    attaches is listed too, under the simulator's name, never the interface's."""
    erase = [] if erase_time_ms is None else ["--erase-time", str(erase_time_ms)]
    proc = e2e.Process("trelm-drum-sim", [sim, *guest.SIM_ATTACH, "--os-version", "1.07", "--os-build", "170",
                                          "--expect-image", image, *erase, *sim_args], env, log_path)
    if proc.wait_for(r"ready on", 30) is None:
        raise e2e.SetupError(f"trelm-drum-sim did not get ready: {proc.lines()[-5:]}")
    return proc


def window_row(row, tool, screen, sim, names, work, notes):
    """One row of the window's matrix with the started tool: the ports chosen in "MIDI
    Interfaces" by the interface's name (a first run: nothing saved), the instrument's OS shown,
    Update, the texts, then Done or the close box. Returns the driver's problems."""
    (in_name, in_index), (out_name, out_index) = names
    driver = e2e.ToolDriver(screen, tool.log_path, tool.alive)
    try:
        main = driver.main_window(timeout=90)
        if main is None:
            return driver.problems
        if not driver.choose_ports(in_index, out_index, "select"):
            return driver.problems
        driver.check(driver.wait_for(r"ports: stream opened$", 20) is not None, "the chosen ports were not opened")
        notes.append(f"chosen in the dialog: in '{in_name}' (entry {in_index + 1}), out '{out_name}' "
                     f"(entry {out_index + 1})")
        if not driver.update_from_version(main, sim, row, notes, 30, 120):
            return driver.problems
        # Behind a USB interface the interface stays when the instrument is switched off: the
        # reply timeout tells, not the loss of the ports.
        expect = e2e.TIMEOUT_TEXT if row.kill_after_blocks else row.expect
        final = driver.settle(GUEST_TIMEOUT_MS / 1000.0 * 3 + 120, expect)
        seen = e2e.statuses(tool.log_path)
        driver.check(final == expect, f"the run ended with '{final}', expected '{expect}'")
        driver.check(e2e.in_order(seen, row.on_the_way),
                     f"texts on the way missing or out of order: wanted {row.on_the_way} within {seen}")
        notes.append(f"final text: {final}")
        if row.success:
            driver.press_done(main, tool.wait_exit)
        else:
            took = driver.close_without_question(main, tool.wait_exit)
            notes.append(f"window closed {took:.2f} s after the close request, without a question")
        # The settings are written out when the tool ends.
        saved = e2e.read_settings(work / "config")
        driver.check((saved.get("/MIDI/In/Name"), saved.get("/MIDI/Out/Name")) == (in_name, out_name),
                     f"the dialog's choice is not saved as '{in_name}' and '{out_name}': {saved}")
        if row.success and not driver.problems:
            status = sim.stop(signal.SIGTERM, timeout=10)
            e2e.check_flash(driver, sim.lines(), status, work, (in_name, out_name))
    finally:
        if tool.alive():
            tool.stop(signal.SIGTERM)
    return driver.problems


def window_column():
    """What each row of docs/failure-matrix.md does here: {window row name: text}."""
    column = {name: "the same (`e2e_guest_window`)" for name in ROW_NAMES}
    column["update"] = ("the same (`e2e_guest_window`), the interface chosen in the dialog by the name the tool "
                        "lists; and the Windows window under Wine's own MIDI driver (`wine_guest_rows`)")
    column["killed_mid_transfer"] = (f"\"{e2e.TIMEOUT_TEXT}\" (`e2e_guest_window`): the USB interface stays when "
                                     "the instrument behind it is switched off, so nothing but the reply timeout tells")
    return column


def report(name, what, problems, notes, started, procs):
    e2e.log(f"{'PASS' if not problems else 'FAIL'} {name}: {what}")
    e2e.log(f"  duration: {time.monotonic() - started:.1f} s")
    for note in notes:
        e2e.log(f"  {note}")
    for problem in problems:
        e2e.log(f"  PROBLEM: {problem}")
    if problems:
        for proc in procs:
            e2e.log(f"  --- last lines of {proc.log_path}")
            for line in proc.lines()[-25:]:
                e2e.log(f"    {line}")


def row_env(work, display):
    (work / "config").mkdir(parents=True, exist_ok=True)
    (work / "runtime").mkdir(mode=0o700, exist_ok=True)
    env = e2e.run_env(display, work, GUEST_TIMEOUT_MS)
    if display is None:
        del env["DISPLAY"]  # the terminal needs none
    return env


def run_window_row(args, row, test, what, display):
    """One window row with a fresh instrument and settings folder: set up, driven, reported.
    True when it passed."""
    work = Path(args.work) / test
    work.mkdir(parents=True, exist_ok=True)
    env = row_env(work, display)
    if e2e.Windows.on:
        e2e.write_wine_settings(None, None)  # a first run: the prefix's registry holds no choice
    started, notes, problems, procs = time.monotonic(), [], [], []
    try:
        sim = start_sim(args.sim, args.image, row.sim_args, row.erase_time_ms, env, work / "sim.log")
        procs.append(sim)
        names = interface_names(args.cli, env)[:2]  # with the instrument's own port listed too
        tool = e2e.Process("trelm-os-update", e2e.program(args.tool, "--verbose"), env, work / "tool.log")
        procs.append(tool)
        problems = window_row(row, tool, e2e.Screen(display), sim, names, work, notes)
        if not problems:
            notes.append(f"the window ended with exit status {tool.wait_exit(10)}")
    except e2e.SetupError as error:
        problems = [f"set-up: {error}"]
    finally:
        for proc in procs:
            if proc.alive():
                proc.stop(signal.SIGTERM, timeout=10)
    report(test, what, problems, notes, started, procs)
    return not problems


def inside(args):
    """In the guest: an X server, then each row."""
    xvfb_pid, display = e2e.start_xvfb(Path(args.work) / "xvfb.log")
    try:
        failed = [name for name in args.rows
                  if not run_window_row(args, e2e.ROWS_BY_NAME[name], test_name(name), e2e.ROWS_BY_NAME[name].what,
                                        display)]
    finally:
        e2e.stop_server(xvfb_pid, "Xvfb")
    return 1 if failed else 0


def boot(args, script, launcher=(), extra=()):
    """On this machine: one guest with a USB interface runs `script inside` on every row
    (started through `launcher`, a command that runs the rest; `extra`: further options)."""
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    argv = [*launcher, "python3", str(Path(script).resolve()), "inside",
            "--cli", args.cli, "--tool", args.tool, "--sim", args.sim, "--image", args.image,
            "--work", str(work), *extra, "--", *args.rows]
    t0 = time.monotonic()
    done = guest.run(argv, usb=1, shares=[work], mem=2048, timeout=GUEST_SECONDS)
    e2e.log(f"guest: {time.monotonic() - t0:.1f} s from QEMU's start to its end, exit status {done.returncode}")
    return done.returncode


def add_run_options(parser):
    for option in ("--cli", "--tool", "--sim", "--image", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("rows", nargs="*")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("rows")
    add_run_options(sub.add_parser("run"))
    add_run_options(sub.add_parser("inside"))
    args = parser.parse_args(argv)
    try:
        if args.command == "rows":
            for name in ROW_NAMES:
                e2e.log(test_name(name))
            return 0
        args.rows = args.rows or list(ROW_NAMES)
        if args.command == "inside":
            return inside(args)
        return boot(args, __file__)
    except e2e.SetupError as error:
        e2e.log(f"set-up error: {error}")
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
