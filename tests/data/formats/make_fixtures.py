#!/usr/bin/env python3
# Writes the format fixtures with Pillow and ImageMagick, encoders independent of Qt, for the
# formats that Qt cannot write (GIF) or writes only one way (TGA). The picture is the one that
# tests/support/formatpicture.h draws: keep the two in step.
import os
import subprocess

from PIL import Image

COLOURS = [(0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF), (0x7F, 0x80, 0x80), (0x80, 0x80, 0x80),
           (0xC0, 0xBF, 0xBF), (0x20, 0x1F, 0x21), (0xE0, 0x40, 0x10), (0x10, 0xA0, 0xF0)]
WIDTH, HEIGHT = 13, 5

picture = Image.new("RGB", (WIDTH, HEIGHT))
picture.putdata([COLOURS[(x + 3 * y) % 8] for y in range(HEIGHT) for x in range(WIDTH)])

picture.save("picture.gif")
picture.save("picture.tga")  # rows bottom up, as TGA has them unless told
picture.save("picture-topdown.tga", orientation=1)
picture.save("picture-rle.tga", compression="tga_rle")
picture.convert("RGBA").save("picture-rgba-rle.tga", compression="tga_rle", orientation=1)
picture.convert("P", palette=Image.ADAPTIVE, colors=8).save("picture-mapped-rle.tga", compression="tga_rle")
# The grays of FormatPalette::Gray, as an 8-bit gray TGA.
GRAYS = [0x00, 0xFF, 0x7F, 0x80, 0xBF, 0xC0, 0x1F, 0x20]
gray = Image.new("L", (WIDTH, HEIGHT))
gray.putdata([GRAYS[(x + 3 * y) % 8] for y in range(HEIGHT) for x in range(WIDTH)])
gray.save("picture-gray-rle.tga", compression="tga_rle")
assert list(Image.open("picture-gray-rle.tga").getdata()) == list(gray.getdata())
tgas = ["picture.tga", "picture-topdown.tga", "picture-rle.tga", "picture-rgba-rle.tga",
        "picture-mapped-rle.tga"]

# ImageMagick writes TGA without the 2.0 footer: plain, run-length, and with a colour map.
# ImageMagick 6 stores the rows top first whatever its header says; its header says so only
# with -orient TopLeft (without, Pillow and the format read the picture upside down).
picture.save("imagemagick-input.png")
for name, options in (("imagemagick.tga", []), ("imagemagick-rle.tga", ["-compress", "RLE"]),
                      ("imagemagick-mapped.tga", ["-type", "Palette"])):
    subprocess.run(["convert", "imagemagick-input.png", "-orient", "TopLeft"] + options + [name],
                   check=True)
    with open(name, "rb") as tga:
        assert not tga.read().endswith(b"TRUEVISION-XFILE.\0"), name
    tgas.append(name)
os.remove("imagemagick-input.png")
for name in ["picture.gif"] + tgas:
    assert list(Image.open(name).convert("RGB").getdata()) == list(picture.getdata()), name

# A PNG of a few bytes whose header declares 1000000 x 1000000 pixels of 8-bit RGBA (4 TB
# decoded): refused before decoding.
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


with open("huge-header.png", "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1000000, 1000000, 8, 6, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
