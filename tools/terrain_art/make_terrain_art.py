#!/usr/bin/env python3
"""Writes the ground textures and grass tufts of the island levels (assets/textures/terrain/).

Seamless tiles: every pattern is built from noise on a lattice that wraps at the tile's edge,
so the terrain can repeat them without seams. Deterministic: the same files on every run.
Run: python3 tools/terrain_art/make_terrain_art.py
"""
import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "textures", "terrain")
SIZE = 128


def png(path, w, h, rgba):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw.extend(rgba[y * w * 4:(y + 1) * w * 4])

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


class TileNoise:
    """Value noise on a lattice of `cells` a side that wraps, smoothly interpolated."""

    def __init__(self, cells, seed):
        rng = random.Random(seed)
        self.cells = cells
        self.v = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(self, u, v):
        x, y = u * self.cells, v * self.cells
        ix, iy = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - ix, y - iy
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        c = self.cells
        a = self.v[iy % c][ix % c]
        b = self.v[iy % c][(ix + 1) % c]
        d = self.v[(iy + 1) % c][ix % c]
        e = self.v[(iy + 1) % c][(ix + 1) % c]
        return (a + (b - a) * sx) + ((d + (e - d) * sx) - (a + (b - a) * sx)) * sy


def fractal(seed, base, octaves):
    layers = [TileNoise(base * 2 ** k, seed * 31 + k) for k in range(octaves)]

    def f(u, v):
        s, amp, total = 0.0, 1.0, 0.0
        for n in layers:
            s += n.at(u, v) * amp
            total += amp
            amp *= 0.5
        return s / total

    return f


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ground(name, seed, dark, light, base=4, octaves=5, speck=None, streak=False):
    f = fractal(seed, base, octaves)
    g = fractal(seed + 7, base * 4, 2)
    rng = random.Random(seed)
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            u, v = x / SIZE, y / SIZE
            t = f(u, v)
            if streak:  # layered rock: bands along one axis, bent by the noise
                t = 0.55 * t + 0.45 * (0.5 + 0.5 * math.sin((v + 0.25 * t) * 2 * math.pi * 6))
            t = min(1.0, max(0.0, (t - 0.25) * 1.8))
            c = mix(dark, light, t * 0.8 + g(u, v) * 0.2)
            if speck and rng.random() < speck[0]:
                c = mix(c, speck[1], 0.6)
            out.extend(int(max(0, min(255, ch))) for ch in c)
            out.append(255)
    png(os.path.join(OUT, name + ".png"), SIZE, SIZE, out)


def tuft(name, seed, blade, tip, flowers=None):
    """Blades rising from the bottom edge, on transparency (a cut-out drawn on crossed quads)."""
    w, h = 64, 64
    rng = random.Random(seed)
    px = [[(0, 0, 0, 0)] * w for _ in range(h)]
    for _ in range(26):
        x0 = rng.uniform(8, w - 8)
        lean = rng.uniform(-0.5, 0.5)
        height = rng.uniform(0.45, 0.98) * h
        width = rng.uniform(1.5, 3.2)
        for s in range(int(height)):
            t = s / height
            cx = x0 + lean * s * t * 0.9
            half = width * (1 - t) + 0.4
            col = mix(blade, tip, t)
            for x in range(int(cx - half), int(cx + half) + 1):
                if 0 <= x < w:
                    px[h - 1 - s][x] = (int(col[0]), int(col[1]), int(col[2]), 255)
    for _ in range(flowers[0] if flowers else 0):
        cx, cy = rng.uniform(10, w - 10), rng.uniform(6, h * 0.5)
        for y in range(int(cy - 3), int(cy + 4)):
            for x in range(int(cx - 3), int(cx + 4)):
                if 0 <= x < w and 0 <= y < h and (x - cx) ** 2 + (y - cy) ** 2 <= 9:
                    px[y][x] = flowers[1] + (255,)
    out = bytearray()
    for row in px:
        for p in row:
            out.extend(p)
    png(os.path.join(OUT, name + ".png"), w, h, out)


def main():
    os.makedirs(OUT, exist_ok=True)
    ground("sand", 1, (196, 170, 120), (236, 218, 170), base=8, octaves=4, speck=(0.04, (150, 130, 95)))
    ground("grass", 2, (62, 112, 40), (122, 170, 70), base=4, octaves=5, speck=(0.03, (150, 190, 90)))
    ground("rock", 3, (92, 88, 84), (160, 154, 146), base=4, octaves=5, streak=True)
    ground("snow", 4, (208, 216, 226), (250, 252, 255), base=4, octaves=4)
    ground("bark", 5, (82, 56, 36), (132, 96, 62), base=2, octaves=4, streak=True)
    ground("leaves", 6, (30, 84, 30), (92, 150, 60), base=8, octaves=3, speck=(0.05, (140, 190, 90)))
    tuft("grass_tuft", 7, (52, 104, 34), (150, 196, 86))
    tuft("flower_tuft", 8, (60, 110, 40), (130, 180, 80), flowers=(5, (240, 220, 90)))


if __name__ == "__main__":
    main()
