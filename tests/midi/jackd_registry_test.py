#!/usr/bin/env python3
"""scripts/jackd-start on a machine whose JACK registry of servers is full of servers that died.

JACK keeps 8 server slots in /dev/shm and gives the slot of a server that died back only to a
new server of the same name. Each case fills the registry (servers under 8 names, killed with
SIGKILL, and some left running), then runs the start every fixture and the demo use.

Each case runs in a mount and pid namespace of its own, with a private /dev/shm: the servers it
kills, the files they leave and the clearing it provokes touch no other JACK server on the
machine, and every process it started ends with the namespace. The turns (the locks in /tmp) are
the machine's: the case's start takes turns with every other start.

  jackd_registry_test.py                each case in a namespace of its own
  jackd_registry_test.py --inside CASE  one case (in the namespace)

Standard library only. Exit status: 0 pass, 1 fail, 77 skipped (no namespace can be made here).
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"
SHM = Path("/dev/shm")
SERVER = "trelm-registry-test"
CLEARING = "JACK's registry of servers is full of servers that died"
REFUSED = "Too many servers already active"
SKIPPED = 77

# name: (the names of the servers killed with SIGKILL, of the servers left running,
#        whether the start comes up, whether it clears JACK's files)
CASES = {
    "dead servers under other names": ([f"trelm-stale-{i}" for i in range(8)], [], True, True),
    # The slot of a dead server of the same name comes back: nothing to clear.
    "a dead server of the same name": ([f"trelm-stale-{i}" for i in range(7)] + [SERVER], [], True, False),
    # Clearing would break the server that runs: the start says so and leaves everything as it is.
    "a server still running": ([f"trelm-stale-{i}" for i in range(7)], ["trelm-live"], False, False),
}

JACK_ENV = dict(os.environ, JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1")


def server_answers(name):
    check = subprocess.run(["jack_wait", "-c", "-s", name], env=JACK_ENV, capture_output=True, text=True)
    return check.stdout.strip() == "running"


def start_raw_jackd(name):
    """A server started directly, as an earlier run would have; returns it once it answers."""
    proc = subprocess.Popen(["jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "1024"],
                            env=JACK_ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not server_answers(name):
        if proc.poll() is not None or time.monotonic() > deadline:
            raise AssertionError(f"set-up: the server {name} did not come up")
        time.sleep(0.1)
    return proc


def reap():
    """This process is the namespace's init: servers whose starter ended are its children."""
    try:
        while os.waitpid(-1, os.WNOHANG)[0] > 0:
            pass
    except ChildProcessError:
        pass


def jackd_pids():
    reap()
    found = subprocess.run(["pgrep", "-x", "jackd"], capture_output=True, text=True)
    return found.stdout.split()


def shm_names(part):
    return sorted(p.name for p in SHM.iterdir() if part in p.name)


def turn_is_free(name):
    turn = Path(f"/tmp/trelm-jackd-{os.getuid()}-{name}.lock")
    return subprocess.run(["flock", "-n", str(turn), "true"]).returncode == 0


def check(condition, text, failures):
    if not condition:
        failures.append(text)


def inside(case):
    """One case; runs in the namespace (private /dev/shm, pid 1). Returns the list of failures."""
    dead, live, comes_up, clears = CASES[case]
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", str(SHM)], check=True)
    for name in dead:
        proc = start_raw_jackd(name)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
    running = [start_raw_jackd(name) for name in live]
    probe = subprocess.run(["jackd", "-n", "trelm-probe", "--no-realtime", "-d", "dummy"], env=JACK_ENV,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    if REFUSED not in probe.stdout + probe.stderr:
        return [f"set-up: the registry is not full, a new server was not refused: {probe.stdout}{probe.stderr}"]

    # A dead server's wake-up file of its own name: a client of that server that still hangs on it
    # would take the wake-ups of the new server's client of that name, were the file reused.
    wakeup = SHM / f"jack_sem.{os.getuid()}_{SERVER}_system"
    old_wakeup = wakeup.stat().st_ino if SERVER in dead else None
    failures = []
    with tempfile.TemporaryDirectory() as state:
        start = subprocess.run([str(SCRIPTS / "jackd-start"), "--owner", str(os.getpid()), "--wait", "120",
                                SERVER, state], capture_output=True, text=True, timeout=300)
        said = start.stdout + start.stderr
        print(said, end="", flush=True)
        check((start.returncode == 0) == comes_up, f"jackd-start exit status {start.returncode}", failures)
        check(server_answers(SERVER) == comes_up, "the server answers" if comes_up else "no server answers", failures)
        check(said.count(CLEARING) == (1 if clears else 0),
              "one line says that JACK's files are cleared" if clears else "nothing is cleared", failures)
        stale_left = [n for n in dead if n != SERVER and shm_names(f"_{n}_")]
        check(not stale_left if clears else len(stale_left) == len([n for n in dead if n != SERVER]),
              f"the dead servers' files left in /dev/shm: {stale_left}", failures)
        if old_wakeup is not None:
            check(wakeup.exists() and wakeup.stat().st_ino != old_wakeup,
                  "the new server has its own wake-up files, not the dead server's", failures)
        if live:
            check("JACK servers run (pids" in said, "the start names the servers that run", failures)
            check(all(server_answers(n) for n in live), "the running server still answers", failures)

        stop = subprocess.run([str(SCRIPTS / "jackd-stop"), "--owner", str(os.getpid()), SERVER, state],
                              capture_output=True, text=True, timeout=60)
        print(stop.stdout + stop.stderr, end="", flush=True)
        check(stop.returncode == 0, f"jackd-stop exit status {stop.returncode}", failures)
    for proc in running:
        proc.terminate()
        proc.wait(timeout=30)
    # It cleaned up after itself: no server, no turn held, no files of its server.
    check(jackd_pids() == [], f"jackd processes left: {jackd_pids()}", failures)
    check(turn_is_free(SERVER), "the server's turn is free again", failures)
    check(shm_names(f"_{SERVER}_") == [], f"the server's files left: {shm_names(f'_{SERVER}_')}", failures)
    return failures


def namespace_command():
    """unshare with a private /dev/shm and pids, as root or in a user namespace; None when neither works."""
    base = ["unshare", "--mount", "--pid", "--fork", "--mount-proc", "--propagation", "private"]
    for extra in ([], ["--map-root-user"]):
        probe = subprocess.run(base + extra + ["mount", "-t", "tmpfs", "tmpfs", str(SHM)], capture_output=True)
        if probe.returncode == 0:
            return base + extra
    return None


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        failures = inside(sys.argv[2])
        for text in failures:
            print(f"FAIL: {text}", flush=True)
        return 1 if failures else 0
    for program in ("jackd", "jack_wait", "unshare", "flock", "pgrep"):
        if subprocess.run(["sh", "-c", f"command -v {program}"], capture_output=True).returncode != 0:
            print(f"skipped: {program} is not installed (scripts/install-deps installs it)")
            return SKIPPED
    namespace = namespace_command()
    if namespace is None:
        print("skipped: no private /dev/shm can be made here (unshare needs root or user namespaces); "
              "this test never clears the machine's own JACK files")
        return SKIPPED
    host_before = shm_names("trelm-stale") + shm_names(SERVER)
    status = 0
    for case in CASES:
        print(f"--- {case}", flush=True)
        run = subprocess.run(namespace + [sys.executable, __file__, "--inside", case], timeout=600)
        print(f"--- {case}: {'passed' if run.returncode == 0 else 'FAILED'}", flush=True)
        status |= run.returncode != 0
    host_after = shm_names("trelm-stale") + shm_names(SERVER)
    if host_after != host_before:
        print(f"FAIL: the machine's /dev/shm was touched: {host_after}")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
