#!/usr/bin/env python3
"""Draws CALENDAR.ICO: a 32 x 32 calendar page in the 16 colours of the standard palette.

The picture is the ASCII art below, one character per pixel, each naming a palette entry; the
icon is written as a 4-bit (16-colour) device-independent bitmap with its transparency mask.
Run it from this folder to write CALENDAR.ICO again.
"""
import struct

PALETTE = [  # (red, green, blue): the 16 colours of the standard palette
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# '.' transparent, 'k' black, 'm' maroon, 'r' red, 'w' white, 's' silver, 'g' gray, 'n' navy,
# 'b' blue, 'y' yellow
CODES = {'k': 0, 'm': 1, 'n': 4, 's': 7, 'g': 8, 'r': 9, 'y': 11, 'b': 12, 'w': 15}

ART = [
    "................................",
    "......ss....ss....ss....ss......",
    "..kkkkgskkkkgskkkkgskkkkgskkkk..",
    "..krrrgsrrrrgsrrrrgsrrrrgsrrrk..",
    "..krrrrgrrrrrgrrrrrgrrrrrgrrrkg.",
    "..krrrrrrrrrrrrrrrrrrrrrrrrrrkg.",
    "..kmmmmmmmmmmmmmmmmmmmmmmmmmmkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwnnwwnnwwnnwwnnwwnnwwrrwwwkg.",
    "..kwnnwwnnwwnnwwnnwwnnwwrrwwwkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwsssssssssssssssssssssssswkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwnnwwnnwwnnwwnnwwnnwwrrwwwkg.",
    "..kwnnwwnnwwnnwwnnwwnnwwrrwwwkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwsssssssssssssssssssssssswkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwnnwwnnwbbbbwnnwwnnwwrrwwwkg.",
    "..kwnnwwnnwbyybwnnwwnnwwrrwwwkg.",
    "..kwwwwwwwwbbbbwwwwwwwwwwwwwwkg.",
    "..kwsssssssssssssssssssssssswkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwnnwwnnwwnnwwnnwwnnwwrrwwwkg.",
    "..kwnnwwnnwwnnwwnnwwnnwwrrwwwkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kwnnwwnnwwnnwwwwwwwwwwwwwwwkg.",
    "..kwnnwwnnwwnnwwwwwwwwwwwwwwwkg.",
    "..kwwwwwwwwwwwwwwwwwwwwwwwwwwkg.",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkkg.",
    "...ggggggggggggggggggggggggggggg",
]


def main():
    assert len(ART) == 32 and all(len(row) == 32 for row in ART)
    xor_rows, and_rows = [], []
    for row in reversed(ART):  # bitmaps are stored bottom-up
        pixels = [CODES.get(c, 0) for c in row]
        xor_rows.append(bytes((pixels[i] << 4) | pixels[i + 1] for i in range(0, 32, 2)))
        mask = 0
        for c in row:
            mask = (mask << 1) | (1 if c == '.' else 0)
        and_rows.append(mask.to_bytes(4, 'big'))
    palette = b''.join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    xor_bits, and_bits = b''.join(xor_rows), b''.join(and_rows)
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0, len(xor_bits) + len(and_bits),
                         0, 0, 16, 0)
    image = header + palette + xor_bits + and_bits
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    with open('CALENDAR.ICO', 'wb') as out:
        out.write(directory + entry + image)


if __name__ == '__main__':
    main()
