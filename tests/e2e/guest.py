"""The MIDI guest (scripts/midi-guest, docs/midi-guest.md) from Python: booting one, and what a
command inside it needs to know about its MIDI interfaces.

Outside the guest:
    guest.command([...], usb=1, virmidi=False, shares=[...])   the argv that runs [...] in a guest
    guest.run([...], usb=1, ...)                                runs it: subprocess.CompletedProcess
Inside (guest.inside() is true):
    guest.unplug(n=0), guest.plug(n=0, socket=None)            the interface's cable
    guest.SIM_ATTACH                                           trelm-drum-sim's options that put it
                                                               behind the first USB interface
    guest.INTERFACE_CLIENT                                     the host side's sequencer client

Standard library only.
"""

import os
import subprocess
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "midi-guest"

# The interface's strings (scripts/midi-guest's defaults): a Trelm Drum's own USB MIDI port.
PRODUCT = "Trelm Drum"
MANUFACTURER = "Morvek"
# What the sequencer shows: the host side's client is the product string, its port
# "<product> MIDI 1"; the gadget side (where the instrument sits) is the client "f_midi".
INTERFACE_CLIENT = PRODUCT
INTERFACE_PORT = f"{PRODUCT} MIDI 1"
GADGET_PORT = "f_midi"
# The instrument behind the interface: it opens no ports of its own.
SIM_ATTACH = ("--api", "alsa", "--attach", GADGET_PORT)

# Seconds from QEMU's start to the command under software emulation (docs/midi-guest.md).
BOOT_SECONDS = {"plain": 4.0, "usb": 5.5}


def inside():
    """True in a command that scripts/midi-guest runs."""
    return os.environ.get("MIDI_GUEST") == "1"


def command(argv, usb=0, virmidi=False, shares=(), mem=None, cpus=None, timeout=None, product=None,
            manufacturer=None, full_speed=False):
    """The command line that runs argv in a guest with `usb` interfaces (named product/manufacturer,
    else the defaults), snd-virmidi when asked, and each folder of `shares` writable."""
    line = [str(SCRIPT)]
    if product is not None:
        line += ["--product", product]
    if manufacturer is not None:
        line += ["--manufacturer", manufacturer]
    line += ["--usb"] * usb
    if full_speed:
        line.append("--full-speed")
    if virmidi:
        line.append("--virmidi")
    for share in shares:
        line += ["--share", str(share)]
    if mem is not None:
        line += ["--mem", str(mem)]
    if cpus is not None:
        line += ["--cpus", str(cpus)]
    if timeout is not None:
        line += ["--timeout", str(int(timeout))]
    return line + ["--", *map(str, argv)]


def run(argv, env=None, capture=False, wall_timeout=None, **options):
    """Runs argv in a guest (options as for command()); the guest's exit status is argv's, 124
    when its --timeout ran out, 125 when the guest did not come up."""
    return subprocess.run(command(argv, **options), env=env, stdin=subprocess.DEVNULL,
                          capture_output=capture, timeout=wall_timeout)


def unplug(n=0):
    """Inside the guest: pulls interface n out; returns once its cards are gone."""
    subprocess.run(["usb-unplug", str(n)], check=True)


def plug(n=0, socket=None):
    """Inside the guest: plugs interface n back (into `socket`, else where it was); returns once
    its cards and sequencer clients are there."""
    subprocess.run(["usb-plug", str(n)] + ([] if socket is None else [str(socket)]), check=True)


# ---- the terminal rows' links inside the guest (cli_e2e.LINK) -------------------------------------

import sys  # noqa: E402
import time  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cli_e2e  # noqa: E402
import e2e  # noqa: E402

# Ports every guest has: "Midi Through" sends straight back what it gets (a loop, as on every Linux
# system with the sequencer), and snd-virmidi's cards answer nothing (other makers' instruments).
ECHO_PORT = "Midi Through"
SILENT_PORT = "VirMIDI 0-0"  # the port of the card "Virtual Raw MIDI 0-0"


def listed(run):
    """The dialog's lists as the tool under test shows them (the Windows lister under Wine)."""
    lister = e2e.Windows.lister if e2e.Windows.on else run.args.lister
    return e2e.list_devices(lister, run.env)


def entry(entries, part, unlike=None):
    """The one listed name that contains `part` (and not `unlike`), or None."""
    found = [n for n in entries if part in n and (unlike is None or unlike not in n)]
    return found[0] if len(found) == 1 else None


class GuestLink(cli_e2e.Link):
    """Rows inside the guest: no JACK server, no display; the ports are the sequencer's."""

    window = False

    def servers(self, args):
        return {"display": None, "jack_server": None}

    def clean_start(self, args):
        return None  # no servers: the sequencer is the kernel's

    def prepare(self, run):
        """Finds the names the tool lists the guest's own ports under (they are the system's)."""
        ins, outs = listed(run)
        for attr, part in (("echo", ECHO_PORT), ("silent", SILENT_PORT)):
            name = entry(ins, part)
            if name is None or name != entry(outs, part):
                raise e2e.SetupError(f"no one entry '{part}' in both lists: in {ins}, out {outs}")
            setattr(self, attr, name)

    def start_peers(self, run):
        self.prepare(run)
        return None

    def start_named_port(self, run, name):
        """Sequencer ports of that name: a virtual instrument's own (it may answer a query)."""
        run.start_named_sim("named", ["--api", "alsa", "--port-name", name])
        deadline = time.monotonic() + 10
        while e2e.wait_instrument_count(run.args.lister, run.env, 1, 0, want=name) is None:
            if time.monotonic() > deadline:
                raise e2e.SetupError(f"the port {name!r} is not listed: {listed(run)}")
            time.sleep(0.1)

    @staticmethod
    def user_clients():
        """The sequencer's clients of programs (not the kernel's), by name."""
        text = Path("/proc/asound/seq/clients").read_text(errors="replace")
        return [line.split('"')[1] for line in text.splitlines() if line.startswith("Client") and "[User" in line]

    def tool_ports_left(self, run):
        return [c for c in self.user_clients() if c not in ("trelm-drum-sim", PRODUCT)]

    def instrument_ports_left(self, run, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = [c for c in self.user_clients() if c in ("trelm-drum-sim", PRODUCT)]
            if not left or time.monotonic() >= deadline:
                return left
            time.sleep(0.05)

    def judge_after(self, run):
        """Every instrument that ended of itself or on SIGTERM: 0 protocol violations."""
        summaries = 0
        for proc in run.procs:
            if proc.name != "trelm-drum-sim":
                continue
            text = "\n".join(proc.lines())
            if "simulator summary" not in text:
                continue  # switched off (killed) by the row
            summaries += 1
            run.judge.check("protocol violations: 0" in text,
                            f"{proc.log_path.name}: the instrument counted protocol violations")
        if summaries:
            run.judge.notes.append(f"{self.name}: {summaries} instrument summaries looked at for protocol violations")

    def report(self, args, run):
        ins, outs = listed(run)
        e2e.log(f"  the tool's lists: in {ins}, out {outs}")


class UsbLink(GuestLink):
    """The instrument behind the guest's USB MIDI interface, as a user's: trelm-drum-sim sits on
    the gadget side (f_midi), the tool talks to the interface that snd-usb-audio serves."""

    name = "USB"

    def sim_args(self, port_name=None):
        return list(SIM_ATTACH)

    def prepare(self, run):
        super().prepare(run)
        ins, outs = listed(run)
        name = entry(ins, PRODUCT, GADGET_PORT)
        if name is None or name != entry(outs, PRODUCT, GADGET_PORT):
            raise e2e.SetupError(f"the interface '{PRODUCT}' is not listed once in both lists: in {ins}, out {outs}")
        self.instrument = name

    def wait_no_instrument(self, run):
        self.prepare(run)  # the interface stays; the instrument behind it is the row's

    def killed_text(self):
        # The interface stays when the instrument behind it is switched off: nothing tells.
        return e2e.TIMEOUT_TEXT

    def wait_instrument(self, run):
        pass  # nothing of the instrument's is listed: it sits behind the interface

    def start_pair(self, run, drums):
        """Two instruments on one cable: both hear the interface's output and both answer into
        its input, as behind a thru box and a merger."""
        self.prepare(run)
        for drum, version, build in drums:
            run.start_named_sim(drum, [*SIM_ATTACH, "--os-version", version, "--os-build", build])
        return self.instrument

    def wrongly_a_loop(self, loop):
        # The interface's own in and out, or a silent port. The gadget side is this computer's
        # too, so the interface and f_midi loop into each other: detect names that truthfully.
        return loop == cli_e2e.loop_text(self.instrument) or self.silent in loop


class SequencerLink(GuestLink):
    """The instrument on ports of its own on the ALSA sequencer, as scripts/run-demo starts it
    where there is a sequencer."""

    name = "sequencer"

    def sim_args(self, port_name=cli_e2e.SIM):
        return ["--api", "alsa", "--port-name", port_name]

    def wait_no_instrument(self, run):
        super().prepare(run)
        deadline = time.monotonic() + 15
        while True:
            ins, outs = listed(run)
            if not [n for n in ins + outs if PRODUCT in n]:
                return
            if time.monotonic() > deadline:
                raise e2e.SetupError(f"a previous instrument's ports are still listed: in {ins}, out {outs}")
            time.sleep(0.1)

    def wait_instrument(self, run):
        deadline = time.monotonic() + 10
        while True:
            ins, outs = listed(run)
            name = entry(ins, PRODUCT)
            if name is not None and name == entry(outs, PRODUCT):
                self.instrument = name
                return
            if time.monotonic() > deadline:
                raise e2e.SetupError(f"the instrument's ports are not listed once each: in {ins}, out {outs}")
            time.sleep(0.1)


LINKS = {"usb": UsbLink, "sequencer": SequencerLink}
