#!/usr/bin/env python3
"""Writes the settings screen, assets/scenes/Settings.json, and holds the pieces every scene
shares: the frame counter, the music player with its name panel, and the start-up Settings.

  settings_scenes.py

The main menu (flow_scenes.py) takes its music player, counter and settings button from here;
the levels get theirs from the level authoring command (glom-author). All interface sizes are
reference pixels of a 1920x1080 canvas.
"""
import argparse

import flow_scenes as fs

# The playlist: every track the synthesizer makes for the music player (tools/synth).
TRACKS = ["Morning Park", "Sunset Sands", "Paper Waltz", "Night Drive", "Rainy Window"]

COUNTER = "#ffe08a"
BACKDROP = [0.08, 0.1, 0.16, 0.75]


# --- shared by every scene ---------------------------------------------------------------------

def fps_counter():
    """The frames-per-second label in the top right corner, under a level's pause button: the
    one spot that is free in the menu, the settings screen and the levels alike. A canvas of its
    own (the counter outlives scene loads and must be a root), above the interface, below the
    fader."""
    return {"name": "FPSCounter", "components": [
        {"type": "Canvas", "referenceResolution": [1920, 1080], "sortOrder": 50},
        {"type": "FPSCounter", "_fpsText": "FPSCounter/Text"}],
        "children": [counter_label()]}


def counter_label():
    """Light text on a dark backdrop, readable over a dark menu and a bright level alike."""
    text = fs.label("Text", "", 30, pos=(-36, -212), box=(200, 44), anchor=(1, 1), pivot=(1, 1), color=COUNTER,
                    bold=True, align="right")
    text["components"][1]["backdrop"] = BACKDROP
    return text


def settings_applier():
    """Applies the stored quality and frame cap whenever its scene starts."""
    return {"name": "Settings", "components": [{"type": "Settings"}]}


def name_panel(pos, anchor, pivot):
    """The small panel that shows the playing track's name for its first five seconds."""
    return {"name": "NowPlaying", "components": [fs.rect(pos, (440, 76), anchor, pivot),
                                                 {"type": "Image", "color": [0.08, 0.1, 0.16, 0.82]}],
            "children": [
                fs.label("Note", "\u266a", 44, pos=(-180, 0), box=(60, 70), color=fs.ACCENT, bold=True),
                fs.label("Name", "", 34, pos=(30, 0), box=(340, 60), color=fs.TEXT, bold=True, align="left")]}


def music_player(panel_path, tracks=TRACKS, random_order=True):
    """The music player on an object with its own audio source; `panel_path` is the name
    panel's path, whose "Name" child shows the track."""
    return {"name": "Music", "components": [
        {"type": "AudioSource", "volume": 0.5},
        {"type": "MusicPlayer", "trackText": panel_path + "/Name", "playRandomClips": random_order,
         "messageOnPlaying": True, "Playlist": [{"enabled": True, "track": t} for t in tracks]}]}


def settings_button(fader="Fader"):
    """The main menu's way to the settings screen: the right half of the main panel's row for
    the other screens."""
    return fs.button("Settings", "SETTINGS", [fs.binding(fader, "SceneFader", "FadeTo", "Settings")],
                     pos=(120, -380), size=(220, 100), font=36)


def menu_extras():
    """What the main menu adds from here: (panel children, canvas children, root objects)."""
    # Above the bottom strip, which the menu's advertising banner takes.
    return ([settings_button()], [name_panel((-40, 110), (1, 0), (1, 0))],
            [settings_applier(), music_player("Canvas/NowPlaying"), fps_counter()])


# --- the settings screen -----------------------------------------------------------------------

def settings_screen():
    s = "Settings"
    rows = "Canvas/Rows"

    def choice_row(name, title, y, choices):
        """A titled row of three buttons, each running its Settings operation and the matching
        SettingsButtons one (which makes the chosen option not interactable: it shows a check, as
        the menu's game mode does)."""
        buttons = [fs.selectable(fs.button(bname, text, [fs.binding(s, "Settings", sop), fs.binding(s, "SettingsButtons", bop)],
                                           pos=(-300 + i * 300, -30), size=(270, 100), font=42, color=fs.PLAY),
                                 f"{rows}/{name}/{bname}")
                   for i, (bname, text, sop, bop) in enumerate(choices)]
        return {"name": name, "components": [fs.rect((0, y), (960, 200)), {"type": "Image", "color": fs.PANEL}],
                "children": [fs.label("Title", title, 32, pos=(0, 62), box=(900, 50), color=fs.MUTED, bold=True)] + buttons}

    quality = choice_row("Quality", "GRAPHICS QUALITY", 110, [
        ("Low", "LOW", "Low", "QualityLow"), ("Medium", "MEDIUM", "Medium", "QualityMedium"),
        ("High", "HIGH", "High", "QualityHigh")])
    frames = choice_row("FrameRate", "FRAME RATE", -110, [
        ("FPS30", "30", "FPS30", "SetFPS30"), ("FPS60", "60", "FPS60", "SetFPS60"), ("Max", "MAX", "FPSMax", "SetFPSMax")])
    counter = {"name": "Counter", "components": [fs.rect((0, -290), (960, 130)), {"type": "Image", "color": fs.PANEL}],
               "children": [
                   fs.label("Title", "FRAMES PER SECOND COUNTER", 32, pos=(-170, 0), box=(560, 50), color=fs.MUTED,
                            bold=True, align="left"),
                   fs.button("Toggle", "SHOW / HIDE", [fs.binding(s, "SettingsButtons", "fpsToggleClick")],
                             pos=(300, 0), size=(300, 100), font=36)]}
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
              "children": [
                  fs.image("Background", fs.BG, full=True),
                  # Below the back button's row, so the two never meet on a narrow screen.
                  fs.label("Heading", "SETTINGS", 90, pos=(0, -150), box=(1000, 120), anchor=(0.5, 1), pivot=(0.5, 1),
                           color=fs.ACCENT, bold=True),
                  {"name": "Rows", "components": [fs.stretch()], "children": [quality, frames, counter]},
                  fs.button("Back", "< BACK", [fs.binding("Fader", "SceneFader", "FadeTo", "MainMenu")], pos=(50, -50),
                            size=(240, 90), anchor=(0, 1), pivot=(0, 1), hotkey="back", font=40),
                  name_panel((-40, 24), (1, 0), (1, 0)),
              ]}
    buttons = {"type": "SettingsButtons",
               "qualLow": rows + "/Quality/Low", "qualMedium": rows + "/Quality/Medium", "qualHigh": rows + "/Quality/High",
               "FPS30": rows + "/FrameRate/FPS30", "FPS60": rows + "/FrameRate/FPS60", "MaxFPS": rows + "/FrameRate/Max",
               "fpsToggle": rows + "/Counter/Toggle"}
    return {"name": "Settings", "objects": [
        {"name": "Settings", "components": [{"type": "Settings"}, buttons]},
        canvas,
        music_player("Canvas/NowPlaying"),
        fps_counter(),
        fs.fader(),
    ]}


def main():
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    fs.write(fs.SCENES / "Settings.json", settings_screen())


if __name__ == "__main__":
    main()
