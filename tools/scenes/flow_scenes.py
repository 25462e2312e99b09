#!/usr/bin/env python3
"""Writes the main menu scene, assets/scenes/MainMenu.json.

  flow_scenes.py

The levels' fader and panels come from the level authoring command (glom-author). All interface
sizes are reference pixels of a 1920x1080 canvas.
"""
import argparse
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCENES = ROOT / "assets" / "scenes"

# The level list, in order: (scene, title shown on its card). Only levels that exist.
LEVELS = [("MainLevel", "The park"), ("Level02", "Sunset sands"), ("Level03", "Palm island")]

# Colours: a dark night-blue menu with warm accents.
BG = "#14213d"
PANEL = "#1f2f52"
ACCENT = "#fca311"
PLAY = "#2a9d8f"
NEUTRAL = "#3d5a80"
DANGER = "#c0392b"
SOCIAL = "#1d9bf0"
TEXT = "#ffffff"
MUTED = "#c9d6ea"

# Smooth fade: flat at both ends (alpha = smoothstep of the fade time).
FADE_CURVE = [[0, 0, 0, 0], [1, 1, 0, 0]]


# --- building blocks --------------------------------------------------------------------------

def rect(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=None, anchor_max=None):
    r = {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
         "pivot": list(pivot or (0.5, 0.5)), "anchoredPosition": list(pos), "sizeDelta": list(size)}
    return r


def stretch():
    return rect(size=(0, 0), anchor=(0, 0), anchor_max=(1, 1))


def label(name, text, size, pos=(0, 0), box=(800, 80), anchor=(0.5, 0.5), pivot=None, color=TEXT,
          bold=False, align="center"):
    return {"name": name, "components": [
        rect(pos, box, anchor, pivot),
        {"type": "Label", "text": text, "fontSize": size, "color": color, "bold": bold, "alignment": align}]}


def image(name, color, pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), full=False, pivot=None):
    return {"name": name, "components": [stretch() if full else rect(pos, size, anchor, pivot),
                                         {"type": "Image", "color": color}]}


def binding(obj, comp, op, arg=None):
    b = {"object": obj, "component": comp, "operation": op}
    if arg is not None:
        b["argument"] = arg
    return b


def button(name, text, bindings, pos, size, color=NEUTRAL, font=44, anchor=(0.5, 0.5), pivot=None,
           hotkey=None, sub=None, icon=None):
    b = {"type": "Button", "onClick": bindings}
    if hotkey:
        b["hotkey"] = hotkey
    children = [label("Label", text, font, pos=(0, 12 if sub else 0), box=(size[0] - 20, size[1] - 10), bold=True)]
    if sub:
        children.append(label("Sub", sub, 30, pos=(0, -size[1] / 2 + 40), box=(size[0] - 20, 50), color=MUTED))
    if icon:
        # A glyph at the left, so each panel button reads at a glance.
        children.append(label("Icon", icon, int(font * 0.8), pos=(28, 0), box=(font * 1.2, size[1] - 10),
                              anchor=(0, 0.5), pivot=(0, 0.5), bold=True))
    # Every menu button breathes a little; ButtonAnimCheck stops the ones that cannot be seen.
    pulse = {"type": "Animator", "motion": "pulse", "speed": 0.6, "amplitude": 0.035, "unscaledTime": True}
    return {"name": name, "tag": "Button",
            "components": [rect(pos, size, anchor, pivot), {"type": "Image", "color": color}, b, pulse],
            "children": children}


def check_mark(path):
    """A check at the right of a choice button, shown while it is the current (greyed) choice."""
    return {"name": "Check", "active": False, "components": [
        rect((-26, -26), (40, 40), (1, 1), (0.5, 0.5)), {"type": "Image", "color": "#ffffff", "shape": "circle"}],
        "children": [label("Glyph", "\u2713", 30, box=(40, 40), color=PLAY, bold=True)]}


def lock(color):
    """A padlock drawn from shapes, shown on a level card while it is locked."""
    return {"name": "Lock", "active": False, "components": [rect((-36, -36), (56, 70), (1, 1), (1, 1))],
            "children": [
                {"name": "Shackle", "components": [rect((0, 22), (40, 40)), {"type": "Image", "color": "#ffffff", "shape": "circle"}]},
                {"name": "Hole", "components": [rect((0, 22), (24, 24)), {"type": "Image", "color": color, "shape": "circle"}]},
                {"name": "Body", "components": [rect((0, -12), (56, 44)), {"type": "Image", "color": "#ffffff", "cornerRadius": 8}]},
            ]}


# --- the backdrop: a little town the menu's camera circles ------------------------------------

def shape(name, mesh, pos, scale, color, yaw=0):
    return {"name": name, "position": list(pos), "rotation": [0, yaw, 0], "scale": list(scale),
            "components": [{"type": "MeshRenderer", "mesh": mesh, "material": {"color": color}}]}


def backdrop():
    """A park with houses, trees, a path and a ball with a few things stuck to it."""
    objs = [shape("Ground", "cylinder", (0, -0.05, 0), (70, 0.05, 70), [0.42, 0.66, 0.33, 1]),
            shape("Path", "cube", (0, 0.01, 0), (4, 0.02, 70), [0.8, 0.72, 0.55, 1]),
            shape("Cross", "cube", (0, 0.012, 0), (70, 0.02, 4), [0.8, 0.72, 0.55, 1])]
    houses = [(-9, -9, [0.95, 0.55, 0.7, 1]), (9, -10, [0.95, 0.8, 0.2, 1]), (-10, 9, [0.3, 0.45, 0.7, 1]),
              (10, 10, [0.92, 0.92, 0.88, 1]), (-20, -4, [0.7, 0.25, 0.2, 1]), (20, 5, [0.2, 0.65, 0.65, 1])]
    for i, (x, z, c) in enumerate(houses):
        objs.append(shape(f"House {i}", "cube", (x, 2, z), (5, 4, 5), c, yaw=i * 17))
        objs.append(shape(f"Roof {i}", "cone", (x, 4, z), (6.4, 3, 6.4), [0.7, 0.25, 0.2, 1], yaw=i * 17 + 45))
    trees = [(-4, -16), (5, -18), (-16, 14), (15, -15), (-24, 12), (24, -6), (3, 17), (-5, 20), (18, 18)]
    for i, (x, z) in enumerate(trees):
        objs.append(shape(f"Trunk {i}", "cylinder", (x, 1.2, z), (0.6, 1.2, 0.6), [0.45, 0.3, 0.18, 1]))
        objs.append(shape(f"Crown {i}", "sphere", (x, 3.2, z), (3, 3, 3), [0.2, 0.5, 0.22, 1]))
    ball = shape("Ball", "sphere", (2.5, 1.2, 3), (2.4, 2.4, 2.4), [0.9, 0.3, 0.45, 1])
    bits = [("cube", (0.5, 0.3, 0.1), [0.2, 0.45, 0.85, 1]), ("cone", (-0.4, 0.35, 0.2), [0.95, 0.5, 0.15, 1]),
            ("cylinder", (0.1, 0.45, -0.35), [0.85, 0.2, 0.2, 1]), ("sphere", (-0.2, -0.1, 0.5), [0.95, 0.8, 0.2, 1])]
    ball["children"] = [shape(f"Bit {i}", m, p, (0.3, 0.3, 0.3), c, yaw=i * 40) for i, (m, p, c) in enumerate(bits)]
    objs.append(ball)
    for i in range(14):
        x, z = (i * 7.3) % 30 - 15, (i * 11.7) % 30 - 15
        objs.append(shape(f"Crate {i}", "cube", (x, 0.35, z), (0.7, 0.7, 0.7), [[0.55, 0.38, 0.22, 1], [0.25, 0.6, 0.25, 1]][i % 2], yaw=i * 23))
    return {"name": "Backdrop", "children": objs}


def panel(name, components=None, children=None, active=True):
    o = {"name": name, "components": [stretch()] + (components or []), "children": children or []}
    if not active:
        o["active"] = False
    return o


def fader():
    """The overlay over everything else (its own canvas, drawn last) and its loading label."""
    return {"name": "Fader", "components": [
        {"type": "Canvas", "referenceResolution": [1920, 1080], "sortOrder": 100},
        {"type": "SceneFader", "img": "Fader/Overlay", "Loading": "Fader/Loading", "curve": FADE_CURVE}],
        "children": [
            image("Overlay", [0, 0, 0, 1], full=True),
            label("Loading", "Loading...", 40, pos=(-60, 50), box=(400, 70), anchor=(1, 0), pivot=(1, 0),
                  align="right"),
        ]}


# --- the main menu ----------------------------------------------------------------------------

def selectable(b, path):
    """The current choice shows a check, and keeps its colour with a light rim instead of greying."""
    b["children"].append(check_mark(path))
    b["components"][2]["selectedMark"] = path + "/Check"
    return b


def main_menu():
    import settings_scenes  # the settings button, music player and frame counter
    settings_panel, settings_canvas, settings_objects = settings_scenes.menu_extras()
    show = lambda p: binding(p, "MenuPanel", "Show")  # noqa: E731
    hide = lambda p: binding(p, "MenuPanel", "Hide")  # noqa: E731
    main = "Canvas/MainPanel"
    levels = "Canvas/LevelPanel"
    games = "Canvas/MiniGamesPanel"
    mode = main + "/GameModeBox"

    # The main panel keeps a free row at the bottom (y -330 to -470) for the shop, collection,
    # settings and coin-game screens of later issues, and the right-hand third free as well.
    main_panel = panel("MainPanel", [{"type": "MenuPanel"}], [
        button("Play", "PLAY", [binding("Menu", "MainMenu", "Play")], pos=(0, 90), size=(600, 140),
               color=PLAY, font=72, icon="\u25b6"),
        button("Levels", "LEVELS", [hide(main), show(levels)], pos=(0, -60), size=(600, 110), font=50,
               icon="\u2630"),
        {"name": "GameModeBox", "components": [
            rect((0, -215), (600, 170)),
            {"type": "Image", "color": PANEL},
            {"type": "GameModeButtonHandler", "normalMode": mode + "/Normal", "survivalMode": mode + "/Survival"},
            {"type": "GameModeSelect"}],
         "children": [
            label("Title", "GAME MODE", 30, pos=(0, 55), box=(560, 44), color=MUTED, bold=True),
            selectable(button("Normal", "NORMAL", [binding(mode, "GameModeSelect", "GameModeSetNormal")],
                              pos=(-142, -25), size=(270, 90), font=36, color=PLAY), mode + "/Normal"),
            selectable(button("Survival", "SURVIVAL", [binding(mode, "GameModeSelect", "GameModeSetSurvival")],
                              pos=(142, -25), size=(270, 90), font=36, color=DANGER), mode + "/Survival"),
        ]},
        # The bottom strip (100 reference pixels) is the advertising banner's: nothing to press there.
        button("Quit", "QUIT", [binding("Menu", "MainMenu", "Quit")], pos=(50, 110), size=(240, 90),
               anchor=(0, 0), pivot=(0, 0), color=DANGER, font=40),
        *settings_panel,
        # The maker's page (a build setting), in the corner opposite Quit, above the music's name panel.
        button("Social", "FOLLOW US", [binding("Menu", "TwitterButton", "ButtonClicked")], pos=(-50, 200),
               size=(300, 90), anchor=(1, 0), pivot=(1, 0), color=SOCIAL, font=40),
        # The row under the mode box: shop and collection on the left, settings and mini-games on the right.
        button("MiniGames", "MINI\nGAMES", [hide(main), show(games)], pos=(360, -380), size=(220, 100), font=30),
        button("Shop", "SHOP", [binding("Fader", "SceneFader", "FadeTo", "Shop")], pos=(-360, -380),
               size=(220, 100), font=40),
        button("Collection", "COLLECTION", [binding("Fader", "SceneFader", "FadeTo", "TotalMass")],
               pos=(-120, -380), size=(220, 100), font=28),
    ])
    games_panel = mini_games_panel(games, main, show, hide)

    # The row of cards stays within 940 reference units, what the tallest phone held upright
    # shows across; cards narrow as levels are added.
    gap = 60 if len(LEVELS) <= 2 else 40
    card_w, card_h = min(380, (940 - gap * (len(LEVELS) - 1)) // len(LEVELS)), 260
    card_font = 60 if card_w >= 340 else 50
    first_x = -(len(LEVELS) - 1) * (card_w + gap) / 2
    cards = [button(f"Level{i + 1}", f"LEVEL {i + 1}", [binding("Menu", "LevelSelector", "Select", scene)],
                    pos=(first_x + i * (card_w + gap), -180), size=(card_w, card_h), color=PLAY, font=card_font,
                    sub=title)
             for i, (scene, title) in enumerate(LEVELS)]
    # A locked card shows a padlock, and a tap on it says why it cannot be played.
    for i, card in enumerate(cards):
        card["children"].append(lock(PLAY))
        card["components"][2]["lockedMark"] = f"Canvas/LevelPanel/Level{i + 1}/Lock"
        if i > 0:
            card["components"][2]["onRefused"] = [binding("Menu", "Toast", "Show", f"Finish level {i} to unlock level {i + 1}")]
    level_panel = panel("LevelPanel", [{"type": "MenuPanel"}], [
        label("Heading", "CHOOSE A LEVEL", 64, pos=(0, 90), box=(1200, 90), bold=True),
        label("Hint", "Finish a level to unlock the next one", 32, pos=(0, 25), box=(1200, 50), color=MUTED),
        *cards,
        # Bottom left, where Quit sits on the main panel: in portrait the title reaches the top corners.
        button("Back", "< BACK", [hide(levels), show(main)], pos=(50, 50), size=(240, 90), anchor=(0, 0),
               pivot=(0, 0), hotkey="back", font=40),
    ], active=False)

    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
              "children": [
                  # See-through, so the circling diorama shows behind the panels.
                  image("Background", [0.08, 0.13, 0.24, 0.72], full=True),
                  label("Title", "GLOM", 190, pos=(0, -40), box=(1200, 230), anchor=(0.5, 1), pivot=(0.5, 1),
                        color=ACCENT, bold=True),
                  label("Tagline", "Roll it. Stick it. Grow it.", 40, pos=(0, -260), box=(1200, 60),
                        anchor=(0.5, 1), pivot=(0.5, 1), color=MUTED),
                  # The coin balance, kept up to date by the Coin component of "Menu".
                  {"name": "Balance", "components": [rect((-40, -30), (380, 64), (1, 1), (1, 1))], "children": [
                      {"name": "Coin", "components": [rect((0, 0), (48, 48), (1, 0.5), (1, 0.5)),
                                                      {"type": "Image", "color": "#fcbf2a", "shape": "circle"}]},
                      {"name": "Text", "components": [rect((-62, 0), (310, 64), (1, 0.5), (1, 0.5)),
                                                      {"type": "Label", "text": "", "fontSize": 40, "color": TEXT,
                                                       "bold": True, "alignment": "right"}]}]},
                  main_panel,
                  level_panel,
                  games_panel,
                  *settings_canvas,
                  # Last: the lines below reach it as the canvas's last child.
                  label("Toast", "", 40, pos=(0, 170), box=(1200, 70), anchor=(0.5, 0), color=ACCENT, bold=True),
              ]}
    canvas["children"][-1]["active"] = False
    canvas["children"][-1]["components"][1]["outline"] = True
    menu = {"name": "Menu", "components": [
        {"type": "Toast", "text": "Canvas/Toast", "duration": 2.5},
        {"type": "MainMenu", "levelToLoad": LEVELS[0][0], "sceneFader": "Fader"},
        {"type": "LevelSelector", "fader": "Fader",
         "levelButtons": [f"Canvas/LevelPanel/Level{i + 1}" for i in range(len(LEVELS))]},
        {"type": "ButtonAnimCheck"},
        {"type": "TwitterButton"},
        {"type": "Coin", "Coins": "Canvas/Balance/Text"}]}
    camera = {"name": "Main Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "fieldOfView": 50, "farClip": 300, "skyTop": [0.35, 0.6, 0.95, 1], "skyHorizon": [0.8, 0.9, 1.0, 1]},
        {"type": "MenuOrbit", "center": [0, 1, 0], "radius": 46, "height": 22, "speed": 5}]}
    sun = {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "shadows": True}]}
    return {"objects": [
        camera, sun, backdrop(),
        {"name": "GameMode", "components": [{"type": "GameMode"}]},
        menu,
        canvas,
        *settings_objects,
        # The banner along the bottom of the menu; the interstitial, silencing the music of the
        # menu's player, is shown by `call Ads InterstitialAd ShowAdClick` or a button bound to it.
        {"name": "Ads", "components": [{"type": "BannerAd", "position": "BottomCenter"},
                                       {"type": "InterstitialAd", "musicPlayer": "Music"}]},
        fader(),
    ]}


# The coin mini-games: (scene, title, what it is). Their screens: tools/scenes/minigame_scenes.py.
MINI_GAMES = [("Snake", "SNAKE", "Best score"), ("HigherOrLower", "HIGHER OR LOWER", "Stake 5, win 8"),
              ("PickOneOfThree", "PICK ONE OF THREE", "Stake 5, win 8"), ("EarnCoins", "EARN COINS", "Invest coins")]


def mini_games_panel(path, main, show, hide):
    cards = [button(name, title, [binding("Fader", "SceneFader", "FadeTo", name)],
                    pos=(-235 + 470 * (i % 2), -40 - 190 * (i // 2)), size=(440, 160), color=PLAY, font=34, sub=sub)
             for i, (name, title, sub) in enumerate(MINI_GAMES)]
    return panel("MiniGamesPanel", [{"type": "MenuPanel"}], [
        label("Heading", "MINI-GAMES", 64, pos=(0, 90), box=(800, 90), bold=True),
        *cards,
        # Bottom left like the level list's: in portrait the title reaches the top corners.
        button("Back", "< BACK", [hide(path), show(main)], pos=(50, 50), size=(240, 90), anchor=(0, 0),
               pivot=(0, 0), hotkey="back", font=40),
    ], active=False)


def write(path, doc):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(doc, indent=1) + "\n")
    print(f"wrote {path.relative_to(ROOT)}")


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    write(SCENES / "MainMenu.json", main_menu())


if __name__ == "__main__":
    main()
