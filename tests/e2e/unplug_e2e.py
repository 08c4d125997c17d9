#!/usr/bin/env python3
"""End-to-end runs of an interface that goes away, comes back, or comes late, over JACK.

On the JACK server the instrument's ports are its interface: ending `trelm-drum-sim` removes
its client and ports at once, as unplugging a USB interface removes its ALSA client. Each unplug
row, in the window and in the terminal, kills the instrument at one moment of an update (right
after the reboot request, during the erase, during the transfer) and must end within 2 s with
the text for that moment; the interface is then "plugged in again" (the instrument started
again, still in its update mode, on the same port name) and the next update, started afresh,
must find the remembered ports, recover the instrument and write its flash byte for byte.
The late row starts the window before the instrument: the dialog's next offer must list it.

  unplug_e2e.py rows
  unplug_e2e.py table
  unplug_e2e.py run ROW --state DIR --cli C --tool T --sim S --image I --lister L [--work DIR]

Uses the servers fixture and the processes of e2e.py and cli_e2e.py. Standard library only.
Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import re
import signal
import sys
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e  # noqa: E402
import cli_e2e  # noqa: E402

SIM = e2e.SIM_PORT_NAME
EXIT_DISCONNECTED = cli_e2e.EXIT_DISCONNECTED
# Within this long of the unplug the run has ended with its text.
UNPLUG_BOUND_S = 2.0
# The "MIDI Interfaces" dialog comes back this long after a cancelled offer.
RETRY_OFFER_S = 5.0


def disconnected_text(name, moment):
    gone = f"ERROR: The MIDI interface '{name}' was disconnected"
    if moment == "before":
        return (f"{gone} before the update began. The {SIM} still runs its OS, unchanged. Reconnect the interface "
                f"and run the update again.")
    return (f"{gone} during the update. Reconnect it and run the update again; the {SIM} stays in its update "
            f"mode until then.")


@dataclass
class Moment:
    name: str
    what: str
    pattern: str  # the instrument's log line after which it is unplugged
    count: int
    erase_time_ms: "int | None" = e2e.ROW_ERASE_TIME_MS


MOMENTS = [
    Moment("after_reboot_request", "right after the reboot request", r"\] ctrl CReqReboot target 4 ", 1),
    # The instrument's own 250 ms a block: the unplug falls inside an erase.
    Moment("during_erase", "during the erase", r"\] it CReqErase ", 3, erase_time_ms=None),
    Moment("during_transfer", "during the transfer", r"\] it CReqXfrData ", 200),
]


@dataclass
class UnplugRow:
    name: str
    what: str
    kind: str  # "window", "terminal", "late"
    moment: Moment = None
    ends: str = ""
    then: str = ""


ROWS = [UnplugRow(f"unplug_{m.name}", f"the interface unplugged {m.what}", "window", m,
                  ends=f"\"{disconnected_text(SIM, 'during')}\"",
                  then="the close box ends the tool at once; plugged in again, the next start of the tool finds "
                       "the remembered ports and its update is verified, the flash byte for byte")
        for m in MOMENTS] + \
       [UnplugRow(f"cli_unplug_{m.name}", f"terminal: the interface unplugged {m.what}", "terminal", m,
                  ends=f"\"{disconnected_text(SIM, 'during')}\", exit status {EXIT_DISCONNECTED}",
                  then="plugged in again, the next run of the same command is verified, the flash byte for byte")
        for m in MOMENTS] + [
    UnplugRow("cli_detect_just_connected", "terminal: detect and update --auto started the moment the instrument's "
              "ports appear", "just_connected", ends=f"\"{cli_e2e.found_text(SIM)}\"; \"Update completed "
              "successfully.\", exit status 0, 0", then="the flash byte for byte"),
    UnplugRow("late_interface", "the window started before the interface is connected", "late",
              ends="\"Update completed successfully.\"",
              then="the dialog first offers only \"<Disabled>\"; Cancel; the interface is connected; the next offer, "
                   "5 s later, lists it, it is chosen and the update is verified"),
]
ROWS_BY_NAME = {row.name: row for row in ROWS}


def kill_at(judge, sim, moment):
    """Unplugs the instrument at the moment; the time of the unplug, or None."""
    if not judge.check(e2e.wait_count(sim, moment.pattern, moment.count, 60),
                       f"the update never reached '{moment.pattern}' x{moment.count}"):
        return None
    # As the kernel removes an unplugged interface's client: at once and cleanly. (A client
    # killed outright stalls a synchronous JACK server for seconds before it is removed.)
    sim.proc.send_signal(signal.SIGTERM)
    return time.monotonic()


def start_sim(run, sim_args=(), name="sim", erase_time_ms=e2e.ROW_ERASE_TIME_MS):
    return run.start_sim(list(sim_args), name=name, erase_time_ms=erase_time_ms)


def replug(run):
    """The interface back: the instrument, still in its update mode, on the same port name."""
    return start_sim(run, ["--start-mode", "update"], name="sim-replugged")


def window(run, name):
    log_path = run.work / f"{name}.log"
    tool = e2e.Process("trelm-os-update", e2e.program(run.args.tool, "--verbose"), run.env, log_path)
    run.procs.append(tool)
    return tool, e2e.ToolDriver(e2e.Screen(run.servers["display"]), log_path, tool.alive)


def wait_status(driver, text, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if text in e2e.statuses(driver.tool_log):
            return time.monotonic()
        time.sleep(0.02)
    return None


def judge_bound(judge, unplugged, ended, text, gone=None):
    """The bound runs from the moment the interface is gone. On the host that is the unplug itself;
    in the guest the emulated kernel takes up to a second or more to tear a USB interface down
    (`gone`: its cards have left the system), which on a real computer is over at once."""
    gone = unplugged if gone is None else gone
    if judge.check(ended is not None, f"'{text}' was not shown within {UNPLUG_BOUND_S} s of the unplug"):
        judge.notes.append(f"ended {ended - unplugged:.2f} s after the unplug began"
                           + ("" if gone == unplugged else f", {max(0.0, ended - gone):.2f} s after the interface was gone"))
        judge.check(ended - gone <= UNPLUG_BOUND_S, f"it took {ended - gone:.2f} s")


def verified_window_update(run, name):
    """A fresh start of the window, ports remembered, Update, verified."""
    tool, driver = window(run, name)
    main = driver.main_window()
    ok = main is not None and driver.choose_ports(0, 0, "remembered") and driver.press_update(main)
    if ok:
        final = driver.settle(60, e2e.SUCCESS_TEXT)
        driver.check(final == e2e.SUCCESS_TEXT, f"the update after the replug ended with '{final}'")
        driver.press_done(main, tool.wait_exit)
    run.judge.problems.extend(f"{name}: {p}" for p in driver.problems)
    return ok and not driver.problems


def verified_terminal_update(run, sim):
    """The same update command again, the instrument in its update mode: no reboot request,
    verified, the flash byte for byte."""
    code, objs, _took = run.cli(*cli_e2e.update_args())
    row = e2e.Row("after replug", "", "", e2e.SUCCESS_TEXT, success=True,
                  on_the_way=["Freeing space...", "Sending update...", "Restarting..."],
                  never=["Rebooting to update mode..."])
    cli_e2e.judge_update(run.judge, row, code, objs, cli_e2e.EXIT_OK)
    if not run.judge.problems:
        cli_e2e.check_flash(run, sim)


def run_window(run):
    moment = run.row.moment
    sim = start_sim(run, erase_time_ms=moment.erase_time_ms)
    e2e.write_settings(run.work / "config", SIM, SIM)
    tool, driver = window(run, "tool")
    main = driver.main_window()
    if main is None or not driver.choose_ports(0, 0, "remembered") or not driver.press_update(main):
        run.judge.problems.extend(driver.problems)
        return
    unplugged = kill_at(run.judge, sim, moment)
    if unplugged is None:
        return
    text = disconnected_text(SIM, "during")
    judge_bound(run.judge, unplugged, wait_status(driver, text, UNPLUG_BOUND_S + 3), text)
    final = driver.settle(5, text)
    driver.check(final == text, f"the run ended with '{final}'")
    took = driver.close_without_question(main, tool.wait_exit)
    run.judge.notes.append(f"window closed {took:.2f} s after the close request")
    run.judge.problems.extend(driver.problems)
    if run.judge.problems:
        return
    sim = replug(run)
    if verified_window_update(run, "tool-after-replug"):
        cli_e2e.check_flash(run, sim)


def run_terminal(run):
    moment = run.row.moment
    sim = start_sim(run, erase_time_ms=moment.erase_time_ms)
    proc = run.start_cli(*cli_e2e.update_args())
    unplugged = kill_at(run.judge, sim, moment)
    code = proc.wait_exit(cli_e2e.CLI_TIMEOUT_S)
    ended = time.monotonic()
    proc.stop(signal.SIGKILL)
    objs = cli_e2e.objects(proc)
    if unplugged is None:
        return
    text = disconnected_text(SIM, "during")
    res = cli_e2e.result(objs)
    run.judge.check(code == EXIT_DISCONNECTED and res.get("outcome") == "disconnected",
                    f"exit status {code}, result {res}")
    seen = cli_e2e.statuses(objs)
    run.judge.check(seen[-1:] == [text] and res.get("text") == text, f"the terminal ended with {seen[-1:]}, {res}")
    judge_bound(run.judge, unplugged, ended, text)
    if run.judge.problems:
        return
    verified_terminal_update(run, replug(run))


def choose_on_the_next_offer(run, driver, tool, main, cancelled, in_index, out_index):
    """The dialog offered again after Cancel: the entries chosen, Update, verified, Done. True
    when all of it went well."""
    again = driver.screen.find(e2e.DIALOG_TITLE, RETRY_OFFER_S + 5)
    if not run.judge.check(again is not None, "the dialog did not come back"):
        return False
    run.judge.notes.append(f"the dialog came back {time.monotonic() - cancelled:.1f} s after Cancel")
    ok = driver.choose_ports(in_index, out_index, "select") and driver.press_update(main)
    if ok:
        final = driver.settle(90, e2e.SUCCESS_TEXT)
        driver.check(final == e2e.SUCCESS_TEXT, f"the update ended with '{final}'")
        driver.press_done(main, tool.wait_exit)
    run.judge.problems.extend(driver.problems)
    return ok and not run.judge.problems


def run_late(run):
    tool, driver = window(run, "tool")
    main = driver.main_window()
    if main is None:
        run.judge.problems.extend(driver.problems)
        return
    # The first offer, before the interface is there: only "<Disabled>" to choose; Cancel.
    dialog = driver.screen.find(e2e.DIALOG_TITLE, 10)
    if not run.judge.check(dialog is not None, "the dialog did not appear"):
        return
    ins, outs = e2e.list_devices(run.args.lister, run.env)
    run.judge.check(not e2e.instrument_entries(ins) and not e2e.instrument_entries(outs),
                    f"the instrument is listed before it was started: {ins}, {outs}")
    driver.screen.focus(dialog)
    driver.screen.keys("Escape")
    if not run.judge.check(driver.screen.wait_gone(e2e.DIALOG_TITLE, 5), "Escape did not close the dialog"):
        return
    cancelled = time.monotonic()
    sim = start_sim(run)
    ins, outs = e2e.list_devices(run.args.lister, run.env)
    in_index, out_index = e2e.pick_entry(ins, SIM), e2e.pick_entry(outs, SIM)
    if choose_on_the_next_offer(run, driver, tool, main, cancelled, in_index, out_index):
        cli_e2e.check_flash(run, sim)
        run.judge.notes.append(f"settings: {e2e.read_settings(run.work / 'config')}")


def pull_cable_at(run, sim, moment):
    """In the guest: once the update has reached the moment, the USB interface pulled out. The
    times the unplug began and the interface was gone, or None when the update never got there."""
    import guest  # only inside the guest
    if not run.judge.check(e2e.wait_count(sim, moment.pattern, moment.count, 60),
                           f"the update never reached '{moment.pattern}' x{moment.count}"):
        return None
    unplugged = time.monotonic()
    guest.unplug()
    gone = time.monotonic()
    run.judge.notes.append(f"the interface's cards were gone {gone - unplugged:.2f} s after the unplug")
    return unplugged, gone


def run_guest_terminal(run):
    """In the MIDI guest: the instrument behind the USB MIDI interface, whose cable is pulled out
    at the moment and plugged back; the instrument stays, in the state the update left it in."""
    import guest  # only inside the guest
    moment = run.row.moment
    link = cli_e2e.LINK
    sim = run.start_sim(erase_time_ms=moment.erase_time_ms)
    proc = run.start_cli(*cli_e2e.update_args())
    times = pull_cable_at(run, sim, moment)
    if times is None:
        return
    unplugged, gone = times
    code = proc.wait_exit(cli_e2e.CLI_TIMEOUT_S)
    ended = time.monotonic()
    proc.stop(signal.SIGKILL)
    objs = cli_e2e.objects(proc)
    text = e2e.disconnected_text(link.instrument)
    res = cli_e2e.result(objs)
    run.judge.check(code == EXIT_DISCONNECTED and res.get("text") == text, f"exit status {code}, result {res}")
    judge_bound(run.judge, unplugged, ended, text, gone)
    guest.plug()
    run.judge.check(sim.wait_for(r"attached to '.*' again", 10) is not None,
                    f"the instrument did not find its interface again: {sim.lines()[-3:]}")
    link.prepare(run)
    if not run.judge.problems:
        verified_terminal_update(run, sim)


def run_guest_window(run):
    """In the MIDI guest, the window: the USB MIDI interface pulled out at the moment, plugged back,
    and the window started again."""
    import guest
    moment = run.row.moment
    link = cli_e2e.LINK
    sim = run.start_sim(erase_time_ms=moment.erase_time_ms)
    e2e.write_settings(run.work / "config", link.instrument, link.instrument)
    tool, driver = window(run, "tool")
    main = driver.main_window()
    if main is None or not driver.choose_ports(0, 0, "remembered") or not driver.press_update(main):
        run.judge.problems.extend(driver.problems)
        return
    times = pull_cable_at(run, sim, moment)
    if times is None:
        return
    unplugged, gone = times
    text = e2e.disconnected_text(link.instrument)
    judge_bound(run.judge, unplugged, wait_status(driver, text, UNPLUG_BOUND_S + 3), text, gone)
    took = driver.close_without_question(main, tool.wait_exit)
    run.judge.notes.append(f"window closed {took:.2f} s after the close request")
    run.judge.problems.extend(driver.problems)
    guest.plug()
    run.judge.check(sim.wait_for(r"attached to '.*' again", 10) is not None,
                    f"the instrument did not find its interface again: {sim.lines()[-3:]}")
    link.prepare(run)
    if not run.judge.problems and verified_window_update(run, "tool-after-replug"):
        cli_e2e.check_flash(run, sim)


def run_guest_late(run):
    """In the MIDI guest: the window started while the USB MIDI interface is out; plugged in, it is
    listed by the dialog's next offer, chosen, and the instrument behind it updated."""
    import guest
    link = cli_e2e.LINK
    sim = run.start_sim()
    guest.unplug()
    tool, driver = window(run, "tool")
    main = driver.main_window()
    dialog = driver.screen.find(e2e.DIALOG_TITLE, 10) if main is not None else None
    if not run.judge.check(dialog is not None, "the dialog did not appear"):
        run.judge.problems.extend(driver.problems)
        guest.plug()
        return
    ins, _outs = e2e.list_devices(run.args.lister, run.env)
    run.judge.check(not [n for n in ins if guest.PRODUCT in n], f"the interface is listed while it is out: {ins}")
    driver.screen.focus(dialog)
    driver.screen.keys("Escape")
    run.judge.check(driver.screen.wait_gone(e2e.DIALOG_TITLE, 5), "Escape did not close the dialog")
    cancelled = time.monotonic()
    guest.plug()
    run.judge.check(sim.wait_for(r"attached to '.*' again", 10) is not None,
                    f"the instrument did not find its interface: {sim.lines()[-3:]}")
    link.prepare(run)
    ins, outs = e2e.list_devices(run.args.lister, run.env)
    in_index, out_index = ins.index(link.instrument), outs.index(link.instrument)
    if choose_on_the_next_offer(run, driver, tool, main, cancelled, in_index, out_index):
        cli_e2e.check_flash(run, sim)


def run_just_connected(run):
    """detect, then update --auto, started the moment the instrument's ports exist (no wait for
    any listing first): each finds it."""
    run.judge.check(e2e.wait_instrument_count(run.args.lister, run.env, 0, 15) is not None,
                    "a previous instrument's ports are still listed")
    sim = run.start_named_sim("sim", [*cli_e2e.LINK.sim_args(), "--os-version", "1.07", "--os-build", "170",
                                      "--expect-image", run.args.image, "--erase-time", str(e2e.ROW_ERASE_TIME_MS)])
    code, objs, took = run.cli("detect", "--json", "--wait", str(cli_e2e.DETECT_WAIT_MS))
    found = [o.get("text") for o in objs if o.get("type") == "instrument"]
    run.judge.check(code == cli_e2e.EXIT_OK and found == [cli_e2e.found_text(SIM)],
                    f"detect right after the instrument appeared: exit status {code}, found {found}")
    code, objs, took = run.cli("update", "--auto", "--yes", "--json")
    row = e2e.Row("update --auto", "", "", e2e.SUCCESS_TEXT, success=True, on_the_way=e2e.SUCCESS_ROAD)
    cli_e2e.judge_update(run.judge, row, code, objs, cli_e2e.EXIT_OK)
    if not run.judge.problems:
        cli_e2e.check_flash(run, sim)


RUNNERS = {"just_connected": run_just_connected, "window": run_window, "terminal": run_terminal, "late": run_late, "guest_terminal": run_guest_terminal,
           "guest_window": run_guest_window, "guest_late": run_guest_late}

# The rows in the MIDI guest (scripts/midi-guest), all in one guest boot: a real USB MIDI
# interface on the kernel's own stack, its cable pulled out (tests/e2e/guest.py).
GUEST_ROWS = [UnplugRow(f"guest_cli_unplug_{m.name}", f"terminal in the MIDI guest: the USB MIDI interface pulled out "
                        f"{m.what}", "guest_terminal", m,
                        ends=f"\"{disconnected_text('Trelm Drum MIDI 1', 'during')}\" (the interface as listed), "
                             f"exit status {EXIT_DISCONNECTED}",
                        then="plugged back, the instrument (still in its update mode behind the interface) is updated "
                             "by the same command, the flash byte for byte")
              for m in MOMENTS] + \
             [UnplugRow(f"guest_unplug_{m.name}", f"window in the MIDI guest: the USB MIDI interface pulled out "
                        f"{m.what}", "guest_window", m,
                        ends=f"\"{disconnected_text('Trelm Drum MIDI 1', 'during')}\" (the interface as listed)",
                        then="the close box ends the tool at once; plugged back, the window started again finds the "
                             "remembered ports and its update is verified, the flash byte for byte")
              for m in MOMENTS] + [
    UnplugRow("guest_late_interface", "window in the MIDI guest: started while the USB MIDI interface is out",
              "guest_late", ends="\"Update completed successfully.\"",
              then="the first offer does not list the interface; Cancel; plugged in, the next offer lists it, it is "
                   "chosen and the update is verified"),
]
GUEST_ROWS_BY_NAME = {row.name: row for row in GUEST_ROWS}
GUEST_PASS_THROUGH = ("--cli", "--tool", "--sim", "--image", "--lister", "--build")


def cmd_guest_run(args):
    import guest
    work = Path(args.work).resolve() / "guest"
    work.mkdir(parents=True, exist_ok=True)
    argv = [sys.executable, str(Path(__file__).resolve()), "guest-inside", "--work", str(work)]
    for option in GUEST_PASS_THROUGH:
        argv += [option, str(Path(getattr(args, option[2:])).resolve())]
    started = time.monotonic()
    done = guest.run(argv, usb=1, virmidi=True, shares=[work], timeout=60 + 150 * len(GUEST_ROWS))
    e2e.log(f"guest_unplug: the guest ran {time.monotonic() - started:.1f} s, exit status {done.returncode}")
    return done.returncode


def cmd_guest_inside(args):
    import guest
    if not guest.inside():
        raise e2e.SetupError("'guest-inside' runs in the MIDI guest (use 'guest-run')")
    class WindowLink(guest.UsbLink):
        """The guest's USB link with an X server of the guest's own for the window's rows."""

        display = None

        def servers(self, args):
            return {"display": self.display, "jack_server": None}

    work = Path(args.work)
    xvfb, WindowLink.display = e2e.start_xvfb(work / "xvfb.log")
    failed = []
    try:
        for row in GUEST_ROWS:
            cli_e2e.LINK = WindowLink()
            if run_row(row, args):
                failed.append(row.name)
    finally:
        e2e.stop_server(xvfb, "Xvfb")
    e2e.log(f"{len(GUEST_ROWS) - len(failed)} of {len(GUEST_ROWS)} rows passed" +
            (f"; failed: {', '.join(failed)}" if failed else ""))
    return 1 if failed else 0


def run_row(row, args):
    run = cli_e2e.Run(args, row)
    started = time.monotonic()
    try:
        RUNNERS[row.kind](run)
    except e2e.SetupError as error:
        run.judge.problems.append(f"set-up: {error}")
    finally:
        run.stop_all()
    took = time.monotonic() - started
    for note in run.judge.notes:
        e2e.log(f"  {note}")
    for problem in run.judge.problems:
        e2e.log(f"  PROBLEM: {problem}")
    e2e.log(f"e2e_{row.name}: {'FAIL' if run.judge.problems else 'pass'} ({took:.1f} s)")
    return run.judge.problems


def cmd_table():
    e2e.log("| row | what the user meets | ends with | then |")
    e2e.log("|---|---|---|---|")
    for row in ROWS:
        e2e.log(f"| `e2e_{row.name}` | {row.what} | {row.ends} | {row.then} |")
    for row in GUEST_ROWS:
        e2e.log(f"| `guest_unplug`: {row.name} | {row.what} | {row.ends} | {row.then} |")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("rows")
    sub.add_parser("table")
    p = sub.add_parser("run")
    p.add_argument("row", choices=list(ROWS_BY_NAME))
    for option in ("--state", "--cli", "--tool", "--sim", "--image", "--lister"):
        p.add_argument(option, required=True)
    p.add_argument("--peers", default="")
    p.add_argument("--work", default="unplug-e2e-rows")
    e2e.add_windows_options(p)
    for name in ("guest-run", "guest-inside"):
        p = sub.add_parser(name)
        for option in GUEST_PASS_THROUGH:
            p.add_argument(option, required=True)
        p.add_argument("--work", default="unplug-e2e-rows")
        p.add_argument("--state", default="")  # the JACK rows' fixture: none in the guest
        p.add_argument("--peers", default="")
    args = parser.parse_args(argv)
    return e2e.guarded(lambda: dispatch(args))


def dispatch(args):
    if args.command == "rows":
        for row in ROWS:
            e2e.log(row.name)
        return 0
    if args.command == "table":
        return cmd_table()
    if args.command == "guest-run":
        return cmd_guest_run(args)
    if args.command == "guest-inside":
        signal.signal(signal.SIGTERM, signal.default_int_handler)
        return cmd_guest_inside(args)
    e2e.use_windows_options(args)
    return 1 if run_row(ROWS_BY_NAME[args.row], args) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
