#!/usr/bin/env python3
"""cmake/windows/authenticode-sign, by table: each way of giving it a certificate, and each wrong
setting, on a copy of a real Windows executable, judged with osslsigncode verify against a root
made for the run.

  authenticode_sign_test.py AUTHENTICODE_SIGN WINDOWS_EXE
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PASSWORD = "correct horse"
SETTINGS = ("TRELM_SIGN_PKCS12", "TRELM_SIGN_CERT", "TRELM_SIGN_KEY", "TRELM_SIGN_PASSWORD",
            "TRELM_SIGN_TIMESTAMP_URL")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates(d):
    """A root, a code-signing certificate under it with a plain and an encrypted key, and the
    PKCS#12 file of the two with PASSWORD; and another root that signed none of them."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", d / "root.key",
            "-out", d / "root.pem", "-subj", "/CN=test root", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", d / "other.key",
            "-out", d / "other.pem", "-subj", "/CN=other root")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", d / "sign.key", "-out", d / "sign.csr",
            "-subj", "/O=Morvek/CN=test signer")
    (d / "sign.ext").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                "extendedKeyUsage=codeSigning\n")
    openssl("x509", "-req", "-in", d / "sign.csr", "-CA", d / "root.pem", "-CAkey", d / "root.key",
            "-CAcreateserial", "-days", "2", "-extfile", d / "sign.ext", "-out", d / "sign.pem")
    (d / "chain.pem").write_text((d / "sign.pem").read_text() + (d / "root.pem").read_text())
    openssl("pkey", "-in", d / "sign.key", "-aes256", "-passout", f"pass:{PASSWORD}", "-out", d / "sign-locked.key")
    openssl("pkcs12", "-export", "-inkey", d / "sign.key", "-in", d / "sign.pem", "-certfile", d / "root.pem",
            "-passout", f"pass:{PASSWORD}", "-out", d / "sign.p12")


def verifies(exe, root):
    run = subprocess.run(["osslsigncode", "verify", "-CAfile", str(root), "-in", str(exe)], capture_output=True,
                         text=True)
    return run.returncode == 0


def main(sign, original):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        d = Path(tmp)
        make_certificates(d)
        # name, settings, signing succeeds, signed afterwards, text that must appear (status or error)
        cases = [
            ("no certificate: unsigned, file untouched", {}, True, False, "unsigned"),
            ("PKCS#12 with its password", {"TRELM_SIGN_PKCS12": d / "sign.p12", "TRELM_SIGN_PASSWORD": PASSWORD},
             True, True, "signed with"),
            ("certificate chain and plain key", {"TRELM_SIGN_CERT": d / "chain.pem", "TRELM_SIGN_KEY": d / "sign.key"},
             True, True, "signed with"),
            ("certificate and encrypted key with its password",
             {"TRELM_SIGN_CERT": d / "chain.pem", "TRELM_SIGN_KEY": d / "sign-locked.key",
              "TRELM_SIGN_PASSWORD": PASSWORD}, True, True, "signed with"),
            ("PKCS#12 with a wrong password",
             {"TRELM_SIGN_PKCS12": d / "sign.p12", "TRELM_SIGN_PASSWORD": "wrong"}, False, False, "could not sign"),
            # A release asks for a timestamp: without its server the build stops, it does not go
            # on untimestamped (port 9, discard, has no server here).
            ("timestamp server that cannot be reached",
             {"TRELM_SIGN_PKCS12": d / "sign.p12", "TRELM_SIGN_PASSWORD": PASSWORD,
              "TRELM_SIGN_TIMESTAMP_URL": "http://127.0.0.1:9/"}, False, False, "timestamped by http://127.0.0.1:9/"),
            ("PKCS#12 that does not exist", {"TRELM_SIGN_PKCS12": d / "missing.p12"}, False, False, "names no file"),
            ("certificate without its key", {"TRELM_SIGN_CERT": d / "chain.pem"}, False, False, "go together"),
            ("both settings at once",
             {"TRELM_SIGN_PKCS12": d / "sign.p12", "TRELM_SIGN_CERT": d / "chain.pem", "TRELM_SIGN_KEY": d / "sign.key"},
             False, False, "not both"),
        ]
        for name, settings, succeeds, signed, text in cases:
            exe = d / "tool.exe"
            shutil.copyfile(original, exe)
            env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
            env.update({k: str(v) for k, v in settings.items()})
            status = subprocess.run([sign, "--status"], capture_output=True, text=True, env=env)
            run = subprocess.run([sign, "--description", "Trelm Drum OS Update", str(exe)], capture_output=True,
                                 text=True, env=env)
            said = status.stdout + status.stderr + run.stdout + run.stderr
            problems = []
            if (run.returncode == 0) != succeeds:
                problems.append(f"exit status {run.returncode}")
            if verifies(exe, d / "root.pem") != signed:
                problems.append("signed" if not signed else "no signature that verifies")
            if signed and verifies(exe, d / "other.pem"):
                problems.append("the signature verifies against a root that never signed it")
            if not signed and exe.read_bytes() != Path(original).read_bytes():
                problems.append("the file changed")
            if text not in said:
                problems.append(f"no '{text}' in what it said: {said.strip()}")
            if len(status.stdout.splitlines()) != 1 and status.returncode == 0:
                problems.append(f"--status is not one line: {status.stdout!r}")
            print(f"{'ok  ' if not problems else 'FAIL'} {name}" + (f": {'; '.join(problems)}" if problems else ""))
            if problems:
                failures.append(name)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
