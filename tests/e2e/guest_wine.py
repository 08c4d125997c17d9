#!/usr/bin/env python3
"""The Windows programs under Wine in the MIDI guest (scripts/midi-guest), through Wine's own
ALSA MIDI driver with no driver of ours registered, and a USB MIDI interface that the kernel's
snd-usb-audio serves, the virtual instrument behind it:
  - trelm-os-update-cli.exe: the update (detect, then update --auto --yes) and every failure row
    of docs/terminal-matrix.md, each ending with its text and exit status, the flash matching
    where it succeeds;
  - trelm-os-update.exe: the update row of the window's matrix, the interface chosen in "MIDI
    Interfaces" by the name Wine gives it (guest_window.py drives the window).

  guest_wine.py rows
  guest_wine.py run --cli C --tool T --sim S --image I --lister L --work DIR [ROW...]

The Wine prefix is made on this machine (wineboot, 10 s here against 77 s in the guest) in the
work folder, without any MIDI driver setting, so Wine uses its own; each guest runs on an
overlay of it, so its writes stay in the guest. One guest runs all rows: the boot and Wine's
first start are paid once. Standard library only. Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cli_e2e  # noqa: E402  (the terminal's rows and their judging)
import e2e  # noqa: E402
import guest  # noqa: E402
import guest_window  # noqa: E402  (the interface's names, the instrument behind it, the window row)

# The terminal's rows that run here: the update, then every row whose update fails.
UPDATE = cli_e2e.CliRow("guest_wine_cli_update_auto", "detect finds the instrument behind the USB interface, "
                        "update --auto --yes installs and verifies", "guest_wine_update_auto")
FAILURES = [cli_e2e.CliRow(f"guest_wine_{row.name}", row.what, "mirror", row.window_row)
            for row in cli_e2e.ROWS if row.kind == "mirror" and not row.window_row.success]
WINDOW = "guest_wine_window_update"
ROWS = [UPDATE, *FAILURES]
ROW_NAMES = [row.name for row in ROWS] + [WINDOW]
# Wine's own driver names a sequencer port "<client> - <port>".
WINE_NAME = f"{guest.INTERFACE_CLIENT} - {guest.INTERFACE_PORT}"
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def make_prefix(prefix):
    """A fresh Wine prefix on this machine, with no MIDI driver setting: Wine's own driver."""
    env = dict(os.environ, WINEPREFIX=str(prefix), **WINE_ENV)
    t0 = time.monotonic()
    subprocess.run(["rm", "-rf", str(prefix)], check=True)
    Path(prefix).parent.mkdir(parents=True, exist_ok=True)
    for argv in (["wineboot", "-i"],
                 # A crashing program prints its backtrace instead of waiting in a dialog.
                 ["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD",
                  "/d", "0", "/f"]):
        subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    if not (Path(prefix) / "system.reg").exists():
        raise e2e.SetupError(f"wineboot made no prefix in {prefix}")
    e2e.log(f"Wine prefix made on this machine in {time.monotonic() - t0:.1f} s")


def wine_in_guest(prefix):
    """In the guest: the prefix as an overlay (its writes stay here), one persistent wineserver,
    and Wine's own services started once. Returns the environment for Wine programs."""
    top = Path("/tmp/wine")
    for sub in ("upper", "scratch", "prefix"):
        (top / sub).mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    f"lowerdir={prefix},upperdir={top / 'upper'},workdir={top / 'scratch'}", str(top / "prefix")],
                   check=True)
    os.environ.update(WINEPREFIX=str(top / "prefix"), **WINE_ENV)
    t0 = time.monotonic()
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-p"], **quiet, timeout=60)
    subprocess.run(["wine", "cmd", "/c", "exit"], **quiet, timeout=300)
    drivers = subprocess.run(["wine", "reg", "query", r"HKCU\Software\Wine\Drivers"], capture_output=True,
                             text=True, stdin=subprocess.DEVNULL, timeout=60)
    if "Audio" in drivers.stdout:
        raise e2e.SetupError(f"the prefix names a MIDI driver: {drivers.stdout.strip()}")
    e2e.log(f"Wine's first start in the guest: {time.monotonic() - t0:.1f} s")


class WineUsbLink(guest.UsbLink):
    """The terminal's rows with the Windows terminal under Wine, on the guest's X server (Wine
    gives the toolkit timers only with a display), through Wine's own driver: the instrument
    behind the USB interface, whose name Wine gives it."""

    name = "USB, the Windows terminal under Wine's own MIDI driver"

    def __init__(self, display):
        self.display = display
        self.found = False

    def servers(self, args):
        return {"display": self.display, "jack_server": None}

    def prepare(self, run):
        ins, outs = guest.listed(run)
        if guest.entry(ins, WINE_NAME) != WINE_NAME or guest.entry(outs, WINE_NAME) != WINE_NAME:
            raise e2e.SetupError(f"the interface is not listed as Wine's own driver names it ('{WINE_NAME}'): "
                                 f"in {ins}, out {outs}")
        self.instrument, self.found = WINE_NAME, True

    def wait_no_instrument(self, run):
        if not self.found:  # the interface stays plugged in, under the same name, from row to row
            self.prepare(run)


def run_update_auto(run):
    """What a user of the Windows tool does: detect, then update --auto --yes."""
    sim = run.start_sim()
    code, objs, took = run.cli("detect", "--json", "--wait", str(cli_e2e.DETECT_WAIT_MS))
    found = [o for o in objs if o.get("type") == "instrument"]
    port = cli_e2e.LINK.instrument
    run.judge.check(code == cli_e2e.EXIT_OK and [(o.get("in"), o.get("out")) for o in found] == [(port, port)],
                    f"detect: exit status {code}, found {found}")
    run.judge.notes.append(f"detect: {[o.get('text') for o in found]} in {took:.1f} s, exit status {code}")
    code, objs, took = run.cli("update", "--auto", "--yes", "--json")
    row = e2e.Row("update", "", "", e2e.SUCCESS_TEXT, success=True, on_the_way=e2e.SUCCESS_ROAD)
    cli_e2e.judge_update(run.judge, row, code, objs, cli_e2e.EXIT_OK)
    run.judge.notes.append(f"update --auto took {took:.1f} s")
    if not run.judge.problems:
        cli_e2e.check_flash(run, sim)


cli_e2e.RUNNERS["guest_wine_update_auto"] = run_update_auto


def terminal_column():
    """What each row of docs/terminal-matrix.md does here: {terminal row name: text}."""
    test = "`wine_guest_rows`"
    column = {row.window_row and f"cli_{row.window_row.name}": f"the same, exit status included ({test})"
              for row in FAILURES}
    column["cli_update_from_detect"] = (f"detect finds '{WINE_NAME}', update --auto --yes verifies; the flash matches "
                                        f"({test}); the window's update too")
    return column


def inside(args):
    e2e.Windows.on, e2e.Windows.lister = True, args.lister
    work = Path(args.work)
    wine_in_guest(work / "wineprefix")
    # Under Wine the toolkit's timers need a display, the terminal's too (docs/terminal-matrix.md).
    xvfb_pid, display = e2e.start_xvfb(work / "xvfb.log")
    failed = []
    try:
        cli_e2e.LINK = WineUsbLink(display)
        failed = [row.name for row in ROWS if row.name in args.rows and cli_e2e.run_row(row, args)]
        update = e2e.ROWS_BY_NAME["update"]
        if WINDOW in args.rows and not guest_window.run_window_row(args, update, WINDOW,
                                                                   f"the Windows window: {update.what}", display):
            failed.append(WINDOW)
    finally:
        e2e.stop_server(xvfb_pid, "Xvfb")
        subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, timeout=30)
    return e2e.rows_passed(len(args.rows), failed)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("rows")
    for name in ("run", "inside"):
        p = sub.add_parser(name)
        guest_window.add_run_options(p)
        p.add_argument("--lister", required=True, help="wine-list-devices.exe: the devices as the dialog lists them")
        p.add_argument("--state", default="")  # the JACK rows' fixture: none in the guest
    args = parser.parse_args(argv)
    try:
        if args.command == "rows":
            for name in ROW_NAMES:
                e2e.log(name)
            return 0
        args.rows = args.rows or ROW_NAMES
        unknown = set(args.rows) - set(ROW_NAMES)
        if unknown:
            raise e2e.SetupError(f"no such rows: {sorted(unknown)}")
        if args.command == "inside":
            return inside(args)
        prefix = Path(args.work).resolve() / "wineprefix"
        if not (prefix / "system.reg").exists():  # the guests' overlays leave it as made
            make_prefix(prefix)
        # Without address randomisation, as scripts/test-windows runs Wine: a Wine start can
        # otherwise fail, about once in 10,000, where the kernel puts the heap.
        return guest_window.boot(args, __file__, launcher=("setarch", "x86_64", "--addr-no-randomize"),
                                 extra=("--lister", args.lister))
    except e2e.SetupError as error:
        e2e.log(f"set-up error: {error}")
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
