#!/usr/bin/env python3
"""Soak: the autopilot plays MainLevel and Level02 in turn, headless, until the game time given
has passed, then reports levels won, error lines, live objects at the end of each level (against
the level's start count) and resident memory (growth from the end of the second level on).

Usage: tools/soak.py GLOM_BINARY [--game-seconds S] [--levels MainLevel,Level02] [--max-level-seconds S]
Exit status 1 when a level is not won, an error line is logged, objects pile up across levels
or memory grows by 5 % or more."""
import argparse
import re
import subprocess
import sys
import tempfile


def count_objects(tree):
    if tree == "-":
        return 0
    plain = re.sub(r'"(\\.|[^"\\])*"', "X", tree)
    return 1 + plain.count(",") + plain.count("(")


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("glom")
    ap.add_argument("--game-seconds", type=float, default=3600)
    ap.add_argument("--levels", default="MainLevel,Level02")
    ap.add_argument("--max-level-seconds", type=float, default=900)
    args = ap.parse_args()
    levels = args.levels.split(",")
    data = tempfile.mkdtemp(prefix="glom-soak-")
    game = subprocess.Popen([args.glom, "--headless", "--console", "--data-dir", data],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(line):
        game.stdin.write(line + "\n")
        game.stdin.flush()
        answer = game.stdout.readline()
        if not answer:
            sys.exit(f"soak: the game ended at '{line}'")
        return answer.rstrip("\n")

    played = won = errors = 0
    game_time = 0.0
    rss = []
    failures = []
    first_start = {}  # a level's object count when it starts, the first time
    while game_time < args.game_seconds:
        level = levels[played % len(levels)]
        ask("log")  # the mark moves past what came before
        if ask(f"load {level}") != "ok":
            sys.exit(f"soak: cannot load {level}")
        ask("frames 1")
        start = count_objects(ask("tree"))
        ask("autoplay on")
        result = None
        spent = 0.0
        log_lines = []
        while result is None and spent < args.max_level_seconds:
            ask("seconds 10")
            spent += 10
            log_lines += [l for l in ask("log").split(" | ") if l != "-"]
            for l in log_lines:
                if "autoplay: won at" in l:
                    result = "won"
                elif "autoplay: lost at" in l:
                    result = "lost"
        ask("autoplay off")
        game_time += spent
        level_errors = [l for l in log_lines if l.startswith("error:")]
        errors += len(level_errors)
        end = count_objects(ask("tree"))
        played += 1
        won += result == "won"
        rss.append(rss_kb(game.pid))
        print(f"soak: {level} #{played}: {result or 'not finished'} in {spent:.0f} s of game time; "
              f"objects {start} at the start, {end} at the end; {len(level_errors)} error lines; "
              f"resident {rss[-1] / 1024:.1f} MB", flush=True)
        for l in level_errors[:5]:
            print(f"soak:   {l}")
        # Whatever a level leaves behind shows as a larger start the next time it loads.
        if first_start.setdefault(level, start) != start:
            failures.append(f"{level} #{played} started with {start} objects, {first_start[level]} the first time")
        if result != "won":
            failures.append(f"{level} #{played} not won")
    ask("quit")
    game.wait()
    growth = (rss[-1] - rss[1]) / rss[1] * 100 if len(rss) > 2 else 0.0
    print(f"soak: {won} of {played} levels won in {game_time:.0f} s of game time; {errors} error lines; "
          f"resident memory {rss[0] / 1024:.1f} MB after the first level, {rss[-1] / 1024:.1f} MB at the end "
          f"({growth:+.1f} % from the second level on)")
    if errors:
        failures.append(f"{errors} error lines")
    if growth >= 5:
        failures.append(f"memory grew {growth:.1f} %")
    if failures:
        print("soak: FAILED: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
