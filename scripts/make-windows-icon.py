#!/usr/bin/env python3
"""Renders the program's icon (ui/main/resources/zuna_umd.svg) into the Windows icon file
ui/win32/res/zuna_umd.ico: one PNG image for each size Windows asks for, from 16 to 256 pixels.
Needs rsvg-convert (librsvg2-bin). Run it again after the SVG changes and commit the result.
   scripts/make-windows-icon.py"""
import os
import struct
import subprocess
import sys

SIZES = [16, 20, 24, 32, 40, 48, 64, 256]


def render(svg, size):
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png", svg],
                          check=True, stdout=subprocess.PIPE).stdout


def pack_icon(images):
    """An icon file: its header, one directory entry per image, then the PNG images."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    svg = os.path.join(root, "ui", "main", "resources", "zuna_umd.svg")
    out = os.path.join(root, "ui", "win32", "res", "zuna_umd.ico")
    with open(out, "wb") as f:
        f.write(pack_icon([(size, render(svg, size)) for size in SIZES]))
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
