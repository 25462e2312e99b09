#!/usr/bin/env python3
"""Writes the shop and the collection screen, assets/scenes/Shop.json and TotalMass.json.

  economy_scenes.py

The shop sells the two bonuses and the ball materials of tools/materials/ball_materials.py (the
first five free), and hides the wipe of all progress behind a confirmation. The collection screen
shows the lifetime mass on a display ball and twenty trophies on tiered shelves. Interface sizes
are reference pixels of a 1920x1080 canvas; everything that matters sits in the middle 1080
pixels of the width, so a phone held upright shows it too.
"""
import argparse
import json
import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "materials"))

import flow_scenes as ui  # noqa: E402
from ball_materials import CATALOGUE  # noqa: E402

BG = ui.BG
CARD = "#24365e"
COIN = "#fcbf2a"
PLAY = ui.PLAY
NEUTRAL = ui.NEUTRAL
DANGER = ui.DANGER
TEXT = ui.TEXT
MUTED = ui.MUTED
MATERIALS = [m[1] for m in CATALOGUE]


def rgba(hexcolour, a=1.0):
    return [int(hexcolour[i:i + 2], 16) / 255 for i in (1, 3, 5)] + [a]


def header(title):
    """Title, back button (to the menu, also on Escape) on the screen's top edge."""
    return [
        ui.label("Title", title, 72, pos=(0, -34), box=(600, 100), anchor=(0.5, 1), pivot=(0.5, 1), color=ui.ACCENT,
                 bold=True),
        ui.button("Back", "< MENU", [ui.binding("Fader", "SceneFader", "FadeTo", "MainMenu")], pos=(30, -36),
                  size=(200, 84), anchor=(0, 1), pivot=(0, 1), hotkey="back", font=34),
    ]


def camera(position, rotation, sky_top, sky_horizon, fov=60):
    return {"name": "Main Camera", "tag": "MainCamera", "position": position, "rotation": rotation,
            "components": [{"type": "Camera", "fieldOfView": fov, "nearClip": 0.1, "farClip": 200,
                            "skyTop": sky_top, "skyHorizon": sky_horizon}]}


def sun(rotation=(40, -30, 0)):
    return {"name": "Sun", "rotation": list(rotation), "components": [
        {"type": "Light", "color": [1, 0.97, 0.92, 1], "intensity": 1.0, "ambient": [0.5, 0.52, 0.6, 1],
         "shadows": False}]}


def coin_line(name, pos, anchor, width=360, font=44):
    """A balance line with a coin in front of it."""
    return {"name": name, "components": [ui.rect(pos, (width, 70), anchor)], "children": [
        {"name": "Coin", "components": [ui.rect((0, 0), (54, 54), (0, 0.5), (0, 0.5)),
                                        {"type": "Image", "color": COIN, "shape": "circle"}]},
        {"name": "Text", "components": [ui.rect((70, 0), (width - 70, 70), (0, 0.5), (0, 0.5)),
                                        {"type": "Label", "text": "", "fontSize": font, "color": TEXT, "bold": True,
                                         "alignment": "left"}]},
    ]}


# --- the shop ---------------------------------------------------------------------------------

def upgrade_card(name, title, blurb, x, op):
    p = f"Canvas/UpgradesPanel/{name}"
    return {"name": name, "components": [ui.rect((x, -420), (460, 440), (0.5, 1), (0.5, 1)),
                                         {"type": "Image", "color": CARD}],
            "children": [
                ui.label("Title", title, 46, pos=(0, -45), box=(430, 60), anchor=(0.5, 1), bold=True, color=ui.ACCENT),
                ui.label("Blurb", blurb, 28, pos=(0, -105), box=(430, 50), anchor=(0.5, 1), color=MUTED),
                ui.label("Price", "", 30, pos=(0, -185), box=(440, 50), anchor=(0.5, 1)),
                ui.label("Current", "", 29, pos=(0, -245), box=(440, 50), anchor=(0.5, 1), color=MUTED),
                ui.button("Buy", "BUY", [ui.binding("Shop", "ShopSceneButton", op)], pos=(0, 80), size=(300, 96),
                          anchor=(0.5, 0), color=PLAY, font=46),
            ]}, p


def upgrades_panel():
    size, size_path = upgrade_card("MassCard", "MASS BONUS", "Start every level bigger", -240, "BuySize")
    speed, speed_path = upgrade_card("SpeedCard", "SPEED BONUS", "A higher top speed", 240, "BuySpeed")
    shop = {"type": "ShopSceneButton", "sizeButton": size_path + "/Buy", "speedButton": speed_path + "/Buy",
            "sizeText": size_path + "/Price", "speedText": speed_path + "/Price",
            "currentSize": size_path + "/Current", "currentSpeed": speed_path + "/Current",
            "coinText": "Canvas/UpgradesPanel/Balance/Text"}
    show = ui.binding("Canvas/ConfirmPanel", "MenuPanel", "Show")
    body = ui.panel("UpgradesPanel", [{"type": "MenuPanel"}], [
        coin_line("Balance", (0, -320), (0.5, 1)),
        size, speed,
        ui.button("Reset", "Reset progress", [show], pos=(0, 50), size=(330, 76), anchor=(0.5, 0), pivot=(0.5, 0),
                  color="#5a2b35", font=30),
    ])
    return body, shop


def material_cell(index, ident, material, title, price):
    """One material: its select button (an icon and the name) over its buy button."""
    row, col = divmod(index, 5)
    name = f"Cell{index + 1}"
    path = f"Canvas/BallsPanel/Grid/{name}"
    select = {"name": "Select", "components": [
        ui.rect((0, 0), (-8, -6), (0, 0.36), anchor_max=(1, 1)), {"type": "Image", "color": "#2e4472"},
        {"type": "Button", "onClick": [ui.binding("Looks", "MaterialChanger", f"Material_{index + 1}")],
         "disabledColor": [0.45, 0.45, 0.5, 0.75]}],
        "children": [
            {"name": "Icon", "components": [ui.rect((5, 0), (56, 56), (0, 0.5), (0, 0.5)),
                                            {"type": "Image", "texture": f"textures/balls/{ident}-icon.png"}]},
            {"name": "Name", "components": [ui.rect((33, 0), (-70, 0), (0, 0), (0.5, 0.5), anchor_max=(1, 1)),
                                            {"type": "Label", "text": title, "fontSize": 19, "color": TEXT,
                                             "bold": True, "alignment": "left"}]},
        ]}
    cell = {"name": name, "components": [
        ui.rect((0, 0), (-8, -10), (col / 5, 1 - (row + 1) / 5), anchor_max=((col + 1) / 5, 1 - row / 5))],
        "children": [select]}
    bottom = ui.rect((0, 0), (-8, -4), (0, 0), anchor_max=(1, 0.34))
    if price == 0:
        cell["children"].append({"name": "Free", "components": [
            bottom, {"type": "Label", "text": "Free", "fontSize": 26, "color": MUTED, "alignment": "center"}]})
        return cell
    cell["components"].append({"type": "ShopControlScript", "cost": price, "isSoldName": f"{material}Sold",
                               "CostText": path + "/Buy/Label", "materialButton": path + "/Select",
                               "buyButton": path + "/Buy", "Coins": "Canvas/BallsPanel/Wallet/Text"})
    cell["children"].append({"name": "Buy", "components": [
        bottom, {"type": "Image", "color": PLAY},
        {"type": "Button", "onClick": [ui.binding(path, "ShopControlScript", "Buy")],
         "disabledColor": [0.3, 0.33, 0.4, 0.85]}],
        "children": [{"name": "Label", "components": [ui.stretch(), {
            "type": "Label", "text": f"{price} coins", "fontSize": 24, "color": TEXT, "bold": True}]}]})
    return cell


def balls_panel():
    cells = [material_cell(i, ident, material, title, price)
             for i, (ident, material, title, price, _look, _shiny) in enumerate(CATALOGUE)]
    grid = {"name": "Grid", "components": [ui.rect((0, 20), (960, -40), (0.5, 0), (0.5, 0), anchor_max=(0.5, 0.58))],
            "children": cells}
    return ui.panel("BallsPanel", [{"type": "MenuPanel"}], [
        ui.label("Hint", "Pick a look for your ball. New looks cost coins.", 28, pos=(-330, 0), box=(280, 150),
                 anchor=(0.5, 0.68), color=MUTED),
        # Between the preview ball and the screen's edge at an upright phone's width, with room
        # for a four-digit balance on one line.
        coin_line("Wallet", (362, 0), (0.5, 0.68), width=335, font=42),
        grid,
    ], active=False)


def confirm_panel():
    hide = ui.binding("Canvas/ConfirmPanel", "MenuPanel", "Hide")
    # Any item's wipe serves; the shop then opens afresh, so every line and price reads the
    # emptied store (the mass-bonus count is otherwise held from the screen's start).
    erase = [ui.binding("Canvas/BallsPanel/Grid/Cell6", "ShopControlScript", "resetPlayerStore"), hide,
             ui.binding("Fader", "SceneFader", "FadeTo", "Shop")]
    box = {"name": "Box", "components": [ui.rect((0, 0), (860, 520)), {"type": "Image", "color": "#2a1f33"}],
           "children": [
               ui.label("Title", "Erase all progress?", 56, pos=(0, -70), box=(800, 80), anchor=(0.5, 1), bold=True),
               ui.label("Text", "Coins, bonuses, bought looks, unlocked levels, settings and your collection "
                                "will be gone for good.", 32, pos=(0, -200), box=(760, 140), anchor=(0.5, 1),
                        color=MUTED),
               ui.button("Keep", "KEEP", [hide], pos=(-190, 80), size=(320, 100), anchor=(0.5, 0), color=NEUTRAL,
                         font=42, hotkey="back"),
               ui.button("Erase", "ERASE", erase, pos=(190, 80), size=(320, 100), anchor=(0.5, 0), color=DANGER,
                         font=42),
           ]}
    return ui.panel("ConfirmPanel", [{"type": "MenuPanel"}, {"type": "Image", "color": [0, 0, 0, 0.6]}], [box],
                    active=False)


def tabs():
    up, balls, ball = "Canvas/UpgradesPanel", "Canvas/BallsPanel", "PreviewBall"
    show = lambda p: ui.binding(p, "MenuPanel", "Show")  # noqa: E731
    hide = lambda p: ui.binding(p, "MenuPanel", "Hide")  # noqa: E731
    marks = ("Canvas/UpgradesTab/Chosen", "Canvas/BallsTab/Chosen")

    def tab(name, caption, x, bindings, chosen):
        b = ui.button(name, caption, bindings, pos=(x, -160), size=(310, 84), anchor=(0.5, 1), pivot=(0.5, 1), font=38)
        # A bar under the open tab's caption.
        mark = {"name": "Chosen", "components": [ui.rect((0, 8), (230, 8), (0.5, 0), (0.5, 0)),
                                                 {"type": "Image", "color": ui.ACCENT}, {"type": "MenuPanel"}]}
        if not chosen:
            mark["active"] = False
        b["children"].append(mark)
        return b
    return [
        tab("UpgradesTab", "BONUSES", -165, [hide(balls), hide(ball), show(up), show(marks[0]), hide(marks[1])], True),
        tab("BallsTab", "BALLS", 165, [hide(up), show(ball), show(balls), show(marks[1]), hide(marks[0])], False),
    ]


def shop():
    upgrades, shop_button = upgrades_panel()
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
              "children": [*header("SHOP"), *tabs(), upgrades, balls_panel(), confirm_panel()]}
    # The preview sits on the camera's axis 0.18 of the view's height above the middle, so it
    # shows at the same place of the canvas at every screen shape (the view's height is fixed).
    distance, fov = 6.0, 60
    half = distance * math.tan(math.radians(fov / 2))
    preview = {"name": "PreviewBall", "active": False, "position": [0, round(0.36 * half, 3), 0],
               "rotation": [-20, 0, 0], "scale": round(0.32 * half, 3),
               "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "BallCherry"},
                              {"type": "MenuPanel"}, {"type": "Animator", "motion": "spin", "speed": 0.15}]}
    return {"objects": [
        camera([0, 0, -distance], [0, 0, 0], rgba("#1b2a4a"), rgba("#3d5a80"), fov),
        sun((30, -35, 0)),
        preview,
        {"name": "Looks", "components": [{"type": "MaterialChanger", "Changing": ["PreviewBall"], "Material": MATERIALS}]},
        {"name": "Shop", "components": [shop_button]},
        # Keeps the game-wide coin count in step with the store; the material items buy with it.
        {"name": "Wallet", "components": [{"type": "Coin", "Coins": "Canvas/BallsPanel/Wallet/Text"}]},
        canvas,
        ui.fader(),
    ]}


# --- the collection ---------------------------------------------------------------------------

TIERS = [("#b0703a", "#d99a5e"), ("#aab3c0", "#e3e8ef"), ("#e8b52a", "#ffe07a"), ("#58d0e0", "#c8f6ff")]


def trophy(k, x, y, z):
    """Group k's display objects on their pedestal. Returns (pedestal, paths of the parts)."""
    tier = (k - 1) // 5
    body, light = TIERS[tier]
    form = (k - 1) % 5
    size = 0.8 + 0.1 * tier
    name = f"Stand{k}"
    parts = []

    def part(pname, mesh, pos, scale, colour, rotation=None):
        o = {"name": pname, "position": [round(v, 3) for v in pos], "scale": [round(v, 3) for v in scale],
             "components": [{"type": "MeshRenderer", "mesh": mesh, "material": {"color": colour}, "enabled": False}]}
        if rotation:
            o["rotation"] = rotation
        parts.append(o)

    s = size
    if form == 0:  # a cup
        part("Foot", "cylinder", (0, 0.04 * s, 0), (0.5 * s, 0.04 * s, 0.5 * s), body)
        part("Stem", "cylinder", (0, 0.25 * s, 0), (0.12 * s, 0.18 * s, 0.12 * s), light)
        part("Bowl", "cylinder", (0, 0.62 * s, 0), (0.6 * s, 0.2 * s, 0.6 * s), body)
        part("HandleL", "sphere", (-0.34 * s, 0.64 * s, 0), (0.14 * s, 0.26 * s, 0.1 * s), light)
        part("HandleR", "sphere", (0.34 * s, 0.64 * s, 0), (0.14 * s, 0.26 * s, 0.1 * s), light)
    elif form == 1:  # an obelisk
        part("Shaft", "cube", (0, 0.5 * s, 0), (0.3 * s, 1.0 * s, 0.3 * s), body)
        part("Tip", "cone", (0, 1.0 * s, 0), (0.3 * s, 0.35 * s, 0.3 * s), light)
    elif form == 2:  # a globe on a ring
        part("Ring", "cylinder", (0, 0.06 * s, 0), (0.45 * s, 0.06 * s, 0.45 * s), light)
        part("Globe", "sphere", (0, 0.45 * s, 0), (0.62 * s, 0.62 * s, 0.62 * s), body)
    elif form == 3:  # a crown
        part("Band", "cylinder", (0, 0.16 * s, 0), (0.62 * s, 0.16 * s, 0.62 * s), body)
        for i in range(5):
            a = 2 * math.pi * i / 5
            part(f"Point{i + 1}", "cone", (0.24 * s * math.cos(a), 0.3 * s, 0.24 * s * math.sin(a)),
                 (0.16 * s, 0.3 * s, 0.16 * s), light)
    else:  # a star: two crossed diamonds
        part("Post", "cylinder", (0, 0.15 * s, 0), (0.1 * s, 0.15 * s, 0.1 * s), light)
        part("StarA", "cube", (0, 0.62 * s, 0), (0.4 * s, 0.4 * s, 0.12 * s), body, [0, 0, 45])
        part("StarB", "cube", (0, 0.62 * s, 0), (0.4 * s, 0.4 * s, 0.12 * s), light, [0, 0, 0])
    pedestal_h = 0.6
    stand = {"name": name, "position": [round(x, 3), round(y, 3), round(z, 3)], "children": [
        {"name": "Pedestal", "position": [0, pedestal_h / 2, 0], "scale": [0.95, pedestal_h, 0.95],
         "components": [{"type": "MeshRenderer", "mesh": "cube", "material": {"color": "#3c4a66"}}]},
        {"name": "Trophy", "position": [0, pedestal_h, 0], "children": parts},
    ]}
    return stand, [f"Shelves/{name}/Trophy/{p['name']}" for p in parts]


DISPLAY_BALL = "Rise/DisplayBall"
DISPLAY_LOOK = DISPLAY_BALL + "/Sphere"
RISE_ELEVATION = 20  # degrees above the horizontal of the display ball's path
RISE_SHARE = 0.28  # of the rule's lift that the ball travels in the world
BALL_START = (0, 4.8, 9)  # where the ball rests at the smallest size: on the column's top


def rise_holder():
    """The display ball under a holder tilted and shrunk, its visible sphere grown back.

    The screen's rule lifts the ball seven of its own sizes: straight up, a ball of total 10
    would leave the view and one of 100 would be past the drawing distance. The holder turns
    the lift up and away from the camera and shortens it; the sphere under the ball is scaled
    back up by as much, so its size in the world is the rule's size. It then grows from the
    column's top towards the sky above the shelves and stays in view at any total.

    The screen sets the ball's local position from its world position plus the lift, so the
    holder's turn and scale apply twice to where the ball starts: its own local position is the
    start turned back twice and divided by the scale twice, so it still appears on the column."""
    tilt = 90 - RISE_ELEVATION
    a = math.radians(-2 * tilt)
    k2 = RISE_SHARE * RISE_SHARE
    _, y, z = BALL_START
    local = [0, round((y * math.cos(a) - z * math.sin(a)) / k2, 3), round((y * math.sin(a) + z * math.cos(a)) / k2, 3)]
    return {"name": "Rise", "rotation": [tilt, 0, 0], "scale": RISE_SHARE, "children": [
        {"name": "DisplayBall", "position": local, "children": [
            {"name": "Sphere", "scale": round(1 / RISE_SHARE, 4),
             "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "BallCherry"}]}]}]}


def total_mass():
    stands, groups = [], {}
    for k in range(1, 21):
        row, col = divmod(k - 1, 5)
        # Four tiers rising away from the camera; the first milestones in front.
        stand, paths = trophy(k, (col - 2) * 1.7, row * 0.9, 2 + row * 1.5)
        stands.append(stand)
        groups[f"Unlocks{k}"] = paths
    tiers = [{"name": f"Tier{r + 1}", "position": [0, r * 0.9 / 2 - 0.05, 2 + r * 1.5],
              "scale": [9.0, r * 0.9 + 0.1, 1.5],
              "components": [{"type": "MeshRenderer", "mesh": "cube", "material": {"color": "#2a3552"}}]}
             for r in range(4)]
    menu = {"type": "TotalMassMenu", "stickyBall": DISPLAY_BALL, "totalMassText": "Canvas/Total",
            "nextMassTargetText": "Canvas/Next", **groups}
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
              "children": [
                  *header("COLLECTION"),
                  # At the bottom: the sky above the shelves is where the display ball rises.
                  ui.label("Total", "", 56, pos=(0, 150), box=(1000, 80), anchor=(0.5, 0), pivot=(0.5, 0), bold=True),
                  ui.label("Next", "", 38, pos=(0, 95), box=(1000, 60), anchor=(0.5, 0), pivot=(0.5, 0), color=COIN),
                  ui.label("Hint", "Everything you absorb adds to your lifetime mass.", 28, pos=(0, 35),
                           box=(1000, 56), anchor=(0.5, 0), pivot=(0.5, 0), color=MUTED),
              ]}
    return {"objects": [
        camera([0, 3.0, -10], [-2, 0, 0], rgba("#10182e"), rgba("#34507a")),
        sun((45, -25, 0)),
        {"name": "Floor", "position": [0, -0.5, 2], "scale": [300, 1, 300],
         "components": [{"type": "MeshRenderer", "mesh": "cube", "material": {"color": "#1e2840"}}]},
        # The display ball starts on a column behind the shelves and, as the total grows, grows
        # and rises seven of its own sizes above its start (the screen's rule). Straight up it
        # would leave the view from a total of about 8; its holder is tilted so that the rise
        # runs up and away from the camera instead: the ball climbs towards a point above the
        # shelves, growing as it recedes, and stays in view at any total.
        {"name": "Column", "position": [0, 2.3, 9], "scale": [1.1, 2.3, 1.1],
         "components": [{"type": "MeshRenderer", "mesh": "cylinder", "material": {"color": "#4a5a80"}}]},
        {"name": "Glow", "position": [0, 4.61, 9], "scale": [0.8, 0.01, 0.8],
         "components": [{"type": "MeshRenderer", "mesh": "cylinder", "material": {"color": "#fcbf2a"}}]},
        rise_holder(),
        {"name": "Looks", "components": [{"type": "MaterialChanger", "Changing": [DISPLAY_LOOK], "Material": MATERIALS}]},
        {"name": "Shelves", "children": tiers + stands},
        {"name": "Menu", "components": [menu]},
        canvas,
        ui.fader(),
    ]}


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    ui.write(ui.SCENES / "Shop.json", shop())
    ui.write(ui.SCENES / "TotalMass.json", total_mass())


if __name__ == "__main__":
    main()
