#!/usr/bin/env python3
"""The terminal's rows through the kernel's own MIDI stack, in the MIDI guest (scripts/midi-guest,
docs/midi-guest.md): every row of the terminal's matrix (cli_e2e.py) with trelm-os-update-cli on
the ALSA sequencer and trelm-drum-sim behind the guest's USB MIDI interface "Trelm Drum"; the
update and two failure rows with the instrument on sequencer ports of its own, as scripts/run-demo
starts it where there is a sequencer; the instrument following its interface out and back in; and
the demo itself, which must take the sequencer there and start no JACK server.

Rows run in groups, one guest boot per group (a boot costs 5 to 6 s): each row has its own
instrument, its own settings and log folder, as on the JACK rows, and the interface stays plugged
in between rows (the row that unplugs it plugs it back and waits for its return).

  guest_rows.py groups                       the groups, one name a line (CMake makes a test of each)
  guest_rows.py table                        the rows of each group as Markdown (docs/terminal-matrix.md)
  guest_rows.py run GROUP --cli C --tool T --sim S --image I --lister L --peers P --build B [--work DIR]
  guest_rows.py inside GROUP ...             what `run` starts in the guest

Standard library only. Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cli_e2e  # noqa: E402
import e2e  # noqa: E402
import guest  # noqa: E402

# ---- rows of the guest's own ------------------------------------------------------------------


def run_replug(run):
    """The instrument behind its interface while the interface is pulled out and plugged back:
    the instrument says it lost the port and found it again, and then answers as before."""
    sim = run.start_sim()
    code, objs, _took = run.cli("info", "--in", cli_e2e.LINK.instrument, "--out", cli_e2e.LINK.instrument, "--json")
    run.judge.check(code == cli_e2e.EXIT_OK, f"info before the unplug: exit status {code}, {cli_e2e.result(objs)}")
    t0 = time.monotonic()
    guest.unplug()
    gone = sim.wait_for(r"has gone; waiting for it to come back", 10)
    guest.plug()
    back = sim.wait_for(r"attached to '.*' again", 10)
    run.judge.check(gone is not None and back is not None,
                    f"the instrument did not follow the interface out and back: {sim.lines()[-3:]}")
    run.judge.notes.append(f"unplugged and plugged back in {time.monotonic() - t0:.1f} s")
    cli_e2e.LINK.prepare(run)
    code, objs, _took = run.cli("update", "--in", cli_e2e.LINK.instrument, "--out", cli_e2e.LINK.instrument, "--yes",
                                "--json")
    run.judge.check(code == cli_e2e.EXIT_OK, f"the update after the replug: exit status {code}, {cli_e2e.result(objs)}")
    if not run.judge.problems:
        cli_e2e.check_flash(run, sim)


# Long enough for more noise than the interface's own transfers hold (a few dozen bytes).
NOISE_UNREAD_S = 3


def run_noise_unread(run):
    """The instrument's noise while no program reads the interface, as after the tool has ended:
    the interface passes none of it on, and the instrument, stopped, still lets go of the
    interface at once and ends with status 0."""
    cli_e2e.LINK.wait_no_instrument(run)
    sim = run.start_named_sim("sim", [*cli_e2e.LINK.sim_args(), "--noise"])
    cli_e2e.LINK.wait_instrument(run)
    time.sleep(NOISE_UNREAD_S)
    t0 = time.monotonic()
    status = sim.stop(signal.SIGTERM, timeout=10)
    took = time.monotonic() - t0
    sent = re.search(r"noise: ([1-9]\d*) messages sent", "\n".join(sim.lines()))
    run.judge.check(sent is not None, f"the instrument sent no noise: {sim.lines()[-4:]}")
    run.judge.check(status == 0, f"the instrument ended with status {status} after {took:.1f} s: {sim.lines()[-2:]}")
    run.judge.notes.append(f"{sent.group(1) if sent else 0} noise messages unread; stopped in {took:.1f} s")


DEMO_SEQUENCER = "MIDI: the ALSA sequencer"
# The demo starts an X server, the instrument and the window, and plays the user through a whole
# update: under emulation on a busy two-processor machine that has taken two minutes.
DEMO_TIMEOUT_S = 360


def run_demo(run):
    """scripts/run-demo on a machine with the sequencer and no display: it takes the sequencer,
    starts no JACK server, plays the user under Xvfb, and the update completes."""
    demo = Path(run.args.build) / "demo"
    root = Path(__file__).resolve().parents[2]
    try:
        done = subprocess.run(["bash", str(root / "scripts" / "run-demo"), "--no-build",
                               "--build-dir", os.path.relpath(Path(run.args.build).resolve(), root)],
                              env={k: v for k, v in run.cli_env.items() if k != "XDG_RUNTIME_DIR"},
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=DEMO_TIMEOUT_S)
    except subprocess.TimeoutExpired as late:
        shown = (late.stdout or b"").decode(errors="replace") + (late.stderr or b"").decode(errors="replace")
        (run.work / "demo.log").write_text(shown)
        run.judge.problems.append(f"the demo did not end within {DEMO_TIMEOUT_S} s: {shown.splitlines()[-6:]}")
        return
    shown = done.stdout.decode(errors="replace") + done.stderr.decode(errors="replace")
    (run.work / "demo.log").write_text(shown)
    run.judge.check(DEMO_SEQUENCER in shown and "JACK" not in shown,
                    f"the demo did not take the sequencer alone: {[l for l in shown.splitlines() if 'MIDI' in l]}")
    run.judge.check(done.returncode == 0 and "Update completed successfully." in shown,
                    f"the demo ended with exit status {done.returncode}: {shown.splitlines()[-6:]}")
    summary = (demo / "sim.log").read_text(errors="replace") if (demo / "sim.log").exists() else ""
    run.judge.check("ready on ALSA" in summary and "protocol violations: 0" in summary
                    and "against" in summary and ": matches" in summary,
                    f"the demo's instrument: {summary.splitlines()[-4:]}")
    run.judge.notes.append(f"the demo: exit status {done.returncode}, '{DEMO_SEQUENCER}'")


cli_e2e.RUNNERS.update({"guest_replug": run_replug, "guest_demo": run_demo, "guest_noise_unread": run_noise_unread})
OWN_ROWS = {
    "cli_follows_replug": cli_e2e.CliRow(
        "cli_follows_replug", "terminal: the interface is pulled out and plugged back between two commands",
        "guest_replug", ends="the instrument says it lost its port and found it again; then \"Update completed "
        "successfully.\"", status="0, 0"),
    "instrument_noise_unread": cli_e2e.CliRow(
        "instrument_noise_unread", "the instrument sends noise while no program reads the interface, and is stopped",
        "guest_noise_unread", ends="the instrument ends at once with status 0", status="-"),
    "demo_on_the_sequencer": cli_e2e.CliRow(
        "demo_on_the_sequencer", "scripts/run-demo where the sequencer works, without a display", "guest_demo",
        ends=f"\"{DEMO_SEQUENCER}\", no JACK server; \"Update completed successfully.\"", status="0"),
}

# ---- the groups ---------------------------------------------------------------------------------

USB_ROWS = [row.name for row in cli_e2e.ROWS] + ["cli_follows_replug", "instrument_noise_unread"]
SEQUENCER_ROWS = ["cli_update_from_detect", "cli_stays_in_os", "cli_erase_refused", "demo_on_the_sequencer"]
USB_GROUP_SIZE = 5


def groups():
    """{group: (link, [row names])}: the USB rows in groups of a few, the sequencer's in one."""
    found = {}
    for i in range(0, len(USB_ROWS), USB_GROUP_SIZE):
        found[f"usb_{i // USB_GROUP_SIZE + 1}"] = ("usb", USB_ROWS[i:i + USB_GROUP_SIZE])
    found["sequencer"] = ("sequencer", SEQUENCER_ROWS)
    return found


def row_by_name(name):
    return OWN_ROWS.get(name) or cli_e2e.ROWS_BY_NAME[name]


# What a row does differently in the guest, by its kind; the rest is "the same".
GUEST_NOTES = {
    "from_detect": "the same, the terminal's part (the window's rows in the guest are rows of their own)",
    "detect_among": "the same; the other ports are the guest's own: \"Midi Through\" (a loop), four snd-virmidi "
                    "ports (silent) and the interface's gadget side f_midi, which loops into the interface",
    "detect_off": "the same; the silent port is an snd-virmidi port",
    "detect_loop": "the same; the loop is the sequencer's own \"Midi Through\"",
    "detect_shared_input": "the same; both instruments sit behind the one interface (on one cable, as behind a thru "
                           "box and a merger)",
    "sleep_lock": "the same; the mock logind runs in the guest",
}


def table_cell(row):
    """The MIDI guest's column of the terminal's matrix for one of its rows."""
    where = [f"{guest.LINKS[link].name} (`guest_{group}`)" for group, (link, rows) in groups().items()
             if row.name in rows]
    return f"{', '.join(where)}: {GUEST_NOTES.get(row.kind, 'the same')}" if where else "not run"


def cmd_table():
    e2e.log("| guest test | link | rows |")
    e2e.log("|---|---|---|")
    for group, (link, rows) in groups().items():
        e2e.log(f"| `guest_{group}` | {guest.LINKS[link].name} | {', '.join(f'`{r}`' for r in rows)} |")
    return 0


PASS_THROUGH = ("--cli", "--tool", "--sim", "--image", "--lister", "--peers", "--build")


def chosen(args):
    """The group's link and rows (--only: those rows of it, each as often as named)."""
    link, rows = groups()[args.group]
    if args.only:
        unknown = [r for r in args.only.split(",") if r not in rows]
        if unknown:
            raise e2e.SetupError(f"not rows of {args.group}: {unknown}")
        rows = args.only.split(",")
    return link, rows


def cmd_run(args):
    """Boots a guest for the group and runs it there; the guest's exit status is the group's."""
    link, rows = chosen(args)
    work = Path(args.work).resolve() / args.group
    work.mkdir(parents=True, exist_ok=True)
    shares = [work]
    if "demo_on_the_sequencer" in rows:
        demo = Path(args.build).resolve() / "demo"
        demo.mkdir(parents=True, exist_ok=True)
        shares.append(demo)
    argv = [sys.executable, str(Path(__file__).resolve()), "inside", args.group, "--work", str(work)]
    if args.only:
        argv += ["--only", args.only]
    for option in PASS_THROUGH:
        argv += [option, str(Path(getattr(args, option[2:])).resolve())]
    e2e.log(f"guest_{args.group}: {len(rows)} rows over {guest.LINKS[link].name} in one guest: {', '.join(rows)}")
    started = time.monotonic()
    # The sequencer's rows have no USB interface: the instrument's own ports are all there is.
    done = guest.run(argv, usb=1 if link == "usb" else 0, virmidi=True, shares=shares, timeout=60 + 150 * len(rows))
    e2e.log(f"guest_{args.group}: the guest ran {time.monotonic() - started:.1f} s, exit status {done.returncode}")
    return done.returncode


def cmd_inside(args):
    if not guest.inside():
        raise e2e.SetupError("'inside' runs in the MIDI guest (use 'run')")
    link, rows = chosen(args)
    failed = []
    for name in rows:
        cli_e2e.LINK = guest.LINKS[link]()
        if cli_e2e.run_row(row_by_name(name), args):
            failed.append(name)
    return e2e.rows_passed(len(rows), failed, f" over {guest.LINKS[link].name}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("groups")
    sub.add_parser("table")
    for name in ("run", "inside"):
        p = sub.add_parser(name)
        p.add_argument("group", choices=list(groups()))
        for option in PASS_THROUGH:
            p.add_argument(option, required=True)
        p.add_argument("--work", default="guest-rows")
        p.add_argument("--state", default="")  # the JACK rows' fixture: none in the guest
        p.add_argument("--only", default="", help="ROW,ROW...: only these rows of the group (a row again: again)")
    args = parser.parse_args(argv)
    return e2e.guarded(lambda: dispatch(args))


def dispatch(args):
    if args.command == "groups":
        for group in groups():
            e2e.log(group)
        return 0
    if args.command == "table":
        return cmd_table()
    if args.command == "run":
        return cmd_run(args)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    return cmd_inside(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
