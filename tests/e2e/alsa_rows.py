#!/usr/bin/env python3
"""End-to-end rows of the ALSA side: MIDI out of reach, and the names of USB interfaces.

  alsa_rows.py rows                       the rows, one name a line (CMake makes a test of each)
  alsa_rows.py table                      the rows as Markdown (docs/terminal-matrix.md, failure-matrix.md)
  alsa_rows.py run ROW --cli C --tool T --sim S --image I --work DIR

Host rows run here, with the environment the row controls: this machine's sequencer (skipped where
/dev/snd/seq exists) and a JACK server name that nobody runs. Guest rows run in the MIDI guest
(scripts/midi-guest, tests/e2e/guest.py): they boot it with the interfaces they need and run
themselves inside it ("alsa_rows.py inside ROW ..."). Standard library only. Exit status: 0 pass,
1 fail, 2 set-up error, 77 skipped.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import e2e  # noqa: E402  (processes, settings, the X server and the window driver)

EXIT_OK, EXIT_NO_SUCH_PORT, EXIT_NO_ANSWER, EXIT_UNREACHABLE = 0, 3, 4, 12
SKIP = 77

NO_SYSTEM_TEXT = ("No MIDI devices can be reached: there is no ALSA sequencer (/dev/snd/seq does not exist) and no "
                  "JACK server is running. Load the sequencer with 'sudo modprobe snd-seq', or start a JACK server.")
DENIED = "No MIDI devices can be reached: /dev/snd/seq cannot be opened (permission denied)."
DENIED_ROOT_TEXT = (DENIED + " Only root may open it on this system: install udev, which gives it to the group "
                    "'audio', then add your user to that group and log in again.")
DENIED_GROUP_TEXT = DENIED + " Add your user to the group 'audio' and log in again."

PORT = "Trelm Drum MIDI 1"
SN_A, SN_B = "0042", "0043"
PORT_A, PORT_B = f"{PORT} (SN {SN_A})", f"{PORT} (SN {SN_B})"
COULD_BE = f"MIDI input '{PORT}' could be '{PORT_A}' or '{PORT_B}'"
AMBIGUOUS_TEXT = f"{COULD_BE}: name one with --in ('list' shows the ports)"
AMBIGUOUS_LINE = f"The saved {COULD_BE}: choose one."
COMMANDS = (("list",), ("detect",), ("info", "--in", PORT, "--out", PORT),
            ("update", "--yes", "--in", PORT, "--out", PORT))


@dataclass
class Row:
    name: str
    what: str       # what the user meets
    ends: str       # what the terminal (and the window) end with
    status: str     # exit statuses
    guest: bool


ROWS = [
    Row("alsa_no_midi_system", "no ALSA sequencer and no JACK server: list, detect, info, update and the window",
        f"\"{NO_SYSTEM_TEXT}\"; the dialog shows it above its lists", "12, 12, 12, 12", False),
    Row("guest_alsa_no_permission",
        "run as a user without access to /dev/snd/seq: root's alone (no udev), then the group 'audio''s as udev "
        "leaves it", f"\"{DENIED_ROOT_TEXT}\" (the window's dialog shows it above its lists), then "
        f"\"{DENIED_GROUP_TEXT}\"; each of list, detect, info, update", "12 each", True),
    Row("guest_alsa_names",
        f"two USB interfaces of one product (serial numbers {SN_A}, {SN_B}), virtual rawmidi ports and Midi "
        f"Through; one unplugged, one moved to another socket and back; names saved earlier",
        f"'{PORT_A}' and '{PORT_B}', the same after each replug; the name saved while one was alone: "
        f"\"{AMBIGUOUS_TEXT}\" (the window's dialog: \"{AMBIGUOUS_LINE}\" above its lists); "
        f"alone again, it and the serial number's name reach the instrument, in the new socket too",
        "0, 3, 0, 0, 0", True),
]
ROWS.append(
    Row("guest_alsa_names_by_socket",
        "two USB interfaces of one product without serial numbers; the first moved to another socket",
        f"'{PORT} (USB 1-1)' and '{PORT} (USB 2-1)'; the first's name finds it while it stays in its socket; "
        f"moved, the name could be either and the tool says so", "4, 3", True))
ROWS_BY_NAME = {row.name: row for row in ROWS}


class Judge:
    def __init__(self):
        self.problems, self.notes = [], []

    def check(self, ok, text):
        if not ok:
            self.problems.append(text)
        return ok


def result_of(stdout):
    for line in stdout.splitlines():
        try:
            obj = json.loads(line)
        except ValueError:
            continue
        if obj.get("type") == "result":
            return obj
    return {}


def cli(args, env, *cli_args, user=None, timeout=60):
    """(exit status, standard output, standard error) of one terminal command."""
    argv = [args.cli, *cli_args]
    if user:
        argv = ["setpriv", f"--reuid={user}", "--regid=nogroup", "--clear-groups", *argv]
    proc = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
    return proc.returncode, proc.stdout, proc.stderr


def check_unreachable(judge, args, env, text, user=None):
    """Every command ends with the text and exit status 12, in words and in JSON."""
    for command in COMMANDS:
        code, _out, err = cli(args, env, *command, user=user)
        judge.check(code == EXIT_UNREACHABLE, f"'{command[0]}' ended with exit status {code}, not 12")
        judge.check(err.strip() == f"trelm-os-update-cli: {text}", f"'{command[0]}' said {err.strip()!r}")
        code, out, _err = cli(args, env, *command, "--json", user=user)
        result = result_of(out)
        judge.check(code == EXIT_UNREACHABLE and result.get("outcome") == "midi-unreachable"
                    and result.get("text") == text, f"'{command[0]} --json' gave {code}, {result}")


def tool_env(work, jack_server):
    env = e2e.run_env("", work, None, jack_server)
    env.pop("DISPLAY", None)
    return env


def run_no_midi_system(judge, args, work):
    if os.path.exists("/dev/snd/seq"):
        print("skipped: this machine has an ALSA sequencer")
        return SKIP
    env = tool_env(work, f"trelm-absent-{os.getpid()}")  # a server name that nobody runs
    check_unreachable(judge, args, env, NO_SYSTEM_TEXT)
    check_window_line(judge, args, env, work, NO_SYSTEM_TEXT)
    return 0


def check_window_line(judge, args, env, work, text, user=None):
    """The window: its dialog says it above its lists (the --verbose log has each such line)."""
    xvfb, display = e2e.start_xvfb(work / "xvfb.log")
    tool = None
    try:
        env = dict(env, DISPLAY=display)
        argv = [args.tool, "--verbose"]
        if user:
            argv = ["setpriv", f"--reuid={user}", "--regid=nogroup", "--clear-groups", *argv]
        tool = e2e.Process("trelm-os-update", argv, env, work / "tool.log")
        driver = e2e.ToolDriver(e2e.Screen(display), work / "tool.log", tool.alive)
        main = driver.main_window()
        dialog = driver.screen.find(e2e.DIALOG_TITLE, 10)
        if judge.check(main is not None and dialog is not None, "the window or its dialog did not appear"):
            judge.check(driver.wait_for(re.escape(f"MIDI Interfaces: {text}"), 5) is not None,
                        f"the dialog did not show the line: {tool.lines()[-5:]}")
            driver.screen.focus(dialog)
            driver.screen.keys("Escape")
            driver.screen.wait_gone(e2e.DIALOG_TITLE, 3)
            driver.close_without_question(main, tool.wait_exit)
        judge.problems += driver.problems
    finally:
        if tool:
            tool.stop()
        e2e.stop_xvfb_pid(xvfb)


# ---- inside the guest ----------------------------------------------------------------------------

def run_no_permission_inside(judge, args, work):
    env = tool_env(work, f"trelm-absent-{os.getpid()}")
    # A home of its own that the user may write.
    home = Path("/tmp/nobody")
    home.mkdir(mode=0o777, exist_ok=True)
    os.chmod(home, 0o777)
    env.update({"HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"), "XDG_RUNTIME_DIR": str(home)})
    check_unreachable(judge, args, env, DENIED_ROOT_TEXT, user="nobody")
    check_window_line(judge, args, env, work, DENIED_ROOT_TEXT, user="nobody")
    # As udev leaves it on a desktop: the group 'audio' may read and write it.
    subprocess.run(["chgrp", "audio", "/dev/snd/seq"], check=True)
    os.chmod("/dev/snd/seq", 0o660)
    check_unreachable(judge, args, env, DENIED_GROUP_TEXT, user="nobody")
    # Root may open it: the same list lists the interface.
    code, out, _err = cli(args, env, "list")
    judge.check(code == EXIT_OK and PORT in out, f"root's list: {code} {out!r}")
    return 0


def listed(args, env):
    code, out, err = cli(args, env, "list", "--json")
    names = {"in": [], "out": []}
    for line in out.splitlines():
        obj = json.loads(line)
        if obj.get("type") == "port":
            names[obj["side"]].append(obj["name"])
    return code, names


def check_names(judge, args, env, expect, when):
    code, names = listed(args, env)
    judge.notes.append(f"{when}: {names['in']}")
    for side in ("in", "out"):
        judge.check(names[side] == expect, f"{when}: MIDI {side} lists {names[side]}, expected {expect}")
        lower = [n.lower() for n in names[side]]
        judge.check(len(set(lower)) == len(lower), f"{when}: MIDI {side} has a name twice: {names[side]}")
    judge.check(code == EXIT_OK, f"{when}: list ended with {code}")


def info_with_saved(judge, args, env, work, saved, expect_code, when):
    e2e.write_settings(work / "config", saved, saved)
    code, out, err = cli(args, env, "info", "--json")
    result = result_of(out)
    judge.check(code == expect_code, f"{when}: info with '{saved}' saved ended with {code}: {result or err}")
    judge.notes.append(f"{when}: info with '{saved}' saved: {code}, {result.get('text')!r}")
    return result


def run_names_inside(judge, args, work):
    import guest  # noqa: E402  (the cable of the guest's interfaces)
    env = tool_env(work, f"trelm-absent-{os.getpid()}")
    env["TRELM_TEST_TIMEOUT_MS"] = "3000"
    both = ["Midi Through Port-0", "VirMIDI 0-0", "VirMIDI 0-1", "VirMIDI 0-2", "VirMIDI 0-3",
            "f_midi #1", PORT_A, "f_midi #2", PORT_B]
    check_names(judge, args, env, both, "two interfaces")
    # Saved while the first was alone (and by earlier versions, which listed it so): the name now
    # means either interface, and the tool says so instead of choosing one.
    result = info_with_saved(judge, args, env, work, PORT, EXIT_NO_SUCH_PORT, "two interfaces")
    judge.check(result.get("text") == AMBIGUOUS_TEXT, f"two interfaces: {result.get('text')!r}")
    check_window_line(judge, args, env, work, AMBIGUOUS_LINE)

    guest.unplug(1)
    check_names(judge, args, env, both[:5] + ["f_midi", PORT], "the second unplugged")
    sim = e2e.Process("trelm-drum-sim", [args.sim, *guest.SIM_ATTACH, "--os-version", "1.07", "--os-build", "170",
                                         "--expect-image", args.image], env, work / "sim.log")
    try:
        if not judge.check(sim.wait_for(r"ready on", 15) is not None, f"the instrument: {sim.lines()[-5:]}"):
            return 0
        info_with_saved(judge, args, env, work, PORT, EXIT_OK, "the first alone")
        # Saved by its serial number while both were there; now alone, in another socket.
        guest.unplug(0)
        guest.plug(0, 2)
        check_names(judge, args, env, both[:5] + ["f_midi", PORT], "the first in socket 2")
        if judge.check(sim.wait_for(r"attached to .* again", 10) is not None, "the instrument did not attach again"):
            info_with_saved(judge, args, env, work, PORT_A, EXIT_OK, "the first in socket 2")
        # The second back in its socket: both have the names they had at the start.
        guest.plug(1)
        code, names = listed(args, env)
        judge.check(sorted(names["in"]) == sorted(both), f"both again: {names['in']}")
        info_with_saved(judge, args, env, work, PORT_A, EXIT_OK, "both again")
    finally:
        sim.stop()
    return 0


def run_names_by_socket_inside(judge, args, work):
    import guest  # noqa: E402
    env = tool_env(work, f"trelm-absent-{os.getpid()}")
    env["TRELM_TEST_TIMEOUT_MS"] = "1000"
    first, second = f"{PORT} (USB 1-1)", f"{PORT} (USB 2-1)"
    check_names(judge, args, env, ["Midi Through Port-0", "f_midi #1", first, "f_midi #2", second], "two interfaces")
    # No instrument behind them: the ports found and opened end with no answer (4), a name
    # that finds no port with 3.
    info_with_saved(judge, args, env, work, first, EXIT_NO_ANSWER, "in their sockets")
    guest.unplug(0)
    guest.plug(0, 2)
    moved = f"{PORT} (USB 3-1)"
    code, names = listed(args, env)
    judge.check(sorted(names["in"]) == sorted(["Midi Through Port-0", "f_midi #1", moved, "f_midi #2", second]),
                f"the first moved: {names['in']}")
    result = info_with_saved(judge, args, env, work, first, EXIT_NO_SUCH_PORT, "the first moved")
    could_be = [name for name in names["in"] if name in (moved, second)]  # in the list's order
    judge.check(result.get("text") == f"MIDI input '{first}' could be '{could_be[0]}' or '{could_be[1]}': name one "
                f"with --in ('list' shows the ports)", f"the first moved: {result.get('text')!r}")
    return 0


# ---- the rows ------------------------------------------------------------------------------------

GUEST_OPTIONS = {
    "guest_alsa_no_permission": dict(usb=1),
    "guest_alsa_names": dict(usb=2, virmidi=True, serials=(SN_A, SN_B)),
    "guest_alsa_names_by_socket": dict(usb=2),
}
INSIDE = {"guest_alsa_no_permission": run_no_permission_inside, "guest_alsa_names": run_names_inside,
          "guest_alsa_names_by_socket": run_names_by_socket_inside}


def guest_command(row, argv):
    import guest
    options = dict(GUEST_OPTIONS[row.name])
    serials = options.pop("serials", ())
    line = guest.command(argv, shares=[argv[-1]], **options)
    if serials:
        # One --serial before each --usb: each interface its own serial number.
        at = line.index("--usb")
        usb = line.count("--usb")
        line[at:at + usb] = [part for s in serials for part in ("--serial", s, "--usb")]
    return line


def run_row(row, args):
    work = Path(args.work) / row.name
    if work.exists():
        shutil.rmtree(work)
    (work / "config").mkdir(parents=True)
    (work / "runtime").mkdir(mode=0o700)
    judge = Judge()
    t0 = time.monotonic()
    if not row.guest:
        status = run_no_midi_system(judge, args, work)
    else:
        try:
            import guest  # noqa: F401
        except ImportError:
            print("skipped: tests/e2e/guest.py (the MIDI guest) is not there")
            return SKIP
        argv = [sys.executable, __file__, "inside", row.name, "--cli", args.cli, "--tool", args.tool,
                "--sim", args.sim, "--image", args.image, "--work", str(work)]
        proc = subprocess.run(guest_command(row, argv), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=600, cwd=str(HERE.parents[1]))
        sys.stdout.write(proc.stdout)
        sys.stderr.write(proc.stderr[-4000:])
        status = proc.returncode
        if status not in (0, 1):
            print(f"set-up error: the guest ended with {status}")
            return 2
        return status
    for problem in judge.problems:
        print(f"FAIL: {problem}")
    print(f"{row.name}: {'pass' if not judge.problems else 'FAIL'} ({time.monotonic() - t0:.1f} s)")
    return status if status == SKIP else (1 if judge.problems else 0)


def run_inside(row, args):
    work = Path(args.work)
    judge = Judge()
    t0 = time.monotonic()
    try:
        INSIDE[row.name](judge, args, work)
    except (subprocess.SubprocessError, OSError, e2e.SetupError) as error:
        judge.problems.append(f"set-up: {error}")
    for note in judge.notes:
        print(f"  {note}")
    for problem in judge.problems:
        print(f"FAIL: {problem}")
    print(f"{row.name}: {'pass' if not judge.problems else 'FAIL'} in the guest ({time.monotonic() - t0:.1f} s)")
    return 1 if judge.problems else 0


def cmd_table():
    print("| row | what the user meets | the terminal ends with | exit status |")
    print("|---|---|---|---|")
    for row in ROWS:
        print(f"| `e2e_{row.name}` | {row.what} | {row.ends} | {row.status} |")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["rows", "table", "run", "inside"])
    parser.add_argument("row", nargs="?")
    for option in ("--cli", "--tool", "--sim", "--image", "--work"):
        parser.add_argument(option)
    args = parser.parse_args(argv)
    if args.command == "rows":
        print("\n".join(row.name for row in ROWS))
        return 0
    if args.command == "table":
        return cmd_table()
    row = ROWS_BY_NAME.get(args.row)
    if row is None:
        print(f"no row {args.row!r}", file=sys.stderr)
        return 2
    return run_row(row, args) if args.command == "run" else run_inside(row, args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
