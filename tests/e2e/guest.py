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
