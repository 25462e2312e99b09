#!/usr/bin/env python3
"""Writes the menu scene and the level panels of the game flow.

  flow_scenes.py menu
      writes assets/scenes/MainMenu.json and assets/scenes/parts/level_panels.json
  flow_scenes.py panels LEVEL.json --next SCENE --unlock N [--ball PATH] [--canvas PATH]
                 [--game-ui PATH] [--menu SCENE]
      adds (or replaces) the fader, the pause button and panel, and the level-complete and
      game-over panels in a level scene, and points the ball's completeLevelUI and gameOverUI at
      them. Objects it added before are replaced, so it can run again after a change here.

All interface sizes are reference pixels of a 1920x1080 canvas.
"""
import argparse
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCENES = ROOT / "assets" / "scenes"

# The level list, in order: (scene, title shown on its card). Only levels that exist.
LEVELS = [("MainLevel", "The park"), ("Level02", "Sunset sands")]

# Colours: a dark night-blue menu with warm accents.
BG = "#14213d"
PANEL = "#1f2f52"
ACCENT = "#fca311"
PLAY = "#2a9d8f"
NEUTRAL = "#3d5a80"
DANGER = "#c0392b"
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
           hotkey=None, sub=None):
    b = {"type": "Button", "onClick": bindings}
    if hotkey:
        b["hotkey"] = hotkey
    children = [label("Label", text, font, pos=(0, 12 if sub else 0), box=(size[0] - 20, size[1] - 10), bold=True)]
    if sub:
        children.append(label("Sub", sub, 30, pos=(0, -size[1] / 2 + 40), box=(size[0] - 20, 50), color=MUTED))
    return {"name": name, "components": [rect(pos, size, anchor, pivot), {"type": "Image", "color": color}, b],
            "children": children}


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

def main_menu():
    show = lambda p: binding(p, "MenuPanel", "Show")  # noqa: E731
    hide = lambda p: binding(p, "MenuPanel", "Hide")  # noqa: E731
    main = "Canvas/MainPanel"
    levels = "Canvas/LevelPanel"
    mode = main + "/GameModeBox"

    # The main panel keeps a free row at the bottom (y -330 to -470) for the shop, collection,
    # settings and coin-game screens of later issues, and the right-hand third free as well.
    main_panel = panel("MainPanel", [{"type": "MenuPanel"}], [
        button("Play", "PLAY", [binding("Menu", "MainMenu", "Play")], pos=(0, 90), size=(600, 140),
               color=PLAY, font=72),
        button("Levels", "LEVELS", [hide(main), show(levels)], pos=(0, -60), size=(600, 110), font=50),
        {"name": "GameModeBox", "components": [
            rect((0, -215), (600, 170)),
            {"type": "Image", "color": PANEL},
            {"type": "GameModeButtonHandler", "normalMode": mode + "/Normal", "survivalMode": mode + "/Survival"},
            {"type": "GameModeSelect"}],
         "children": [
            label("Title", "GAME MODE", 30, pos=(0, 55), box=(560, 44), color=MUTED, bold=True),
            button("Normal", "NORMAL", [binding(mode, "GameModeSelect", "GameModeSetNormal")],
                   pos=(-142, -25), size=(270, 90), font=36, color=PLAY),
            button("Survival", "SURVIVAL", [binding(mode, "GameModeSelect", "GameModeSetSurvival")],
                   pos=(142, -25), size=(270, 90), font=36, color=DANGER),
        ]},
        button("Quit", "QUIT", [binding("Menu", "MainMenu", "Quit")], pos=(50, 50), size=(240, 90),
               anchor=(0, 0), pivot=(0, 0), color=DANGER, font=40),
    ])

    card_w, card_h, gap = 380, 260, 60
    first_x = -(len(LEVELS) - 1) * (card_w + gap) / 2
    cards = [button(f"Level{i + 1}", f"LEVEL {i + 1}", [binding("Menu", "LevelSelector", "Select", scene)],
                    pos=(first_x + i * (card_w + gap), -180), size=(card_w, card_h), color=PLAY, font=60, sub=title)
             for i, (scene, title) in enumerate(LEVELS)]
    level_panel = panel("LevelPanel", [{"type": "MenuPanel"}], [
        label("Heading", "CHOOSE A LEVEL", 64, pos=(0, 90), box=(1200, 90), bold=True),
        label("Hint", "Finish a level to unlock the next one", 32, pos=(0, 25), box=(1200, 50), color=MUTED),
        *cards,
        button("Back", "< BACK", [hide(levels), show(main)], pos=(50, -50), size=(240, 90), anchor=(0, 1),
               pivot=(0, 1), hotkey="back", font=40),
    ], active=False)

    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
              "children": [
                  image("Background", BG, full=True),
                  label("Title", "GLOM", 190, pos=(0, -40), box=(1200, 230), anchor=(0.5, 1), pivot=(0.5, 1),
                        color=ACCENT, bold=True),
                  label("Tagline", "Roll it. Stick it. Grow it.", 40, pos=(0, -260), box=(1200, 60),
                        anchor=(0.5, 1), pivot=(0.5, 1), color=MUTED),
                  main_panel,
                  level_panel,
              ]}
    menu = {"name": "Menu", "components": [
        {"type": "MainMenu", "levelToLoad": LEVELS[0][0], "sceneFader": "Fader"},
        {"type": "LevelSelector", "fader": "Fader",
         "levelButtons": [f"Canvas/LevelPanel/Level{i + 1}" for i in range(len(LEVELS))]}]}
    return {"objects": [
        {"name": "GameMode", "components": [{"type": "GameMode"}]},
        menu,
        canvas,
        fader(),
    ]}


# --- the panels of a level --------------------------------------------------------------------

FLOW = "LevelFlow"


def level_panels(canvas, ball, next_level, unlock, menu="MainMenu"):
    """Objects for a level: (root objects, children of the level's canvas, the pause button)."""
    flow = {"name": FLOW, "components": [
        {"type": "PauseMenu", "ui": f"{canvas}/PausePanel", "menuSceneName": menu, "sceneFader": "Fader"},
        {"type": "CompleteLevel", "menuSceneName": menu, "nextLevel": next_level, "levelToUnlock": unlock,
         "sceneFader": "Fader"},
        {"type": "GameOver", "menuSceneName": menu, "sceneFader": "Fader"}]}

    def dim(name, heading, heading_color, buttons, active=False):
        box = {"name": "Box", "components": [rect((0, 0), (760, 640)), {"type": "Image", "color": PANEL}],
               "children": [label("Heading", heading, 76, pos=(0, 230), box=(720, 110), color=heading_color,
                                  bold=True)] + buttons}
        return panel(name, [{"type": "Image", "color": [0, 0, 0, 0.6]}], [box], active=active)

    pause_button = button("PauseButton", "II", [binding(FLOW, "PauseMenu", "Toggle")], pos=(-40, -40),
                          size=(110, 110), anchor=(1, 1), pivot=(1, 1), hotkey="back", font=48)
    pause = dim("PausePanel", "PAUSED", TEXT, [
        button("Resume", "RESUME", [binding(FLOW, "PauseMenu", "Toggle")], pos=(0, 70), size=(520, 110),
               color=PLAY),
        button("Retry", "RETRY", [binding(FLOW, "PauseMenu", "Retry")], pos=(0, -60), size=(520, 110)),
        button("Menu", "MAIN MENU", [binding(FLOW, "PauseMenu", "Menu")], pos=(0, -190), size=(520, 110)),
    ])
    complete = dim("CompleteLevelPanel", "LEVEL COMPLETE!", ACCENT, [
        button("Continue", "CONTINUE", [binding(FLOW, "CompleteLevel", "Continue")], pos=(0, 70),
               size=(520, 110), color=PLAY),
        button("KeepPlaying", "KEEP PLAYING", [binding(FLOW, "CompleteLevel", "Resume"),
                                               binding(ball, "StickyBall", "ResumeLevel")],
               pos=(0, -60), size=(520, 110)),
        button("Menu", "MAIN MENU", [binding(FLOW, "CompleteLevel", "Menu")], pos=(0, -190), size=(520, 110)),
    ])
    game_over = dim("GameOverPanel", "GAME OVER", "#e76f51", [
        button("Retry", "RETRY", [binding(FLOW, "GameOver", "Retry")], pos=(0, 20), size=(520, 120), color=PLAY),
        button("Menu", "MAIN MENU", [binding(FLOW, "GameOver", "Menu")], pos=(0, -130), size=(520, 110)),
    ])
    return [flow, fader()], [pause, complete, game_over], pause_button


ADDED_ROOTS = {FLOW, "Fader"}
ADDED_CANVAS = {"PausePanel", "CompleteLevelPanel", "GameOverPanel", "PauseButton"}


def find_path(objects, path):
    names = path.split("/")
    level, found = objects, None
    for n in names:
        found = next((o for o in level if o.get("name") == n), None)
        if found is None:
            return None
        level = found.setdefault("children", [])
    return found


def add_panels(scene_file, next_level, unlock, ball, canvas, game_ui, menu):
    scene = json.loads(pathlib.Path(scene_file).read_text())
    objects = scene["objects"]
    canvas_obj = find_path(objects, canvas)
    if canvas_obj is None:
        sys.exit(f"{scene_file}: no object '{canvas}' for the panels (use --canvas)")
    ball_obj = find_path(objects, ball)
    if ball_obj is None:
        sys.exit(f"{scene_file}: no object '{ball}' (use --ball)")
    pause_parent = find_path(objects, game_ui) if game_ui else canvas_obj
    if pause_parent is None:
        sys.exit(f"{scene_file}: no object '{game_ui}' (use --game-ui)")

    # Replace what an earlier run added.
    objects[:] = [o for o in objects if o.get("name") not in ADDED_ROOTS]
    for parent in (canvas_obj, pause_parent):
        parent["children"] = [o for o in parent.get("children", []) if o.get("name") not in ADDED_CANVAS]

    roots, panels, pause_button = level_panels(canvas, ball, next_level, unlock, menu)
    objects.extend(roots)
    canvas_obj["children"].extend(panels)
    pause_parent["children"].append(pause_button)

    # The ball shows these two; point its fields at them.
    for c in ball_obj.get("components", []):
        if c.get("type") == "StickyBall":
            c["completeLevelUI"] = f"{canvas}/CompleteLevelPanel"
            c["gameOverUI"] = f"{canvas}/GameOverPanel"
    pathlib.Path(scene_file).write_text(json.dumps(scene, indent=1) + "\n")


def write(path, doc):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(doc, indent=1) + "\n")
    print(f"wrote {path.relative_to(ROOT)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    sub.add_parser("menu")
    p = sub.add_parser("panels")
    p.add_argument("scene")
    p.add_argument("--next", required=True, help="scene that Continue loads")
    p.add_argument("--unlock", required=True, type=int, help="levelReached stored by Continue/Resume")
    p.add_argument("--ball", default="Ball")
    p.add_argument("--canvas", default="Canvas")
    p.add_argument("--game-ui", default=None, help="object the pause button goes under (default: the canvas)")
    p.add_argument("--menu", default="MainMenu")
    a = ap.parse_args()
    if a.cmd == "menu":
        write(SCENES / "MainMenu.json", main_menu())
        roots, panels, pause_button = level_panels("Canvas", "Ball", "Level02", 2)
        write(SCENES / "parts" / "level_panels.json", {
            "about": "Level panels for a level scene; tools/scenes/flow_scenes.py panels adds them. "
                     "'roots' go at the top of the scene, 'canvas' under the level's canvas, 'pauseButton' "
                     "under the in-game interface (hidden with it). Paths assume canvas 'Canvas' and ball 'Ball'.",
            "roots": roots, "canvas": panels, "pauseButton": pause_button})
    else:
        add_panels(a.scene, a.next, a.unlock, a.ball, a.canvas, a.game_ui, a.menu)


if __name__ == "__main__":
    main()
