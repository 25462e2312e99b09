#!/usr/bin/env python3
"""Writes the small menu and level scenes of the game-flow tests into tests/data/flow/.

Run from anywhere; the files are committed, rerun after changing a scene here.
"""
import json
import pathlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "flow"
CURVE = [[0, 0, 1, 1], [1, 1, 1, 1]]  # alpha = t, so a test can read the fade's progress


def fader():
    return {"name": "Fader",
            "components": [{"type": "SceneFader", "img": "Fader/Overlay", "Loading": "Fader/Loading", "curve": CURVE}],
            "children": [{"name": "Overlay", "components": [{"type": "Image", "color": [0, 0, 0, 1]}]},
                         {"name": "Loading", "components": [{"type": "Label", "text": "Loading..."}]}]}


def button(name, obj, comp, op, arg=None, **extra):
    binding = {"object": obj, "component": comp, "operation": op}
    if arg is not None:
        binding["argument"] = arg
    c = {"type": "Button", "onClick": [binding]}
    c.update(extra)
    return {"name": name, "components": [c]}


def menu():
    scenes = ["FlowLevel", "FlowLevel2", "FlowLevel3", "FlowLevel4", "FlowLevel5"]
    levels = [button(f"Level{i + 1}", "LevelList", "LevelSelector", "Select", s) for i, s in enumerate(scenes)]
    # Button 2 starts disabled in the scene itself: the lock must never enable a button.
    levels[1]["components"][0]["interactable"] = False
    return {"objects": [
        fader(),
        {"name": "GameMode", "components": [{"type": "GameMode"}]},
        {"name": "Menu", "components": [{"type": "MainMenu", "levelToLoad": "FlowLevel", "sceneFader": "Fader"}],
         "children": [button("Play", "Menu", "MainMenu", "Play"), button("Quit", "Menu", "MainMenu", "Quit"),
                      button("Normal", "ModeButtons", "GameModeSelect", "GameModeSetNormal"),
                      button("Survival", "ModeButtons", "GameModeSelect", "GameModeSetSurvival")]},
        {"name": "ModeButtons", "components": [
            {"type": "GameModeButtonHandler", "normalMode": "Menu/Normal", "survivalMode": "Menu/Survival"},
            {"type": "GameModeSelect"}]},
        {"name": "LevelList",
         "components": [{"type": "LevelSelector", "fader": "Fader",
                         "levelButtons": [f"LevelList/Level{i}" for i in range(1, 6)]}],
         "children": levels},
        {"name": "Keeper", "components": [{"type": "DontDestory", "PersistantObjects": "Keeper/Kept"}],
         "children": [{"name": "Kept"}]},
    ]}


def level(next_level, unlock):
    return {"objects": [
        fader(),
        {"name": "Ticker", "components": [{"type": "FlowTestTicker"}]},
        {"name": "Canvas", "children": [
            button("PauseButton", "Canvas/Pause", "PauseMenu", "Toggle", hotkey="back"),
            {"name": "Pause",
             "components": [{"type": "PauseMenu", "ui": "Canvas/Pause/Panel", "menuSceneName": "FlowMenu",
                             "sceneFader": "Fader"}],
             "children": [{"name": "Panel", "active": False, "children": [
                 button("Resume", "Canvas/Pause", "PauseMenu", "Toggle"),
                 button("Retry", "Canvas/Pause", "PauseMenu", "Retry"),
                 button("Menu", "Canvas/Pause", "PauseMenu", "Menu")]}]},
            {"name": "Complete", "active": False,
             "components": [{"type": "CompleteLevel", "menuSceneName": "FlowMenu", "nextLevel": next_level,
                             "levelToUnlock": unlock, "sceneFader": "Fader"}],
             "children": [button("Continue", "Canvas/Complete", "CompleteLevel", "Continue"),
                          button("Resume", "Canvas/Complete", "CompleteLevel", "Resume"),
                          button("Menu", "Canvas/Complete", "CompleteLevel", "Menu")]},
            {"name": "GameOver", "active": False,
             "components": [{"type": "GameOver", "menuSceneName": "FlowMenu", "sceneFader": "Fader"}],
             "children": [button("Retry", "Canvas/GameOver", "GameOver", "Retry"),
                          button("Menu", "Canvas/GameOver", "GameOver", "Menu")]},
        ]},
        {"name": "Manager", "components": [{"type": "GameManager", "gameOverUI": "Canvas/GameOver"}]},
    ]}


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    scenes = {"FlowMenu": menu(), "FlowLevel": level("FlowLevel2", 2), "FlowLevel2": level("FlowLevel3", 3),
              "FlowLevel3": level("FlowMenu", 4)}
    for name, scene in scenes.items():
        (OUT / f"{name}.json").write_text(json.dumps(scene, indent=1) + "\n")


if __name__ == "__main__":
    main()
