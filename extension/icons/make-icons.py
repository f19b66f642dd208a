#!/usr/bin/env python3
"""Draws the extension's toolbar and add-on icons from the application's artwork.

Run by hand when the artwork changes; the results are committed beside this script. The
drawing itself is the application's (app/resources/make-artwork.py), rendered here at the
sizes the browsers ask for: blue while downloads are taken, gray while they are left to
the browser.
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ARTWORK = os.path.join(HERE, "..", "..", "app", "resources", "make-artwork.py")
SIZES = (16, 32, 48, 96, 128)
STATES = {"on": "Icon Blue", "off": "Icon Gray"}


def load_artwork():
    found = importlib.util.spec_from_file_location("artwork", ARTWORK)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main():
    artwork = load_artwork()
    for state, colour_name in STATES.items():
        colour = artwork.COLOURS[colour_name]
        for size in SIZES:
            artwork.draw(os.path.join(HERE, f"{state}-{size}.png"), colour, size)


if __name__ == "__main__":
    main()
