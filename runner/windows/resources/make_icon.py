#!/usr/bin/env python3
"""Makes the program's icon file from one PNG image: 16, 24, 32, 48, 64, 128 and 256 pixels at 32
bits a pixel (BMP images, the largest as PNG, as the system expects). Standard library only.

Usage: make_icon.py SOURCE.png OUTPUT.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)


def read_png(path):
    """Gives (width, height, rows of RGBA bytes) of an 8-bit RGB or RGBA non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("only 8-bit RGB or RGBA non-interlaced PNG images are supported")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 255
        previous = line
        if channels == 3:
            line = bytearray(b for j in range(width) for b in (*line[3 * j:3 * j + 3], 255))
        rows.append(line)
    return width, height, rows


def weights(source, target):
    """For each target position, (source index, weight) pairs: area coverage when shrinking, a
    linear blend of the two nearest pixels when growing."""
    table = []
    scale = source / target
    for i in range(target):
        taps = []
        if scale >= 1:
            start, end = i * scale, (i + 1) * scale
            j = int(start)
            while j < end and j < source:
                cover = min(end, j + 1) - max(start, j)
                if cover > 0:
                    taps.append((j, cover / scale))
                j += 1
        else:
            centre = (i + 0.5) * scale - 0.5
            j = int(centre // 1)
            t = centre - j
            for k, w in ((j, 1 - t), (j + 1, t)):
                taps.append((min(max(k, 0), source - 1), w))
        table.append(taps)
    return table


def resize(width, height, rows, size):
    """Resizes premultiplied colour so transparent pixels do not darken the edges."""
    pixels = [[[r[4 * x] * r[4 * x + 3] / 255, r[4 * x + 1] * r[4 * x + 3] / 255,
                r[4 * x + 2] * r[4 * x + 3] / 255, r[4 * x + 3]] for x in range(width)] for r in rows]
    across, down = weights(width, size), weights(height, size)
    wide = [[[sum(row[j][c] * w for j, w in taps) for c in range(4)] for taps in across] for row in pixels]
    out = []
    for taps in down:
        line = bytearray()
        for x in range(size):
            r, g, b, a = (sum(wide[j][x][c] * w for j, w in taps) for c in range(4))
            alpha = max(0, min(255, round(a)))
            if alpha == 0:
                line += bytes(4)
                continue
            line += bytes(max(0, min(255, round(v * 255 / a))) for v in (r, g, b))
            line.append(alpha)
        out.append(line)
    return out


def bmp_image(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for line in reversed(rows):
        for x in range(size):
            r, g, b, a = line[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + bytes(pixels) + mask


def png_image(size, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(line) for line in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    width, height, rows = read_png(sys.argv[1])
    images = []
    for size in SIZES:
        resized = resize(width, height, rows, size)
        images.append((size, png_image(size, resized) if size == 256 else bmp_image(size, resized)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, image in images:
        edge = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset + len(body))
        body += image
    with open(sys.argv[2], "wb") as f:
        f.write(directory + body)


if __name__ == "__main__":
    main()
