#!/usr/bin/env python3
"""The committed application icons: the PNG set and the Windows icon group."""

import importlib.machinery
import importlib.util
import os
import struct
import sys
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
ICONS = os.path.join(ROOT, "app", "resources", "icons")
loader = importlib.machinery.SourceFileLoader("make_icons", os.path.join(ROOT, "scripts", "make-icons"))
found = importlib.util.spec_from_loader(loader.name, loader)
make_icons = importlib.util.module_from_spec(found)
loader.exec_module(make_icons)


def png_header(path):
    with open(path, "rb") as handle:
        head = handle.read(26)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
    return width, height, depth, colour


class Icons(unittest.TestCase):
    def test_the_png_set_has_every_desktop_size_and_its_double_with_alpha(self):
        for size in (16, 24, 32, 48, 64, 96, 128, 256):
            with self.subTest(size=size):
                path = os.path.join(ICONS, f"trelm-os-update-{size}.png")
                self.assertEqual(png_header(path), (size, size, 8, 6))

    def test_the_icon_group_holds_the_fifteen_images(self):
        expected = sorted([(s, s, b) for s in (48, 32, 16) for b in (1, 4, 8)] +
                          [(s, s, 32) for s in (128, 64, 48, 32, 24, 16)])
        entries = make_icons.icon_entries(os.path.join(ICONS, "trelm-os-update.ico"))
        self.assertEqual(sorted(entries), expected)


if __name__ == "__main__":
    unittest.main()
