#!/usr/bin/env python3
"""Draws the program's icons as SVG and renders them to PNG with ImageMagick.

Run from anywhere: python3 res/icon/src/render.py. The SVG files beside this script are
written by it too, so the pictures can be edited here and rendered again.
"""
import math
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)
# Drawn on a 64-unit canvas, rendered large and scaled down for smooth edges.
OVERSAMPLE = 8


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            f"{body}</svg>\n")


def disc(fill, edge):
    # Plain colours with a darker rim: at 16 pixels any shading muddies the white sign.
    return (f'<circle cx="32" cy="32" r="31" fill="{edge}" stroke="none"/>'
            f'<circle cx="32" cy="32" r="27" fill="{fill}" stroke="none"/>')


def rotated_rect(x, y, w, h, degrees):
    # Corner points of a w x h rectangle centred on (x, y), turned by the angle.
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    pts = []
    for dx, dy in ((-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)):
        pts.append(f"{x + dx * c - dy * s:.2f},{y + dx * s + dy * c:.2f}")
    return " ".join(pts)


def plus():
    body = disc("#35a02f", "#1f6b1c")
    body += '<rect x="28" y="14" width="8" height="36" fill="#ffffff" stroke="none"/>'
    body += '<rect x="14" y="28" width="36" height="8" fill="#ffffff" stroke="none"/>'
    return svg(body)


def minus():
    body = disc("#cf3a30", "#8a1d17")
    body += '<rect x="14" y="28" width="36" height="8" fill="#ffffff" stroke="none"/>'
    return svg(body)


def info():
    body = disc("#2a6fd0", "#163f80")
    body += '<circle cx="32" cy="16" r="5" fill="#ffffff" stroke="none"/>'
    body += '<rect x="27.5" y="25" width="9" height="26" fill="#ffffff" stroke="none"/>'
    return svg(body)


def gear():
    # Eight teeth around a ring; the outline is one polygon, the hole shows the background.
    teeth, outer, root = 8, 30.0, 23.0
    points = []
    for i in range(teeth):
        base = 2 * math.pi * i / teeth
        step = 2 * math.pi / teeth
        for frac, r in ((0.0, root), (0.12, outer), (0.38, outer), (0.5, root)):
            a = base + frac * step
            points.append(f"{32 + r * math.cos(a):.2f},{32 + r * math.sin(a):.2f}")
    polygon = " ".join(points)
    body = (f'<polygon points="{polygon}" fill="#4a5360" stroke="none"/>'
            '<circle cx="32" cy="32" r="20" fill="#8a95a5" stroke="none"/>'
            '<circle cx="32" cy="32" r="12" fill="#4a5360" stroke="none"/>'
            '<circle cx="32" cy="32" r="8" fill="#ffffff" stroke="none"/>')
    return svg(body)


def doughnut():
    # A light tile, a baked ring, a wavy pink glaze and a few sprinkles.
    body = '<rect x="0" y="0" width="64" height="64" rx="6" fill="#fbf3e4" stroke="none"/>'
    body += '<ellipse cx="32" cy="35" rx="26" ry="25" fill="#e8d8bd" stroke="none"/>'
    body += ('<circle cx="32" cy="32" r="26" fill="#c98a40" stroke="none"/>'
             '<circle cx="32" cy="32" r="24" fill="#e2aa62" stroke="none"/>')
    glaze = []
    for i in range(48):
        a = 2 * math.pi * i / 48
        r = 21.5 + 1.6 * math.sin(7 * a) + 0.8 * math.sin(3 * a + 1)
        glaze.append(f"{32 + r * math.cos(a):.2f},{32 + r * math.sin(a):.2f}")
    body += f'<polygon points="{" ".join(glaze)}" fill="#f08bb4" stroke="none"/>'
    body += f'<polygon points="{rotated_rect(23, 22, 14, 4, -35)}" fill="#fbc6dc" stroke="none"/>'
    body += ('<circle cx="32" cy="32" r="10" fill="#c98a40" stroke="none"/>'
             '<circle cx="32" cy="32" r="8" fill="#fbf3e4" stroke="none"/>')
    colours = ["#ffffff", "#ffd23f", "#4fc3f7", "#7bd389", "#b388ff", "#ff7043"]
    for i in range(14):
        a = 2 * math.pi * (i + 0.3) / 14
        r = 15.5 + (3.5 if i % 2 else 0)
        x, y = 32 + r * math.cos(a), 32 + r * math.sin(a)
        angle = (i * 53) % 180
        body += (f'<polygon points="{rotated_rect(x, y, 5, 1.8, angle)}" '
                 f'fill="{colours[i % len(colours)]}" stroke="none"/>')
    return svg(body)


ICONS = [
    ("plus", plus, 16),
    ("minus", minus, 16),
    ("settings", gear, 32),
    ("info2", info, 32),
    ("f_f_health_50_s64_f_health_50_1bg", doughnut, 64),
]


def main():
    for name, draw, size in ICONS:
        source = os.path.join(HERE, name + ".svg")
        with open(source, "w", encoding="utf-8") as f:
            f.write(draw())
        subprocess.run(["convert", "-background", "none", "-density", str(72 * OVERSAMPLE),
                        source, "-filter", "Lanczos", "-resize", f"{size}x{size}",
                        "-strip", f"PNG32:{os.path.join(OUT, name + '.png')}"], check=True)


if __name__ == "__main__":
    main()
