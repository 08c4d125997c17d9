#!/usr/bin/env python3
"""scripts/make-sample-image: the sample image, custom images and --verify."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "make-sample-image")
loader = importlib.machinery.SourceFileLoader("make_sample_image", SCRIPT)
found = importlib.util.spec_from_loader(loader.name, loader)
msi = importlib.util.module_from_spec(found)
loader.exec_module(msi)

FF = 0xFFFFFFFF


def records(image):
    return [struct.unpack_from(">5I", image, 20 * i) for i in range(4)]


def quiet_verify(image, container_only=False):
    with contextlib.redirect_stdout(io.StringIO()):
        return msi.verify(image, container_only)


class SampleImage(unittest.TestCase):
    image = msi.make_image(msi.SAMPLE_SECTIONS)

    def test_has_the_carried_size_and_header(self):
        self.assertEqual(len(self.image), 109496)
        self.assertEqual(records(self.image), [
            (0, 108, 176, 0x8000, 94456),
            (1, 12, 66, 0x4000, 14960),
            (FF,) * 5,
            (FF,) * 5,
        ])

    def test_sections_start_with_their_descriptors(self):
        cases = [(80, b"TDOS", 108, 176, 94456), (80 + 94456, b"TDTP", 12, 66, 14960)]
        for offset, magic, version, build, length in cases:
            with self.subTest(magic=magic):
                descriptor = struct.unpack_from(">4sHHII", self.image, offset)
                body = self.image[offset + 16:offset + length]
                self.assertEqual(descriptor, (magic, version, build, length, zlib.crc32(body)))

    def test_is_the_same_on_every_run(self):
        self.assertEqual(msi.make_image(msi.SAMPLE_SECTIONS), self.image)

    def test_sections_do_not_look_like_erased_flash(self):
        self.assertNotIn(b"\xff" * 8, self.image[80:])

    def test_passes_its_own_verification(self):
        self.assertEqual(quiet_verify(self.image), [])


class CustomImage(unittest.TestCase):
    def test_sections_go_in_record_order_and_the_rest_is_unused(self):
        image = msi.make_image([(0, 200, 7, 0x8000, 4096), (2, 1, 2, 0x100, 16), (7, 3, 4, 0x200, 40)])
        self.assertEqual(len(image), 80 + 4096 + 16 + 40)
        self.assertEqual(records(image)[3], (FF,) * 5)
        self.assertEqual(image[80:84], b"TDOS")
        self.assertEqual(image[80 + 4096:80 + 4096 + 4], b"TDSC")
        self.assertEqual(image[80 + 4096 + 16:80 + 4096 + 20], b"TDSC")
        self.assertEqual(quiet_verify(image), [])

    def test_same_settings_in_another_record_give_other_filler(self):
        image = msi.make_image([(0, 1, 1, 0, 64), (0, 1, 1, 0, 64)])
        self.assertNotEqual(image[80 + 16:80 + 64], image[80 + 64 + 16:80 + 128])

    def test_rejected_settings(self):
        cases = {
            "smaller than its descriptor": [(0, 1, 1, 0, 15)],
            "version beyond 16 bits": [(0, 0x10000, 1, 0, 64)],
            "build beyond 16 bits": [(0, 1, 0x10000, 0, 64)],
            "five sections": [(0, 1, 1, 0, 16)] * 5,
            "type of an unused record": [(FF, 1, 1, 0, 16)],
            "address 0xFFFFFFFF": [(0, 1, 1, FF, 16)],
        }
        for name, sections in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    msi.make_image(sections)

    def test_section_option_syntax(self):
        self.assertEqual(msi.parse_section("OS:108:176:0x8000:94456"), (0, 108, 176, 0x8000, 94456))
        self.assertEqual(msi.parse_section("tp:12:66:16384:14960"), (1, 12, 66, 0x4000, 14960))
        self.assertEqual(msi.parse_section("rsvd2:1:2:3:16"), (3, 1, 2, 3, 16))
        self.assertEqual(msi.parse_section("9:1:2:3:16"), (9, 1, 2, 3, 16))
        for bad in ("OS:1:2:3", "OS:1:2:3:4:5", "XX:1:2:3:16", "OS:one:2:3:16"):
            with self.subTest(bad):
                with self.assertRaises(Exception):
                    msi.parse_section(bad)


class Verify(unittest.TestCase):
    sample = msi.make_image(msi.SAMPLE_SECTIONS)

    def damaged(self, offset, value):
        image = bytearray(self.sample)
        image[offset] = value
        return bytes(image)

    def test_finds_what_would_break_an_update(self):
        cases = {
            "a flipped section byte": (self.damaged(1000, self.sample[1000] ^ 1), "CRC-32"),
            "a cut-off image": (self.sample[:-1], "past the end"),
            "a header cut short": (self.sample[:79], "shorter than its 80-byte header"),
            "a used record after an unused one": (
                self.sample[:20] + self.sample[40:60] + self.sample[20:40] + self.sample[60:], "follows an unused"),
            "a used record with a 0xFFFFFFFF word": (self.sample[:8] + b"\xff" * 4 + self.sample[12:], "0xFFFFFFFF"),
            "a wrong magic": (self.damaged(80, ord("X")), "magic"),
        }
        for name, (image, expected) in cases.items():
            with self.subTest(name):
                problems = quiet_verify(image)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_container_only_ignores_the_section_bytes(self):
        self.assertEqual(quiet_verify(self.damaged(1000, self.sample[1000] ^ 1), container_only=True), [])
        self.assertNotEqual(quiet_verify(self.sample[:-1], container_only=True), [])

    def test_bytes_after_the_last_section_are_no_problem(self):
        self.assertEqual(quiet_verify(self.sample + b"\0"), [])


class CommandLine(unittest.TestCase):
    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)

    def test_writes_and_verifies_a_custom_image(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "custom.bin")
            made = self.run_script("-o", path, "--section", "OS:200:7:0x8000:4096", "--section", "TP:13:1:0x4000:64")
            self.assertEqual(made.returncode, 0, made.stderr)
            with open(path, "rb") as handle:
                self.assertEqual(records(handle.read())[:2], [(0, 200, 7, 0x8000, 4096), (1, 13, 1, 0x4000, 64)])
            self.assertEqual(self.run_script("--verify", path).returncode, 0)

            with open(path, "r+b") as handle:
                handle.seek(200)
                byte = handle.read(1)
                handle.seek(200)
                handle.write(bytes([byte[0] ^ 0x80]))
            checked = self.run_script("--verify", path)
            self.assertEqual(checked.returncode, 1)
            self.assertIn("CRC-32", checked.stderr)

    def test_refuses_bad_sections_without_writing(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "bad.bin")
            result = self.run_script("-o", path, "--section", "OS:1:1:0:8")
            self.assertEqual(result.returncode, 2)
            self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    unittest.main()
