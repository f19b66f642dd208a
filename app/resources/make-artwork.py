#!/usr/bin/env python3
"""Draws the indicator icons and the application icon, and synthesises the bell.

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
APP_ID = "lorvane.quintel.VornakelDownloader"
TRAY_SIZE = 64
APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
APP_ICON_COLOUR = (0x2F, 0x7D, 0xE1)
SUPERSAMPLE = 4

COLOURS = {
    "Icon Gray": (0x8A, 0x8F, 0x98),
    "Icon Blue": APP_ICON_COLOUR,
    "Icon Green": (0x2E, 0xA0, 0x4F),
}

# The artwork in a 0..1 square, y downwards: a disc and a white download arrow (a shaft, a
# head pointing down and a tray). The rasteriser and the SVG both draw from these figures.
DISC_RADIUS = 0.47
SHAFT = (0.43, 0.22, 0.57, 0.55)  # left, top, right, bottom
HEAD_BASE_Y, HEAD_TIP_Y, HEAD_HALF_WIDTH = 0.50, 0.70, 0.22
TRAY = (0.27, 0.74, 0.73, 0.81)


def inside_rect(rect, x, y):
    left, top, right, bottom = rect
    return left <= x <= right and top <= y <= bottom


def inside_arrow(x, y):
    if inside_rect(SHAFT, x, y) or inside_rect(TRAY, x, y):
        return True
    if HEAD_BASE_Y <= y <= HEAD_TIP_Y:
        slope = HEAD_HALF_WIDTH / (HEAD_TIP_Y - HEAD_BASE_Y)
        return abs(x - 0.5) <= (HEAD_TIP_Y - y) * slope
    return False


def pixel(colour, size, px, py):
    """Coverage-weighted colour of one output pixel, by supersampling."""
    disc = arrow = 0
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            x = (px + (sx + 0.5) / n) / size
            y = (py + (sy + 0.5) / n) / size
            if math.hypot(x - 0.5, y - 0.5) <= DISC_RADIUS:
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


def write_png(path, size, rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def draw(path, colour, size):
    rows = [[pixel(colour, size, x, y) for x in range(size)] for y in range(size)]
    write_png(path, size, rows)


def draw_tray_icons():
    for name, colour in COLOURS.items():
        draw(os.path.join(HERE, name + ".png"), colour, TRAY_SIZE)


def svg_icon():
    """The same figures as an SVG document on a 256-unit canvas."""
    u = 256

    def n(v):
        return f"{v * u:g}"

    def rect(r):
        left, top, right, bottom = r
        return (f'<rect x="{n(left)}" y="{n(top)}" width="{n(right - left)}" '
                f'height="{n(bottom - top)}"/>')

    head = (f"{n(0.5 - HEAD_HALF_WIDTH)},{n(HEAD_BASE_Y)} {n(0.5 + HEAD_HALF_WIDTH)},"
            f"{n(HEAD_BASE_Y)} {n(0.5)},{n(HEAD_TIP_Y)}")
    colour = "#%02x%02x%02x" % APP_ICON_COLOUR
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{u}" height="{u}" '
            f'viewBox="0 0 {u} {u}">\n'
            f'  <title>Vornakel Downloader</title>\n'
            f'  <circle cx="{n(0.5)}" cy="{n(0.5)}" r="{n(DISC_RADIUS)}" fill="{colour}"/>\n'
            f'  <g fill="#ffffff">\n'
            f'    {rect(SHAFT)}\n'
            f'    <polygon points="{head}"/>\n'
            f'    {rect(TRAY)}\n'
            f'  </g>\n'
            f'</svg>\n')


def draw_app_icons():
    """The application's icon in the hicolor theme's layout: PNGs at each size and an SVG."""
    theme = os.path.join(HERE, "hicolor")
    for size in APP_ICON_SIZES:
        draw(os.path.join(theme, f"{size}x{size}", "apps", APP_ID + ".png"),
             APP_ICON_COLOUR, size)
    scalable = os.path.join(theme, "scalable", "apps")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, APP_ID + ".svg"), "w") as f:
        f.write(svg_icon())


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
    draw_tray_icons()
    draw_app_icons()
    synthesise_bell()
