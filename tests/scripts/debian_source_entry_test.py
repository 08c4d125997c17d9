#!/usr/bin/env python3
"""scripts/debian-source-entry: the deb-src entry follows the machine's own Debian sources."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "debian-source-entry")

KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def entry(uris, suite, keyring=KEYRING):
    text = f"Types: deb-src\nURIs: {uris}\nSuites: {suite}\nComponents: main\n"
    return text + (f"Signed-By: {keyring}\n" if keyring else "")


class DebianSourceEntry(unittest.TestCase):
    def run_on(self, files):
        """Runs the script on an apt folder holding these files; returns (status, out, err)."""
        with tempfile.TemporaryDirectory() as apt:
            (pathlib.Path(apt) / "sources.list.d").mkdir()
            for name, text in files.items():
                (pathlib.Path(apt) / name).write_text(text)
            done = subprocess.run([sys.executable, SCRIPT, apt], capture_output=True, text=True)
            return done.returncode, done.stdout, done.stderr

    def test_copies_the_configured_entry(self):
        rows = [
            ("the Debian 12 image's deb822 file, with its snapshot comments and the security suite",
             {"sources.list.d/debian.sources":
                  "Types: deb\n# http://snapshot.debian.org/archive/debian/20250520T000000Z\n"
                  "URIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\n"
                  f"Signed-By: {KEYRING}\n\n"
                  "Types: deb\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\n"
                  f"Components: main\nSigned-By: {KEYRING}\n"},
             entry("http://deb.debian.org/debian", "bookworm")),
            ("a mirror, the security suite listed first",
             {"sources.list.d/mirror.sources":
                  "Types: deb\nURIs: http://mirror.example/debian-security\nSuites: bookworm-security\n"
                  "Components: main\n\n"
                  "Types: deb\nURIs: https://mirror.example/debian\nSuites: bookworm-updates bookworm\n"
                  "Components: main contrib\nSigned-By: /etc/apt/keyrings/mirror.gpg\n"},
             entry("https://mirror.example/debian", "bookworm", "/etc/apt/keyrings/mirror.gpg")),
            ("the one-line form with options",
             {"sources.list": "# deb http://old.example/debian buster main\n"
                              "deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://apt.local:3142/debian "
                              "bookworm main non-free-firmware\n"},
             entry("http://apt.local:3142/debian", "bookworm", "/etc/apt/keyrings/local.gpg")),
            ("the one-line form without a keyring",
             {"sources.list": "deb http://ftp.example.org/debian/ bookworm main\n"},
             entry("http://ftp.example.org/debian/", "bookworm", None)),
            ("sources.list is read before sources.list.d; a disabled stanza and deb-src entries are skipped",
             {"sources.list": "deb-src http://src.example/debian bookworm main\n",
              "sources.list.d/a.sources": "Enabled: no\nTypes: deb\nURIs: http://off.example/debian\n"
                                          "Suites: bookworm\nComponents: main\n",
              "sources.list.d/b.list": "deb http://on.example/debian bookworm main\n"},
             entry("http://on.example/debian", "bookworm", None)),
        ]
        for what, files, expected in rows:
            with self.subTest(what):
                self.assertEqual(self.run_on(files), (0, expected, ""))

    def test_an_inline_key_is_copied_whole(self):
        key = "\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPL\n -----END PGP PUBLIC KEY BLOCK-----"
        status, out, _ = self.run_on({"sources.list.d/debian.sources":
                                      f"Types: deb\nURIs: http://deb.debian.org/debian\nSuites: bookworm\n"
                                      f"Components: main\nSigned-By:{key}\n"})
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith(f"Signed-By:{key}\n"), out)

    def test_no_release_configured_is_an_error(self):
        status, out, err = self.run_on({"sources.list": "deb http://x.example/debian-security bookworm-security main\n"})
        self.assertEqual((status, out), (1, ""))
        self.assertIn("no Debian release is configured", err)


if __name__ == "__main__":
    unittest.main()
