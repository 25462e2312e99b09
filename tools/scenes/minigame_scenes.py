#!/usr/bin/env python3
"""Writes the coin mini-game scenes: assets/scenes/Snake.json, HigherOrLower.json,
PickOneOfThree.json and EarnCoins.json.

  minigame_scenes.py

Interface sizes are reference pixels of a 1920x1080 canvas; on a tall phone the same canvas is
about 1080 wide (966 on a 20:9 phone), so everything a screen needs stays within 450 of the centre
or is anchored to an edge.
"""
import argparse

from flow_scenes import (ACCENT, BG, DANGER, MUTED, NEUTRAL, PANEL, PLAY, SCENES, TEXT, binding, button,
                         fader, image, label, panel, rect, write)

MENU = "MainMenu"
GOLD = "#ffd166"
OVERLAY = [0, 0, 0, 0.72]


# --- what every mini-game screen has ----------------------------------------------------------

def header(title, hint=None, in_bar=False):
    """Title, back button to the menu (Escape / the phone's back key) and the hint line. A long
    title goes under the bar of the back button and the balance, so a tall phone has room for it."""
    title_y = -30 if in_bar else -140
    out = [
        image("Background", BG, full=True),
        label("Title", title, 80, pos=(0, title_y), box=(600 if in_bar else 900, 110), anchor=(0.5, 1), pivot=(0.5, 1), color=ACCENT,
              bold=True),
        button("Back", "< MENU", [binding("Fader", "SceneFader", "FadeTo", MENU)], pos=(40, -40), size=(230, 90),
               anchor=(0, 1), pivot=(0, 1), hotkey="back", font=38),
    ]
    if hint:
        out.append(label("Hint", hint, 30, pos=(0, title_y - 110), box=(900, 50), anchor=(0.5, 1), pivot=(0.5, 1),
                         color=MUTED))
    return out


def balance(pos=(-40, -40)):
    """The stored balance, top right."""
    return {"name": "Coins", "components": [
        rect(pos, (300, 90), (1, 1), (1, 1)),
        {"type": "Label", "text": "Coins: 0", "fontSize": 44, "color": GOLD, "bold": True, "alignment": "right"},
        {"type": "MiniGameCoins", "text": "Canvas/Coins"}]}


def result_panel(path, name="Result"):
    """A dimmed overlay with the result line; a tap anywhere closes it."""
    # The dimming is a child: the button's own object is drawn as a button (rounded, tinted), so
    # it stays clear. A tap on any child reaches the button.
    return {"name": name, "active": False, "components": [
        rect(size=(0, 0), anchor=(0, 0), anchor_max=(1, 1)),
        {"type": "Image", "color": [0, 0, 0, 0]},
        {"type": "Button", "onClick": [binding(path, "MenuPanel", "Hide")]},
        {"type": "MenuPanel"}],
        "children": [
            image("Dim", OVERLAY, full=True),
            image("Box", PANEL, size=(880, 360)),
            label("Text", "", 72, pos=(0, 40), box=(840, 110), color=GOLD, bold=True),
            label("Close", "Tap to close", 34, pos=(0, -100), box=(840, 50), color=MUTED),
        ]}


def canvas(children):
    return {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
            "children": children}


# --- higher or lower --------------------------------------------------------------------------

def higher_or_lower():
    game = {"name": "Game", "components": [{
        "type": "HigherOrLowerScript", "button1": "Canvas/Higher", "button2": "Canvas/Lower",
        "endGameUI": "Canvas/Result", "endGameUIText": "Canvas/Result/Text", "HOLText": "Canvas/Number"}]}
    ui = header("HIGHER OR LOWER", "Stake 5 coins: a right guess pays 8. A tie loses.") + [
        balance(),
        image("NumberBox", PANEL, pos=(0, 80), size=(900, 230)),
        label("Number", "Current Number: 0", 76, pos=(0, 100), box=(860, 110), bold=True),
        label("NumberHint", "Will the next number (0 to 98) be higher or lower?", 32, pos=(0, 10),
              box=(860, 50), color=MUTED),
        button("Higher", "HIGHER", [binding("Game", "HigherOrLowerScript", "Higher")], pos=(-225, -230),
               size=(420, 180), color=PLAY, font=64),
        button("Lower", "LOWER", [binding("Game", "HigherOrLowerScript", "Lower")], pos=(225, -230),
               size=(420, 180), color=DANGER, font=64),
        result_panel("Canvas/Result"),
    ]
    return {"objects": [game, canvas(ui), fader()]}


# --- pick one of three ------------------------------------------------------------------------

def pick_one_of_three():
    game = {"name": "Game", "components": [{
        "type": "RandomOf3Script", "button1": "Canvas/Pick1", "button2": "Canvas/Pick2", "button3": "Canvas/Pick3",
        "endGameUI": "Canvas/Result", "endGameUIText": "Canvas/Result/Text"}]}
    picks = [button(f"Pick{i + 1}", str(i + 1), [binding("Game", "RandomOf3Script", op)], pos=(-310 + 310 * i, -40),
                    size=(280, 280), color=NEUTRAL, font=120)
             for i, op in enumerate("ABC")]
    ui = header("PICK ONE OF THREE", "Stake 5 coins: one button wins 8. Which one?") + [
        balance(), *picks, result_panel("Canvas/Result")]
    return {"objects": [game, canvas(ui), fader()]}


# --- coin investments -------------------------------------------------------------------------

# Four rows fit under the hint down to the bottom edge even on a 19.5:9 screen held sideways
# (about 886 reference pixels tall): the three investments, and below them a free slot of the
# same size that the rewarded-video offer of the advertising screens takes (VIDEO_SLOT).
OFFER_SIZE = (900, 110)
FIRST_ROW, ROW_STEP = 75, 130
VIDEO_SLOT = (0, FIRST_ROW - ROW_STEP * 3)
VIDEO_COINS = 25

OFFERS = [("InvestA", "Invest 1, Gain 5 (1HR)", "Invest1"), ("InvestB", "Invest 5, Gain 10 (6HR)", "Invest2"),
          ("InvestC", "Invest 10, Gain 25 (12HR)", "Invest3")]


def earn_coins():
    menu = "Canvas/EarnCoinsMenu"
    game = {"name": "Game", "components": [{
        "type": "InvestCoinsScript",
        "Invest1Text": menu + "/InvestA/Label", "Invest2Text": menu + "/InvestB/Label",
        "Invest3Text": menu + "/InvestC/Label",
        "InvestA": menu + "/InvestA", "InvestB": menu + "/InvestB", "InvestC": menu + "/InvestC",
        "EarnCoinsMenu": menu}]}
    offers = [button(name, text, [binding("Game", "InvestCoinsScript", op)], pos=(0, FIRST_ROW - ROW_STEP * i), size=OFFER_SIZE,
                     color=PLAY, font=40)
              for i, (name, text, op) in enumerate(OFFERS)]
    # The fourth row: a rewarded video that pays its coins once it is watched to the end.
    offers.append(button("WatchVideo", f"Watch a video: +{VIDEO_COINS} coins", [binding("Ads", "RewardedVideoAd", "ShowAdClick")],
                         pos=VIDEO_SLOT, size=OFFER_SIZE, color=ACCENT, font=40))
    earn = panel("EarnCoinsMenu", children=offers)
    import settings_scenes  # the music player and its name panel, as on the menu
    ui = header("EARN COINS", "Pays out even while the game is closed.") + [
        balance(), earn, settings_scenes.name_panel((-40, 24), (1, 0), (1, 0))]
    ads = {"name": "Ads", "components": [{"type": "RewardedVideoAd", "rewardedCoins": VIDEO_COINS, "musicPlayer": "Music"}]}
    return {"objects": [game, canvas(ui), settings_scenes.music_player("Canvas/NowPlaying"), ads, fader()]}


# --- snake ------------------------------------------------------------------------------------

HALF = 8          # food and the head live on whole numbers -HALF..HALF both ways
WALL = HALF + 1   # the borders' colliders sit on the first row outside the field
START = (-5, 0)


def snake():
    cells = 2 * HALF + 1
    edge = HALF + 0.5
    materials = {
        "Board": {"color": "#0b1326"}, "Grid": {"color": "#22335a"}, "Wall": {"color": "#3d5a80"},
        "Head": {"color": "#fca311"}, "Body": {"color": "#2a9d8f"}, "Food": {"color": "#e63946"},
    }

    def block(name, pos, scale, material, collider=None, mesh="cube", **extra):
        comps = [{"type": "MeshRenderer", "mesh": mesh, "material": material, "castShadows": False}]
        if collider:
            comps.append(collider)
        o = {"name": name, "position": list(pos), "scale": scale, "components": comps}
        o.update(extra)
        return o

    solid = {"type": "BoxCollider2D", "isTrigger": False}
    walls = {"name": "Walls", "children": [
        block("Top", (0, WALL, 0), [cells + 2, 1, 0.5], "Wall", solid),
        block("Bottom", (0, -WALL, 0), [cells + 2, 1, 0.5], "Wall", solid),
        block("Left", (-WALL, 0, 0), [1, cells, 0.5], "Wall", solid),
        block("Right", (WALL, 0, 0), [1, cells, 0.5], "Wall", solid),
    ]}
    # Thin lines between the cells, in front of the board and behind the pieces.
    lines = [block(f"V{i}", (-edge + i, 0, 0.3), [0.07, cells, 0.05], "Grid") for i in range(cells + 1)]
    lines += [block(f"H{i}", (0, -edge + i, 0.3), [cells, 0.07, 0.05], "Grid") for i in range(cells + 1)]
    board = {"name": "Board", "children": [block("Floor", (0, 0, 0.5), [cells, cells, 0.2], "Board"), *lines]}
    # Where food may land: truncating a draw between these toward zero gives -HALF..HALF.
    markers = {"name": "Borders", "children": [
        {"name": "BorderTop", "position": [0, edge, 0]}, {"name": "BorderBottom", "position": [0, -edge, 0]},
        {"name": "BorderLeft", "position": [-edge, 0, 0]}, {"name": "BorderRight", "position": [edge, 0, 0]}]}

    pad = "Canvas/Pad"
    head = block("Snake", (*START, 0), [0.9, 0.9, 0.5], "Head", {"type": "BoxCollider2D", "size": [0.85, 0.85]})
    head["components"].append({
        "type": "Snake", "Up": pad + "/Up", "Down": pad + "/Down", "Left": pad + "/Left", "Right": pad + "/Right",
        "tailTemplate": "@Tail", "loseScreen": "Canvas/LoseScreen", "snakeScoreText": "Canvas/LoseScreen/Score",
        "snakeHighscoreText": "Canvas/Highscore"})
    templates = [
        block("Tail", (0, 0, 0), [0.85, 0.85, 0.45], "Body", solid),
        block("FoodTemplate", (0, 0, 0), 0.7, "Food", {"type": "CircleCollider2D", "isTrigger": False}, mesh="sphere"),
    ]
    camera = {"name": "Camera", "tag": "MainCamera", "components": [
        {"type": "Camera", "skyTop": BG, "skyHorizon": BG, "nearClip": 1, "farClip": 300},
        # Wide screens: the field between the score column and the pad; tall ones: above the pad.
        {"type": "FieldCamera", "size": [cells + 2.4, cells + 2.4], "distance": 100,
         "landscapeMin": [0.24, 0.03], "landscapeMax": [0.66, 0.85],
         "portraitMin": [0.02, 0.33], "portraitMax": [0.98, 0.87]}]}
    light = {"name": "Light", "components": [
        {"type": "Light", "intensity": 0.6, "ambient": [0.55, 0.55, 0.55, 1], "shadows": False}]}
    spawner = {"name": "FoodSpawner", "components": [{
        "type": "SnakeFoodSpawn", "foodTemplate": "@FoodTemplate", "borderTop": "Borders/BorderTop",
        "borderBottom": "Borders/BorderBottom", "borderLeft": "Borders/BorderLeft",
        "borderRight": "Borders/BorderRight"}]}

    # The pad sits in the bottom right corner on every shape of screen, where a right thumb rests.
    k, gap = 160, 12
    step = k + gap
    arrows = [("Up", "\u25b2", (0, step), "up"), ("Down", "\u25bc", (0, -step), "down"),
              ("Left", "\u25c0", (-step, 0), "left"), ("Right", "\u25b6", (step, 0), "right")]
    pad_box = {"name": "Pad", "components": [rect((-40, 40), (3 * k + 2 * gap, 3 * k + 2 * gap), (1, 0), (1, 0))],
               "children": [button(n, a, [], pos=p, size=(k, k), color=NEUTRAL, font=80, hotkey=h)
                            for n, a, p, h in arrows]}
    lose = {"name": "LoseScreen", "active": False, "components": [
        rect(size=(0, 0), anchor=(0, 0), anchor_max=(1, 1)), {"type": "Image", "color": OVERLAY}],
        "children": [
            image("Box", PANEL, size=(880, 480)),
            label("Heading", "GAME OVER", 90, pos=(0, 150), box=(840, 120), color=DANGER, bold=True),
            label("Score", "Score: 0", 64, pos=(0, 40), box=(840, 90), color=GOLD, bold=True),
            button("Again", "PLAY AGAIN", [binding("Fader", "SceneFader", "FadeTo", "Snake")], pos=(-210, -130),
                   size=(390, 120), color=PLAY, font=44, hotkey="jump"),
            button("Menu", "MENU", [binding("Fader", "SceneFader", "FadeTo", MENU)], pos=(210, -130),
                   size=(390, 120), font=44),
        ]}
    # The background is the camera's sky: an interface image would hide the field. No title:
    # the field says what this is, and a tall phone's top bar has room for two things only.
    ui = [o for o in header("SNAKE", in_bar=True) if o["name"] not in ("Background", "Title")] + [
        label("Highscore", "Highscore: 0", 44, pos=(-40, -40), box=(420, 90), anchor=(1, 1), pivot=(1, 1),
              color=GOLD, bold=True, align="right"),
        label("Help", "Eat the red food.\nAvoid the walls\nand your tail.", 26, pos=(40, 40), box=(300, 120),
              anchor=(0, 0), pivot=(0, 0), color=MUTED, align="left"),
        pad_box,
        lose,
    ]
    return {"materials": materials, "templates": templates,
            "objects": [camera, light, board, walls, markers, head, spawner, canvas(ui), fader()]}


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    write(SCENES / "Snake.json", snake())
    write(SCENES / "HigherOrLower.json", higher_or_lower())
    write(SCENES / "PickOneOfThree.json", pick_one_of_three())
    write(SCENES / "EarnCoins.json", earn_coins())


if __name__ == "__main__":
    main()
