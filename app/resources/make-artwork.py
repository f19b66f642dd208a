#!/usr/bin/env python3
"""Draws the indicator icons and synthesises the bell.

Run by hand when the artwork changes; the results are committed beside this script.
Needs only the Python standard library, plus `lame` to encode the bell as MP3.
"""
import math
import os
import struct
import subprocess
import tempfile
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 64
SUPERSAMPLE = 4

COLOURS = {
    "Icon Gray": (0x8A, 0x8F, 0x98),
    "Icon Blue": (0x2F, 0x7D, 0xE1),
    "Icon Green": (0x2E, 0xA0, 0x4F),
}


def inside_arrow(x, y):
    """The white download arrow: a shaft, a head and a tray, in a 0..1 square."""
    if 0.43 <= x <= 0.57 and 0.22 <= y <= 0.55:
        return True
    if 0.28 <= y <= 0.70 and y >= 0.50 and abs(x - 0.5) <= (0.70 - y) * 1.1:
        return True
    if 0.74 <= y <= 0.81 and 0.27 <= x <= 0.73:
        return True
    return False


def pixel(colour, px, py):
    """Coverage-weighted colour of one output pixel, by supersampling."""
    disc = arrow = 0
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            x = (px + (sx + 0.5) / n) / SIZE
            y = (py + (sy + 0.5) / n) / SIZE
            if math.hypot(x - 0.5, y - 0.5) <= 0.47:
                if inside_arrow(x, y):
                    arrow += 1
                else:
                    disc += 1
    total = n * n
    alpha = (disc + arrow) / total
    if alpha == 0:
        return (0, 0, 0, 0)
    white = arrow / (disc + arrow)
    rgb = tuple(round(c * (1 - white) + 255 * white) for c in colour)
    return rgb + (round(alpha * 255),)


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def draw_icons():
    for name, colour in COLOURS.items():
        rows = [[pixel(colour, x, y) for x in range(SIZE)] for y in range(SIZE)]
        write_png(os.path.join(HERE, name + ".png"), rows)


def synthesise_bell():
    """A struck bell: inharmonic partials, each with its own exponential decay."""
    rate, seconds, fundamental = 44100, 1.6, 880.0
    partials = [(1.0, 1.0, 2.2), (2.76, 0.55, 3.5), (5.40, 0.30, 5.0), (8.93, 0.15, 7.5)]
    samples = []
    for i in range(int(rate * seconds)):
        t = i / rate
        attack = min(1.0, t / 0.004)
        v = sum(a * math.exp(-d * t) * math.sin(2 * math.pi * fundamental * r * t)
                for r, a, d in partials)
        samples.append(int(max(-1.0, min(1.0, v * attack / 2.0)) * 32767))
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "bell.wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(struct.pack("<%dh" % len(samples), *samples))
        subprocess.run(["lame", "--quiet", "-b", "96", wav_path,
                        os.path.join(HERE, "Bell Transition.mp3")], check=True)


if __name__ == "__main__":
    draw_icons()
    synthesise_bell()
