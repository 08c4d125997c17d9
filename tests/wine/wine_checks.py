#!/usr/bin/env python3
"""Checks of the real Windows executables under Wine, on the X display in DISPLAY and the Wine
prefix in WINEPREFIX (scripts/test-windows sets up both).

  wine_checks.py smoke <trelm-os-update.exe> <wine-list-devices.exe>
      The window titled "Trelm Drum OS Update" appears, the "MIDI Interfaces" dialog opens with
      what Wine's MIDI offers, and the tool ends cleanly (exit status 0) when its windows close.
  wine_checks.py installer <trelm-os-update-<version>-win64.exe> <version>
      The installer installs silently for the current user with a Start menu entry and a
      complete uninstall entry in the registry (name, version, publisher, icon, size, uninstall
      command), the installed tool shows its window and ends cleanly, and the uninstaller
      removes it all again, its registry entry included. With TRELM_SIGN_CHECK_CA naming the
      root certificate the build was signed with, every installed executable and the
      uninstaller must carry an Authenticode signature that osslsigncode verifies against it.
  wine_checks.py no-display <trelm-os-update-cli.exe> [OUTPUTS ANSWERING]
      Without a display Wine gives the terminal tool no timer: detect ends at once with a clear
      error instead of waiting forever, and list still lists. With OUTPUTS MIDI outputs offered
      through the Wine MIDI driver, ANSWERING of them an instrument: only that error, within
      the bound of its waits.
"""

import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from e2e import Screen  # noqa: E402  (windows by title, close requests)

TITLE = "Trelm Drum OS Update"
DIALOG = "MIDI Interfaces"


def fail(text):
    print(f"FAILED: {text}", flush=True)
    sys.exit(1)


def say(text):
    print(text, flush=True)


def wine(*args, timeout=120):
    return subprocess.run(["wine", *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def report_midi_devices(lister):
    run = wine(lister)
    if run.returncode != 0:
        fail(f"the device lister ended with {run.returncode}: {run.stderr.strip()}")
    lines = [line.split("\t", 1) for line in run.stdout.splitlines() if "\t" in line]
    inputs = [name for kind, name in lines if kind == "in"]
    outputs = [name for kind, name in lines if kind == "out"]
    say(f"Wine's MIDI offers {len(inputs)} input(s) and {len(outputs)} output(s)")
    for kind, names in (("input", inputs), ("output", outputs)):
        for name in names:
            say(f"  {kind}: {name}")
    if not inputs and not outputs:
        say("  nothing: Wine reaches MIDI devices through the ALSA sequencer, which this machine "
            "lacks, so the dialog lists only \"<Disabled>\"")


def picture(screen, window, path):
    """The window as the X server shows it (with whatever lies on top), for the documentation."""
    try:
        subprocess.run(["import", "-window", str(window), str(path)], env=screen.env,
                       capture_output=True, timeout=30, check=True)
        say(f"picture: {path}")
    except (OSError, subprocess.SubprocessError) as error:
        say(f"no picture ({error}); the check goes on")


def run_tool_and_close(screen, command, cwd=None, pictures=None):
    """Starts the tool, waits for its window and the port selection, then closes both as a user
    would (close box) and checks that the process ends with status 0."""
    started = time.monotonic()
    tool = subprocess.Popen(["wine", *map(str, command)], cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        window = screen.find(TITLE, timeout=90)
        if window is None:
            fail(f"no window titled \"{TITLE}\" appeared")
        say(f"window \"{TITLE}\" appeared after {time.monotonic() - started:.1f} s")
        dialog = screen.find(DIALOG, timeout=60)
        if dialog is None:
            fail(f"the \"{DIALOG}\" dialog did not open")
        say(f"dialog \"{DIALOG}\" opened")
        if pictures:
            time.sleep(1.0)  # drawn
            picture(screen, dialog, Path(pictures) / "windows-wine-midi-dialog.png")
            # The window alone: the selection turned down, before it is offered again.
            screen.request_close(dialog)
            if screen.wait_gone(DIALOG, timeout=10):
                time.sleep(0.3)
                picture(screen, window, Path(pictures) / "windows-wine-window.png")
        # Turned down, the selection comes back after a delay: close it each time it shows
        # until the window itself has taken the close request.
        deadline = time.monotonic() + 60
        while tool.poll() is None and time.monotonic() < deadline:
            for shown in screen.windows(DIALOG):
                screen.request_close(shown)
            for shown in screen.windows(TITLE):
                screen.request_close(shown)
            time.sleep(0.5)
        if tool.poll() is None:
            fail("the tool did not end after its windows were closed")
        output = tool.stdout.read()
        if tool.returncode != 0:
            fail(f"the tool ended with status {tool.returncode}: {output.strip()}")
        say("the tool closed cleanly (exit status 0)")
    finally:
        if tool.poll() is None:
            tool.kill()
            tool.wait()


def smoke(tool, lister):
    screen = Screen(os.environ["DISPLAY"])
    report_midi_devices(lister)
    pictures = os.environ.get("TRELM_TEST_OUTPUT_DIR")
    run_tool_and_close(screen, [tool], pictures=pictures)


def user_folder(*parts):
    prefix = Path(os.environ["WINEPREFIX"])
    users = prefix / "drive_c" / "users"
    user = os.environ.get("USER") or os.environ.get("LOGNAME") or "root"
    return users.joinpath(user, *parts)


UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\trelm-os-update"
PUBLISHER = "Morvek"


def unix_path(windows_path):
    """A path on Wine's drive C: as this machine names it."""
    if not windows_path[:3].upper() == "C:\\":
        fail(f"not a path on drive C: {windows_path}")
    return Path(os.environ["WINEPREFIX"], "drive_c", *windows_path[3:].split("\\"))


def uninstall_entry():
    """The values of the installer's uninstall key, by name, as (type, value); None without it."""
    run = wine("reg", "query", UNINSTALL_KEY)
    if run.returncode != 0:
        return None
    values = {}
    for line in run.stdout.splitlines():
        found = re.match(r"^    (\S+)    (REG_\w+)    ?(.*?)\r?$", line)
        if found:
            values[found.group(1)] = (found.group(2), found.group(3))
    return values


def check_uninstall_entry(installed, exe, version):
    """What "Apps & features" shows of the tool: each value, read back from the registry."""
    values = uninstall_entry()
    if values is None:
        fail(f"no uninstall entry at {UNINSTALL_KEY}")
    say(f"uninstall entry {UNINSTALL_KEY}:")
    for name, (kind, value) in sorted(values.items()):
        say(f"  {name} ({kind}) = {value}")

    def value(name, kind="REG_SZ"):
        if name not in values:
            fail(f"the uninstall entry has no {name}")
        if values[name][0] != kind:
            fail(f"{name} is a {values[name][0]}, not a {kind}")
        return values[name][1]

    uninstaller = installed / "Uninstall.exe"
    expected = {"DisplayName": TITLE, "DisplayVersion": version, "Publisher": PUBLISHER}
    for name, wanted in expected.items():
        if value(name) != wanted:
            fail(f"{name} reads '{value(name)}', not '{wanted}'")
    if unix_path(value("DisplayIcon")) != exe:
        fail(f"DisplayIcon names {value('DisplayIcon')}, not the installed tool")
    if unix_path(value("InstallLocation")) != installed:
        fail(f"InstallLocation names {value('InstallLocation')}, not {installed}")
    command = value("UninstallString")
    if not (command.startswith('"') and command.endswith('"')) or unix_path(command[1:-1]) != uninstaller:
        fail(f"UninstallString is not the quoted path of {uninstaller}: {command}")
    if value("QuietUninstallString") != command + " /S":
        fail(f"QuietUninstallString is not the uninstaller with /S: {value('QuietUninstallString')}")
    # In KiB, of everything installed (NSIS rounds each sum down).
    size_kib = int(value("EstimatedSize", "REG_DWORD"), 16)
    files_kib = sum(f.stat().st_size for f in installed.rglob("*") if f.is_file()) // 1024
    if abs(size_kib - files_kib) > 1:
        fail(f"EstimatedSize says {size_kib} KiB, the installed files take {files_kib} KiB")
    say(f"uninstall entry complete: name, version, publisher, icon, size ({size_kib} KiB), uninstall command")


def check_signatures(installed):
    ca = os.environ.get("TRELM_SIGN_CHECK_CA")
    if not ca:
        say("signatures not checked: TRELM_SIGN_CHECK_CA names no root certificate")
        return
    signed = sorted(installed.rglob("*.exe"))
    for exe in signed:
        run = subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", str(exe)], capture_output=True,
                             text=True, timeout=60, stdin=subprocess.DEVNULL)
        if run.returncode != 0:
            fail(f"the signature of {exe.name} does not verify against {ca}:\n{run.stdout}{run.stderr}")
        say(f"osslsigncode verify {exe.relative_to(installed)}: ok")
    if installed / "Uninstall.exe" not in signed:
        fail("no uninstaller to verify")


def installer(package, version):
    package = Path(package)
    if not package.is_file():
        fail(f"no installer at {package} (cpack -G NSIS makes it)")
    screen = Screen(os.environ["DISPLAY"])
    installed = user_folder("AppData", "Local", "Programs", "Trelm Drum OS Update")
    entry = user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                        "Trelm Drum OS Update", "Trelm Drum OS Update.lnk")

    started = time.monotonic()
    run = wine(package, "/S", timeout=120)
    if run.returncode != 0:
        fail(f"the installer ended with {run.returncode}: {run.stderr.strip()}")
    exe = installed / "trelm-os-update.exe"
    if not exe.is_file():
        fail(f"nothing installed at {exe}")
    if not entry.is_file():
        fail(f"no Start menu entry at {entry}")
    say(f"installed for the current user in {time.monotonic() - started:.1f} s: {exe}")
    say(f"Start menu entry: {entry}")
    check_uninstall_entry(installed, exe, version)
    check_signatures(installed)

    run_tool_and_close(screen, [exe], cwd=installed)

    uninstaller = installed / "Uninstall.exe"
    if not uninstaller.is_file():
        fail(f"no uninstaller at {uninstaller}")
    # The uninstaller copies itself away and returns at once: wait until the folder is gone.
    wine(uninstaller, "/S", timeout=120)
    deadline = time.monotonic() + 60
    while (installed.exists() or entry.exists()) and time.monotonic() < deadline:
        time.sleep(0.5)
    if installed.exists():
        fail(f"the uninstaller left {sorted(p.name for p in installed.iterdir())}")
    if entry.exists():
        fail("the uninstaller left the Start menu entry")
    if uninstall_entry() is not None:
        fail(f"the uninstaller left its registry entry {UNINSTALL_KEY}")
    say("uninstalled: the program folder, the Start menu entry and the uninstall entry are gone")


DETECT_WAIT_MS = 2000
# detect waits once per output, then twice per output that answered (settle, confirm); Wine's
# start without a display takes seconds more.
WINE_START_S = 20


def detect_bound(outputs, answering):
    return DETECT_WAIT_MS / 1000 * (outputs + 2 * answering) + WINE_START_S


def no_display(cli, ports=None):
    """ports: the MIDI outputs Wine offers through its driver and how many of them answer; None
    where it offers none."""
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    if ports is None:
        # Nothing to wait for: detect says that none answered, or that it has no timer.
        detect_ends = ((1, "refused a timer"), (4, "No Trelm Drum answered."))
        bound = 60
    else:
        # Wine gives a program without a display no window for its timers, and a timer without
        # its window is never delivered: detect must say so at once, not wait for ever.
        detect_ends = ((1, "refused a timer"),)
        bound = detect_bound(*ports)
    for args, ends in ((["detect", "--wait", str(DETECT_WAIT_MS)], detect_ends), (["list"], ((0, ""),))):
        started = time.monotonic()
        try:
            run = subprocess.run(["wine", cli, *args], capture_output=True, text=True, timeout=bound,
                                 stdin=subprocess.DEVNULL, env=env)
        except subprocess.TimeoutExpired:
            fail(f"{' '.join(args)} without a display still runs after {bound:.0f} s")
        took = time.monotonic() - started
        say(f"{' '.join(args)} without a display: exit {run.returncode} after {took:.1f} s: "
            f"{run.stderr.strip()}")
        if not any(run.returncode == status and text in run.stderr + run.stdout for status, text in ends):
            fail(f"expected one of {ends}")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "no-display":
        no_display(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "no-display":
        no_display(sys.argv[2], (int(sys.argv[3]), int(sys.argv[4])))
    elif len(sys.argv) == 4 and sys.argv[1] == "smoke":
        smoke(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "installer":
        installer(sys.argv[2], sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
