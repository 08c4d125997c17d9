#!/usr/bin/env python3
"""The update's time per data block in the MIDI guest, against the floor of the same MIDI path.

In one guest (scripts/midi-guest --usb --virmidi), for each of two paths:
  - USB: trelm-os-update-cli on the ALSA sequencer, through the USB MIDI interface that
    snd-usb-audio serves, to trelm-drum-sim behind the interface's gadget side (f_midi);
  - sequencer: the same with trelm-drum-sim on sequencer ports of its own;
the whole update with --trace, then the floor: bench-midi-floor sends the same data blocks over
the same path as a bare request/reply loop to a bare echo that answers with the same
acknowledgements. The time per block is taken from one data block's send to the next in the
tool's trace: the instrument's erase and reboot times and the tool's fixed waits fall outside it.
Each is run ROUNDS times, tool and floor alternating; the medians are compared.

  guest_speed.py --build DIR [--rounds N] [--work DIR]    boots the guest and prints the figures
  guest_speed.py inside ...                               what runs in the guest

Prints "<path>: the tool X ms per block, the floor Y ms: R x the floor (goal 1.15)" per path.
Exit status 0 when everything was measured (the ratio is a figure, not a verdict), 1 otherwise.
"""

import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import guest  # noqa: E402

GOAL = 1.15
TRACE_RE = re.compile(r"^(\d+\.\d+) (send|recv) [0-9A-F ]+ \| (.+)$")
FLOOR_RE = re.compile(r"^floor: (\d+) blocks, mean ([\d.]+) ms")
REPLAY_RE = re.compile(r"^replayed: \d+ blocks, mean ([\d.]+) ms", re.MULTILINE)


def per_block_ms(trace_path):
    """The tool's time per data block: from one data block's send to the next, where its
    acknowledgement and display messages alone came between (no erase, section end or reboot)."""
    intervals, last_send, between = [], None, []
    for line in Path(trace_path).read_text().splitlines():
        m = TRACE_RE.match(line)
        if not m:
            continue
        t, direction, what = float(m.group(1)), m.group(2), m.group(3)
        if direction == "send" and what == "transfer CReqXfrData":
            if last_send is not None and [b for b in between if not b.startswith("send display ")] == [
                    "recv transfer CAckXfrData"]:
                intervals.append((t - last_send) * 1000)
            last_send, between = t, []
        elif last_send is not None:
            between.append(f"{direction} {what}")
    return statistics.fmean(intervals) if intervals else None, len(intervals)


class Inside:
    def __init__(self, args):
        self.args = args
        self.work = Path(args.work)
        self.env = dict(os.environ, XDG_CONFIG_HOME="/tmp/guest-speed/config", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        JACK_NO_START_SERVER="1")
        self.env.pop("DISPLAY", None)

    def start(self, argv, log):
        proc = subprocess.Popen([str(a) for a in argv], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=open(self.work / log, "wb"), stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            text = (self.work / log).read_text(errors="replace")
            if "ready" in text:
                return proc
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"{argv[0]} did not get ready: {(self.work / log).read_text(errors='replace')[-300:]}")

    def stop(self, proc):
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    def listed_name(self, part, unlike):
        out = subprocess.run([self.args.lister], env=self.env, capture_output=True, text=True, timeout=60).stdout
        names = [line.split("\t", 1)[1] for line in out.splitlines() if line.startswith("out\t")]
        found = [n for n in names if part in n and unlike not in n]
        if len(found) != 1:
            raise RuntimeError(f"no one output named like '{part}': {names}")
        return found[0]

    def update(self, path, instrument_argv, log, trace=None):
        """The tool's whole update against the instrument that instrument_argv starts."""
        instrument = self.start(instrument_argv, log)
        try:
            port = self.listed_name(guest.PRODUCT, guest.GADGET_PORT)
            traced = ["--trace", str(trace)] if trace else []
            done = subprocess.run([self.args.cli, "update", "--in", port, "--out", port, "--yes", *traced],
                                  env=self.env, capture_output=True, text=True, timeout=180)
            if done.returncode != 0:
                raise RuntimeError(f"the update over {path} ended with {done.returncode}: {done.stdout[-300:]}")
        finally:
            self.stop(instrument)
        return trace

    def tool_round(self, path, sim_args, n):
        log = f"sim-{path}-{n}.log"
        trace = self.update(path, [self.args.sim, *sim_args, "--expect-image", self.args.image], log,
                            self.work / f"trace-{path}-{n}.txt")
        if "matches" not in (self.work / log).read_text(errors="replace"):
            raise RuntimeError(f"the update over {path} left a flash that does not match the image")
        return trace

    def replay_round(self, path, trace, echo_args, n):
        """The tool against the instrument played back from its trace, without a trace of its own
        (which takes the processor too): the tool's time per block as the instrument sees it."""
        log = f"replay-{path}-{n}.log"
        self.update(path, [self.args.floor, "replay", "--trace", trace, *echo_args], log)
        m = REPLAY_RE.search((self.work / log).read_text(errors="replace"))
        if not m:
            raise RuntimeError(f"the played-back instrument over {path} measured nothing")
        return float(m.group(1))

    def floor_round(self, path, trace, echo_args, target, n, via=()):
        echo = self.start([self.args.floor, "echo", "--trace", trace, *echo_args], f"echo-{path}-{n}.log")
        try:
            done = subprocess.run([self.args.floor, "ask", "--trace", str(trace), "--port", target, *via],
                                  env=self.env, capture_output=True, text=True, timeout=120)
        finally:
            self.stop(echo)
        m = FLOOR_RE.match(done.stdout.strip())
        if done.returncode != 0 or not m:
            raise RuntimeError(f"the floor over {path}: {done.stdout} {done.stderr}")
        return float(m.group(2))

    def measure(self, path, sim_args, echo_args, replay_args, floor_target):
        with_sim, tool, floor, rtmidi, blocks = [], [], [], [], 0
        for n in range(self.args.rounds):
            trace = self.tool_round(path, sim_args, n)
            ms, blocks = per_block_ms(trace)
            with_sim.append(ms)
            tool.append(self.replay_round(path, trace, replay_args, n))
            floor.append(self.floor_round(path, trace, echo_args, floor_target, n))
            rtmidi.append(self.floor_round(path, trace, echo_args, floor_target, n, ("--via", "rtmidi")))
        s, t, f, r = (statistics.median(v) for v in (with_sim, tool, floor, rtmidi))
        listed = lambda values: ", ".join(f"{v:.3f}" for v in values)  # noqa: E731
        print(f"{path}: the tool {t:.3f} ms per block, the floor {f:.3f} ms: {t / f:.2f} x the floor (goal {GOAL}); "
              f"the same loop through RtMidi {r:.3f} ms ({r / f:.2f} x); with trelm-drum-sim as the instrument "
              f"{s:.3f} ms ({s / f:.2f} x); medians of {self.args.rounds} updates of {blocks} blocks (tool "
              f"{listed(tool)}; floor {listed(floor)}; RtMidi {listed(rtmidi)}; with the instrument {listed(with_sim)})",
              flush=True)
        return t / f

    def run(self):
        # Logs and traces on the guest's own memory: each write to a shared folder is a round
        # trip to the host, which would be counted against the tool and the instrument.
        shared, self.work = self.work, Path("/tmp/guest-speed")
        self.work.mkdir(parents=True, exist_ok=True)
        try:
            self.paths()
        finally:
            subprocess.run(["cp", "-r", f"{self.work}/.", str(shared)], check=False)

    def paths(self):
        behind = ["--attach", guest.GADGET_PORT]
        self.measure("USB interface", guest.SIM_ATTACH, behind, behind, guest.INTERFACE_PORT)
        guest.unplug()  # the instrument's own ports alone carry the name now
        own = ["--port-name", guest.PRODUCT]
        self.measure("sequencer", ["--api", "alsa", *own], ["--port-name", "Floor Echo"], own, "Floor Echo")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", nargs="?", default="boot", choices=["boot", "inside"])
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--work", default=None)
    parser.add_argument("--cpus", type=int, default=None, help="the guest's processors (scripts/midi-guest's default)")
    args = parser.parse_args(argv)
    build = Path(args.build).resolve()
    if args.mode == "boot":
        work = Path(args.work or build / "bench" / "guest" / "speed").resolve()
        work.mkdir(parents=True, exist_ok=True)
        started = time.monotonic()
        done = guest.run([sys.executable, str(Path(__file__).resolve()), "inside", "--build", str(build),
                          "--rounds", str(args.rounds), "--work", str(work)], usb=1, shares=[work], cpus=args.cpus,
                         timeout=900)
        print(f"guest speed: the guest ran {time.monotonic() - started:.1f} s", flush=True)
        return done.returncode
    args.cli = str(build / "cli" / "trelm-os-update-cli")
    args.sim = str(build / "sim" / "trelm-drum-sim")
    args.lister = str(build / "tests" / "e2e" / "e2e-list-devices")
    args.floor = str(build / "bench" / "guest" / "bench-midi-floor")
    args.image = str(build / "trelm-os-image.bin")
    try:
        Inside(args).run()
    except (RuntimeError, subprocess.TimeoutExpired) as error:
        print(f"guest speed: {error}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
