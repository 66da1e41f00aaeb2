#!/usr/bin/env python3
"""Writes the seed corpus of the picture fuzzer: small files of every kind the loader reads.

Run from anywhere: python3 fuzz/make_corpus.py. The files are committed; this script only
says how they were made. The regress-* files beside them are inputs that once failed, kept
so that the corpus replay in the tests guards their fixes. The other-formats seeds were
made once by hand: other.png, .jpg, .tiff, .webp, .ppm, .xbm, .xpm and progressive.jpg
(-interlace JPEG) by ImageMagick from a 6 x 4 gradient; other.gif, rle.tga and mapped-nofooter.tga are copies of tests/data/formats files;
gray.89g and pic1.8xi were written by penumbrix-convert -f var (--calc ti89, --calc ti83p).
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


# --- BMP -------------------------------------------------------------------------------------

def bmp(width, height, bits, compression, pixels, palette=b"", header_size=40, extra=b"",
        colors_used=0):
    """A BMP file: file header, info header (with `extra` after the first 40 bytes), masks or
    palette, pixels."""
    if header_size == 12:
        info = struct.pack("<IhhHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                           len(pixels), 2835, 2835, colors_used, 0)
        info += extra.ljust(header_size - 40, b"\0")
    offset = 14 + len(info) + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette
            + pixels)


def rows(row_list, bits_per_row_pad=32):
    """Bottom-up rows, each padded to four bytes."""
    out = b""
    for row in reversed(row_list):
        out += row + b"\0" * ((-len(row)) % 4)
    return out


def palette(colors, entry=4):
    return b"".join(bytes((b, g, r)) + (b"\0" if entry == 4 else b"") for r, g, b in colors)


GRAYS4 = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]


def make_bmps():
    files = {}
    files["pal1.bmp"] = bmp(3, 2, 1, 0, rows([bytes([0b10100000]), bytes([0b01000000])]),
                            palette([(0, 0, 0), (255, 255, 255)]))
    files["pal4.bmp"] = bmp(3, 2, 4, 0, rows([bytes([0x01, 0x20]), bytes([0x32, 0x10])]),
                            palette(GRAYS4 + [(128, 128, 128)] * 12))
    # RLE4: a run, an absolute run, an end of line, a delta, the end of the bitmap.
    rle4 = bytes([4, 0x12, 0, 3, 0x30, 0x10, 0, 0, 0, 2, 1, 0, 2, 0x33, 0, 1])
    files["pal4rle.bmp"] = bmp(5, 2, 4, 2, rle4, palette(GRAYS4 + [(9, 9, 9)] * 12))
    rle8 = bytes([3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 2, 1, 0, 1, 0, 0, 1])
    files["pal8rle.bmp"] = bmp(6, 2, 8, 1, rle8, palette(GRAYS4), colors_used=4)
    files["pal8.bmp"] = bmp(2, 2, 8, 0, rows([bytes([0, 1]), bytes([2, 3])]),
                            palette(GRAYS4), colors_used=4)
    files["pal8os2.bmp"] = bmp(2, 2, 8, 0, rows([bytes([0, 1]), bytes([2, 3])]),
                               palette(GRAYS4 + [(0, 0, 0)] * 252, entry=3), header_size=12)
    files["rgb16.bmp"] = bmp(2, 1, 16, 0, rows([struct.pack("<HH", 0x7C00, 0x03E0)]))
    files["rgb16-565.bmp"] = bmp(2, 1, 16, 3, rows([struct.pack("<HH", 0xF800, 0x07E0)]),
                                 struct.pack("<III", 0xF800, 0x07E0, 0x001F))
    files["rgb24.bmp"] = bmp(3, 2, 24, 0, rows([bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]),
                                                bytes([10, 20, 30, 40, 50, 60, 70, 80, 90])]))
    files["rgb24topdown.bmp"] = bmp(2, -2, 24, 0, rows([bytes([1, 2, 3, 4, 5, 6]),
                                                        bytes([7, 8, 9, 10, 11, 12])]))
    files["rgb32.bmp"] = bmp(2, 1, 32, 0, rows([bytes([1, 2, 3, 0, 4, 5, 6, 0])]))
    v5 = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) + b"BGRs"
    files["rgba32v5.bmp"] = bmp(2, 1, 32, 3, rows([bytes([1, 2, 3, 128, 4, 5, 6, 0])]),
                                header_size=124, extra=v5)
    files["pal8v4.bmp"] = bmp(2, 1, 8, 0, rows([bytes([1, 0])]), palette(GRAYS4),
                              header_size=108, colors_used=4)
    return files


# --- ICO -------------------------------------------------------------------------------------

def ico_entry_bmp(width, height, bits, xor_rows, and_rows, pal=b""):
    info = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0,
                       len(pal) // 4, 0)
    return info + pal + rows(xor_rows) + rows(and_rows)


def ico(images):
    """An icon file of (width, height, bits, data) entries."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for width, height, bits, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(data),
                           offset + len(body))
        body += data
    return out + body


def png(width, height, rgba_rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rgba_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0,
                                                              0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def make_icos():
    files = {}
    xor = [bytes([0, 0, 255, 255, 0, 255, 0, 255]), bytes([255, 0, 0, 255, 9, 9, 9, 128])]
    mask = [bytes([0]), bytes([0x40])]
    files["rgba32.ico"] = ico([(2, 2, 32, ico_entry_bmp(2, 2, 32, xor, mask))])
    pal16 = palette(GRAYS4 + [(128, 128, 128)] * 12)
    xor4 = [bytes([0x01, 0x23]), bytes([0x32, 0x10]), bytes([0x11, 0x11]), bytes([0x22, 0x22])]
    mask4 = [bytes([0xF0])] * 4
    files["pal4.ico"] = ico([(4, 4, 4, ico_entry_bmp(4, 4, 4, xor4, mask4, pal16)),
                             (2, 2, 32, ico_entry_bmp(2, 2, 32, xor, mask))])
    files["png.ico"] = ico([(2, 1, 32, png(2, 1, [bytes([255, 0, 0, 255, 0, 0, 255, 128])]))])
    return files


# --- WMF -------------------------------------------------------------------------------------

def wmf_record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dh" % len(words), *words)


def wmf(records, objects, placeable=(0, 0, 1440, 720, 1440)):
    body = b"".join(records) + wmf_record(0x0000)
    largest = max(len(r) for r in records) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, largest, 0)
    if placeable is None:
        return header + body
    left, top, right, bottom, inch = placeable
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
    checksum = 0
    for i in range(0, len(head), 2):
        checksum ^= struct.unpack_from("<H", head, i)[0]
    return head + struct.pack("<H", checksum) + header + body


def make_wmfs():
    files = {}
    w, h = 1440, 720
    red_brush = struct.pack("<IHHIH", 7, 0x02FC, 0, 0x0000FF, 0)  # solid, COLORREF red
    blue_pen = struct.pack("<IHHhhI", 8, 0x02FA, 0, 30, 0, 0xFF0000)
    shapes = [wmf_record(0x020B, 0, 0), wmf_record(0x020C, h, w), red_brush,
              wmf_record(0x012D, 0), blue_pen, wmf_record(0x012D, 1),
              wmf_record(0x041B, h // 2, w // 2, 0, 0),  # Rectangle(bottom, right, top, left)
              wmf_record(0x0418, h, w, h // 4, w // 2),  # Ellipse
              wmf_record(0x0325, 3, 0, h, w // 2, 0, w, h)]  # Polyline of 3 points
    files["shapes.wmf"] = wmf(shapes, 2)
    text = "Hi"
    font = struct.pack("<hhhhhBBBBBBBB", -200, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + b"Arial\0"
    font_record = struct.pack("<IH", 3 + len(font) // 2, 0x02FB) + font
    text_record = struct.pack("<IHh", 3 + 1 + 1 + 2, 0x0521, len(text)) + text.encode() \
        + struct.pack("<hh", 300, 100)
    files["text.wmf"] = wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, h, w), font_record,
                             wmf_record(0x012D, 0), text_record], 1)
    files["plain.wmf"] = wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 100, 200),
                              wmf_record(0x041B, 80, 150, 10, 10)], 0, placeable=None)
    return files


# --- EMF -------------------------------------------------------------------------------------

def emr(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emf(bounds, frame, records, handles):
    body = b"".join(records)
    eof = emr(14, struct.pack("<III", 0, 0, 20))
    payload = struct.pack("<4i4i", *bounds, *frame)
    payload += struct.pack("<IIIIHH", 0x464D4520, 0x10000, 0, len(records) + 2, handles, 0)
    payload += struct.pack("<IIIiiii", 0, 0, 0, 1920, 1080, 508, 285)
    total = 8 + len(payload) + len(body) + len(eof)
    payload = payload[:40] + struct.pack("<I", total) + payload[44:]
    return emr(1, payload) + body + eof


def make_emfs():
    files = {}
    shapes = [emr(39, struct.pack("<IIII", 1, 0, 0x0000FF, 0)),  # CREATEBRUSHINDIRECT red
              emr(37, struct.pack("<I", 1)),                       # SELECTOBJECT
              emr(43, struct.pack("<4i", 10, 10, 90, 40)),         # RECTANGLE
              emr(42, struct.pack("<4i", 0, 0, 50, 50)),           # ELLIPSE
              emr(87, struct.pack("<4iI", 0, 0, 99, 49, 3)         # POLYLINE16
                  + struct.pack("<6h", 0, 49, 50, 0, 99, 49))]
    files["shapes.emf"] = emf((0, 0, 99, 49), (0, 0, 2646, 1323), shapes, 2)
    text = "Hi".encode("utf-16-le")
    emrtext = struct.pack("<iiIIi4iI", 10, 10, 2, 76, 0, 0, 0, 99, 49, 0)  # string at offset 76
    text_record = emr(84, struct.pack("<4iIff", 0, 0, 99, 49, 1, 1.0, 1.0) + emrtext + text)
    files["text.emf"] = emf((0, 0, 99, 49), (0, 0, 2646, 1323), [text_record], 1)
    # Text in Tahoma, which the window registers from the Wine fonts where the system lacks it.
    face = "Tahoma".encode("utf-16-le").ljust(64, b"\0")
    logfont = struct.pack("<iiiiiBBBBBBBB", -30, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0) + face
    tahoma = [emr(82, struct.pack("<I", 1) + logfont),                # EXTCREATEFONTINDIRECTW
              emr(37, struct.pack("<I", 1)),                          # SELECTOBJECT
              emr(84, struct.pack("<4iIff", 0, 0, 99, 49, 1, 1.0, 1.0)
                  + struct.pack("<iiIIi4iI", 5, 5, 4, 76, 0, 0, 0, 99, 49, 0)
                  + "Hiwm".encode("utf-16-le"))]
    files["text-tahoma.emf"] = emf((0, 0, 99, 49), (0, 0, 2646, 1323), tahoma, 2)
    return files


def main():
    os.makedirs(OUT, exist_ok=True)
    for group in (make_bmps(), make_icos(), make_wmfs(), make_emfs()):
        for name, data in group.items():
            with open(os.path.join(OUT, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
