#!/usr/bin/env python3
# Writes the format fixtures with Pillow, an encoder independent of Qt, for the formats that
# Qt cannot write (GIF) or writes only one way (TGA). The picture is the one that
# tests/support/formatpicture.h draws: keep the two in step.
from PIL import Image

COLOURS = [(0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF), (0x7F, 0x80, 0x80), (0x80, 0x80, 0x80),
           (0xC0, 0xBF, 0xBF), (0x20, 0x1F, 0x21), (0xE0, 0x40, 0x10), (0x10, 0xA0, 0xF0)]
WIDTH, HEIGHT = 13, 5

picture = Image.new("RGB", (WIDTH, HEIGHT))
picture.putdata([COLOURS[(x + 3 * y) % 8] for y in range(HEIGHT) for x in range(WIDTH)])

picture.save("picture.gif")
picture.save("picture.tga")  # rows bottom up, as TGA has them unless told
picture.save("picture-topdown.tga", orientation=1)
for name in ("picture.gif", "picture.tga", "picture-topdown.tga"):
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
