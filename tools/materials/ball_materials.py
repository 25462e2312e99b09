#!/usr/bin/env python3
"""Writes the 25 ball materials: their textures, shop icons and material files.

  ball_materials.py

For every entry of CATALOGUE:
  assets/textures/balls/<id>.png       256x128 texture wrapped around the sphere (longitude across,
                                       north pole at the top row)
  assets/textures/balls/<id>-icon.png  96x96 shaded ball with a transparent background (shop buttons)
  assets/materials/<Material>.json     the render material naming the texture

Every look is a function of the point on the unit sphere, so the textures have no seam and no
pinching at the poles, and the icons show exactly the ball that rolls. Only the standard library
is used; the output is deterministic, so the committed files change only when this script does.
"""
import argparse
import json
import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
TEXTURES = ROOT / "assets" / "textures" / "balls"
MATERIALS = ROOT / "assets" / "materials"

TEX_W, TEX_H = 256, 128
ICON = 96


# --- small maths --------------------------------------------------------------------------------

def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smooth(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def hexc(s):
    return tuple(int(s[i:i + 2], 16) / 255 for i in (1, 3, 5))


def hash3(ix, iy, iz, seed):
    h = (ix * 374761393 + iy * 668265263 + iz * 2147483647 + seed * 144665) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, z, seed=0):
    """Value noise in [0, 1], smooth between integer lattice points."""
    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - ix, y - iy, z - iz
    ux, uy, uz = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy), fz * fz * (3 - 2 * fz)

    def lerp(a, b, t):
        return a + (b - a) * t
    c = [[[hash3(ix + i, iy + j, iz + k, seed) for k in (0, 1)] for j in (0, 1)] for i in (0, 1)]
    x00 = lerp(c[0][0][0], c[1][0][0], ux)
    x10 = lerp(c[0][1][0], c[1][1][0], ux)
    x01 = lerp(c[0][0][1], c[1][0][1], ux)
    x11 = lerp(c[0][1][1], c[1][1][1], ux)
    return lerp(lerp(x00, x10, uy), lerp(x01, x11, uy), uz)


def fbm(p, scale, octaves=4, seed=0):
    x, y, z = (c * scale for c in p)
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += amp * noise(x, y, z, seed + o)
        norm += amp
        x, y, z, amp = x * 2.03, y * 2.03, z * 2.03, amp * 0.5
    return total / norm


def fibonacci_points(n):
    pts = []
    golden = math.pi * (3 - math.sqrt(5))
    for i in range(n):
        y = 1 - 2 * (i + 0.5) / n
        r = math.sqrt(1 - y * y)
        pts.append((math.cos(golden * i) * r, y, math.sin(golden * i) * r))
    return pts


def nearest(p, pts):
    best, idx = -2.0, 0
    for i, q in enumerate(pts):
        d = p[0] * q[0] + p[1] * q[1] + p[2] * q[2]
        if d > best:
            best, idx = d, i
    return math.acos(max(-1.0, min(1.0, best))), idx


# --- the looks: point on the unit sphere -> colour --------------------------------------------------

def seamed(base, seam):
    """A plain colour with two thin crossing seams, so a rolling ball shows that it rolls."""
    def f(p):
        d = min(abs(p[1]), abs(p[0]))
        return mix(seam, base, smooth(0.025, 0.045, d))
    return f


def pearl(p):
    t = 0.5 + 0.5 * math.sin(3 * p[0] + 2 * p[1] + 4 * fbm(p, 1.5, 3, 7))
    return mix(hexc("#ff6fb5"), hexc("#ffc2e6"), t * 0.8)


def beach(p):
    if abs(p[1]) > 0.93:
        return hexc("#f5f5f0")
    cols = ["#e63946", "#f5f5f0", "#1d70c9", "#ffd23f", "#f5f5f0", "#2a9d5a"]
    seg = int((math.atan2(p[2], p[0]) / (2 * math.pi) + 0.5) * 6) % 6
    return hexc(cols[seg])


def bee(p):
    return hexc("#ffc914") if int((p[1] + 1) * 3.5) % 2 == 0 else hexc("#1c1c1c")


def checkers(p):
    k = 2.2
    s = math.floor(k * p[0]) + math.floor(k * p[1]) + math.floor(k * p[2])
    return hexc("#f2f2f2") if s % 2 == 0 else hexc("#161616")


def gingham(p):
    a = int(math.floor(5 * (p[0] + 1))) % 2
    b = int(math.floor(5 * (p[1] + 1))) % 2
    return [hexc("#fbf6f0"), hexc("#e8777c"), hexc("#e8777c"), hexc("#c8202c")][a + 2 * b]


POLKA = fibonacci_points(34)
CONFETTI = fibonacci_points(110)
CONFETTI_COLOURS = [hexc(c) for c in ("#e63946", "#1d70c9", "#ffd23f", "#2a9d5a", "#9b5de5", "#ff8c1a", "#00b4d8")]


def polka(p):
    d, _ = nearest(p, POLKA)
    return mix(hexc("#f7f7f2"), hexc("#d62839"), smooth(0.17, 0.2, d))


def confetti(p):
    d, i = nearest(p, CONFETTI)
    return mix(CONFETTI_COLOURS[(i * 5) % len(CONFETTI_COLOURS)], hexc("#fbfbf8"), smooth(0.085, 0.105, d))


def metal(tint, dark):
    """A baked reflection of a bright sky over a dark horizon, brushed with fine streaks."""
    def f(p):
        y = p[1] + 0.15 * (fbm(p, 2, 2, 3) - 0.5)
        sky = 0.55 + 0.45 * smooth(-0.05, 0.7, y)
        horizon = 1 - 0.65 * math.exp(-((y + 0.05) / 0.12) ** 2)
        brush = 0.92 + 0.08 * noise(p[0] * 3, p[1] * 60, p[2] * 3, 11)
        v = sky * horizon * brush
        return mix(dark, tint, v)
    return f


def oak(p):
    d = math.sqrt(p[0] ** 2 + p[2] ** 2) * 6 + 2.5 * fbm(p, 2, 3, 5)
    ring = d - math.floor(d)
    t = smooth(0.0, 0.6, ring) * smooth(1.0, 0.75, ring)
    grain = 0.9 + 0.1 * noise(p[0] * 40, p[1] * 4, p[2] * 40, 9)
    c = mix(hexc("#8a5a2b"), hexc("#c99a5e"), t)
    return tuple(x * grain for x in c)


def marble(light, vein, seed):
    def f(p):
        t = abs(math.sin(6 * p[0] + 3 * p[1] + 9 * fbm(p, 2.2, 5, seed)))
        v = smooth(0.0, 0.35, t)
        return mix(vein, light, v)
    return f


def camo(p):
    n = fbm(p, 2.4, 3, 21)
    m = fbm(p, 3.1, 3, 41)
    if n > 0.58:
        return hexc("#2b2d22")
    if n > 0.48:
        return hexc("#4b5b2a")
    if m > 0.52:
        return hexc("#7a6240")
    return hexc("#8b935a")


def rainbow(p):
    h = (p[1] + 1) / 2 * 0.85
    r, g, b = (max(0.0, min(1.0, abs(((h * 6 + k) % 6) - 3) - 1)) for k in (0, 4, 2))
    return (0.15 + 0.85 * r, 0.15 + 0.85 * g, 0.15 + 0.85 * b)


def earth(p):
    if abs(p[1]) > 0.86 + 0.05 * fbm(p, 4, 2, 2):
        return hexc("#f4f8fb")
    n = fbm(p, 1.6, 5, 31)
    if n > 0.53:
        t = smooth(0.53, 0.7, n)
        return mix(hexc("#3f8f3a"), hexc("#9b7b4b"), t)
    return mix(hexc("#0d3f8f"), hexc("#2f7fd0"), smooth(0.3, 0.53, n))


def galaxy(p):
    neb = fbm(p, 2, 4, 51)
    c = mix(hexc("#0b0620"), hexc("#5a1a8c"), smooth(0.45, 0.75, neb))
    c = mix(c, hexc("#1e50c8"), 0.5 * smooth(0.55, 0.8, fbm(p, 3, 3, 61)))
    x, y, z = (v * 14 for v in p)
    cell = hash3(math.floor(x), math.floor(y), math.floor(z), 71)
    if cell > 0.8:
        fx, fy, fz = x - math.floor(x) - 0.5, y - math.floor(y) - 0.5, z - math.floor(z) - 0.5
        c = mix(c, (1, 1, 1), smooth(0.12, 0.0, math.sqrt(fx * fx + fy * fy + fz * fz)))
    return c


def neon(p):
    lon = (math.atan2(p[2], p[0]) / (2 * math.pi) + 0.5) * 12
    lat = (math.asin(max(-1.0, min(1.0, p[1]))) / math.pi + 0.5) * 6
    d = min(abs(lon - round(lon)) * math.sqrt(max(0.0, 1 - p[1] ** 2)), abs(lat - round(lat)))
    glow = math.exp(-(d / 0.05) ** 2)
    return mix(hexc("#0b1030"), hexc("#3ef2ff"), glow)


def lava(p):
    n = fbm(p, 2.5, 4, 81)
    ridge = 1 - abs(2 * n - 1)
    hot = smooth(0.86, 0.97, ridge)
    rock = mix(hexc("#1e0d08"), hexc("#4a1c0e"), fbm(p, 6, 2, 91))
    return mix(rock, mix(hexc("#ff4a00"), hexc("#ffd23a"), smooth(0.93, 1.0, ridge)), hot)


# (id, material name, title on the shop, price: 0 = free, the look, shiny)
CATALOGUE = [
    ("cherry", "BallCherry", "Cherry", 0, seamed(hexc("#e0303c"), hexc("#fbe3e3")), False),
    ("ocean", "BallOcean", "Ocean", 0, seamed(hexc("#1f6fd1"), hexc("#dcebfb")), False),
    ("lime", "BallLime", "Lime", 0, seamed(hexc("#5cc43a"), hexc("#eefbe6")), False),
    ("sunflower", "BallSunflower", "Sunny", 0, seamed(hexc("#ffc61a"), hexc("#7a4f00")), False),
    ("snow", "BallSnow", "Snow", 0, seamed(hexc("#f4f6f8"), hexc("#9fb3c8")), False),
    ("midnight", "BallMidnight", "Midnight", 20, seamed(hexc("#1a1930"), hexc("#9b5de5")), True),
    ("bubblegum", "BallBubblegum", "Candy", 30, pearl, True),
    ("beach", "BallBeach", "Beach", 40, beach, True),
    ("bee", "BallBee", "Bee", 50, bee, False),
    ("checkers", "BallCheckers", "Checkers", 60, checkers, False),
    ("picnic", "BallPicnic", "Picnic", 75, gingham, False),
    ("polka", "BallPolka", "Polka", 90, polka, True),
    ("confetti", "BallConfetti", "Confetti", 100, confetti, True),
    ("copper", "BallCopper", "Copper", 120, metal(hexc("#f0a070"), hexc("#3a1a0c")), True),
    ("silver", "BallSilver", "Silver", 140, metal(hexc("#f4f7fb"), hexc("#2c3036")), True),
    ("gold", "BallGold", "Gold", 160, metal(hexc("#fff2a8"), hexc("#8a5c00")), True),
    ("oak", "BallOak", "Oak", 180, oak, False),
    ("marble", "BallMarble", "Marble", 200, marble(hexc("#f2f0ec"), hexc("#6d6a70"), 13), True),
    ("jade", "BallJade", "Jade", 225, marble(hexc("#5fc79a"), hexc("#0f4a32"), 17), True),
    ("camo", "BallCamo", "Camo", 250, camo, False),
    ("rainbow", "BallRainbow", "Rainbow", 275, rainbow, True),
    ("earth", "BallEarth", "Earth", 300, earth, False),
    ("galaxy", "BallGalaxy", "Galaxy", 350, galaxy, True),
    ("neon", "BallNeon", "Neon", 400, neon, True),
    ("lava", "BallLava", "Lava", 500, lava, True),
]


# --- images ---------------------------------------------------------------------------------------

def png(path, width, height, rows, alpha):
    """rows: one bytes object per row, RGB or RGBA."""
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                     chunk(b"IEND", b""))


def byte(v):
    return max(0, min(255, int(round(v * 255))))


def texture(look):
    rows = []
    for j in range(TEX_H):
        lat = math.pi / 2 - math.pi * (j + 0.5) / TEX_H  # row 0 is the north pole
        row = bytearray()
        for i in range(TEX_W):
            # Longitude as the sphere mesh lays it out: u = 0 at +x, turning towards +z.
            lon = 2 * math.pi * (i + 0.5) / TEX_W
            p = (math.cos(lat) * math.cos(lon), math.sin(lat), math.cos(lat) * math.sin(lon))
            row.extend(byte(c) for c in look(p))
        rows.append(bytes(row))
    return rows


def icon(look, shiny):
    """The ball seen from the front, lit from the upper left, tilted so both seams show."""
    light = (-0.45, 0.6, 0.66)
    tilt_x, tilt_y = math.radians(25), math.radians(35)
    rows = []
    for j in range(ICON):
        row = bytearray()
        for i in range(ICON):
            sx = (i + 0.5) / ICON * 2 - 1
            sy = 1 - (j + 0.5) / ICON * 2
            r2 = sx * sx + sy * sy
            edge = (1 - math.sqrt(r2)) * ICON / 2  # pixels inside the rim
            if edge <= -0.5:
                row.extend((0, 0, 0, 0))
                continue
            nz = math.sqrt(max(0.0, 1 - r2))
            n = (sx, sy, nz)
            # Turn the view into the ball's own frame.
            y1 = n[1] * math.cos(tilt_x) - n[2] * math.sin(tilt_x)
            z1 = n[1] * math.sin(tilt_x) + n[2] * math.cos(tilt_x)
            x2 = n[0] * math.cos(tilt_y) + z1 * math.sin(tilt_y)
            z2 = -n[0] * math.sin(tilt_y) + z1 * math.cos(tilt_y)
            base = look((x2, y1, z2))
            diffuse = max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2])
            shade = 0.38 + 0.7 * diffuse
            # Highlight: the reflected light towards the viewer.
            d = 2 * diffuse * nz - light[2]
            spec = max(0.0, d) ** (40 if shiny else 12) * (0.55 if shiny else 0.15)
            c = [min(1.0, b * shade + spec) for b in base]
            a = max(0.0, min(1.0, edge + 0.5))
            row.extend((byte(c[0]), byte(c[1]), byte(c[2]), byte(a)))
        rows.append(bytes(row))
    return rows


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    TEXTURES.mkdir(parents=True, exist_ok=True)
    MATERIALS.mkdir(parents=True, exist_ok=True)
    for ident, material, _title, _price, look, shiny in CATALOGUE:
        png(TEXTURES / f"{ident}.png", TEX_W, TEX_H, texture(look), alpha=False)
        png(TEXTURES / f"{ident}-icon.png", ICON, ICON, icon(look, shiny), alpha=True)
        doc = {"color": [1, 1, 1, 1], "texture": f"textures/balls/{ident}.png"}
        (MATERIALS / f"{material}.json").write_text(json.dumps(doc) + "\n")
        print(f"wrote {material}")


if __name__ == "__main__":
    main()
