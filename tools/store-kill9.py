#!/usr/bin/env python3
"""kill -9 of a game in the middle of saving: no acknowledged value may be lost.

Each run starts `glom --headless --console` on a fresh data folder and feeds it a write-heavy loop
of `store set` + `store save` pairs. A pair is acknowledged once both answered `ok`. At a random
moment (right after sending a pair, so the kill lands inside the write, or 0-50 ms after an
acknowledgement) the game gets SIGKILL. Then the store is opened again by the game: it must open
without an error line, and every key must hold its last acknowledged value or a later one that was
sent. Prints the figures; exits 1 on any loss.

usage: tools/store-kill9.py [--runs N] [--seed S] [GLOM]   (GLOM defaults to build/glom)
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KEYS = 40


def one_run(glom, rng, data):
    game = subprocess.Popen([glom, "--headless", "--console", "--data-dir", data],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True, bufsize=1)
    acked = {}   # key -> last acknowledged value
    sent = {}    # key -> every value sent (acknowledged or not)
    pairs = rng.randint(5, 400)
    mid_write = rng.random() < 0.5
    n = 0
    try:
        for n in range(1, pairs + 1):
            key = "k%d" % (n % KEYS)
            sent.setdefault(key, set()).add(n)
            game.stdin.write("store set %s int %d\nstore save\n" % (key, n))
            game.stdin.flush()
            if n == pairs and mid_write:
                time.sleep(rng.uniform(0, 0.002))
                break
            answers = [game.stdout.readline().strip(), game.stdout.readline().strip()]
            if answers != ["ok", "ok"]:
                raise RuntimeError("unexpected answers %r to pair %d" % (answers, n))
            acked[key] = n
        if not mid_write:
            time.sleep(rng.uniform(0, 0.05))
    finally:
        game.send_signal(signal.SIGKILL)
        game.wait()

    # Open again through the game itself: every key and the log.
    script = os.path.join(data, "check.txt")
    keys = sorted(sent)
    with open(script, "w") as f:
        for k in keys:
            f.write("store get %s\n" % k)
        f.write("log all\n")
    out = subprocess.run([glom, "--headless", "--script", script, "--data-dir", data],
                         capture_output=True, text=True, timeout=60)
    lines = out.stdout.splitlines()
    if len(lines) != len(keys) + 1:
        return 1, "the reopened game printed %d lines for %d commands: %s" % (len(lines), len(keys) + 1, out.stderr)
    lost = 0
    problems = []
    for k, got in zip(keys, lines):
        want = acked.get(k)
        if got == "absent":
            value = None
        else:
            try:
                value = int(got)
            except ValueError:
                problems.append("%s reads %r" % (k, got))
                lost += 1
                continue
        if want is not None and (value is None or value < want or value not in sent[k]):
            problems.append("%s: acknowledged %d, reads %s" % (k, want, got))
            lost += 1
        elif value is not None and value not in sent[k]:
            problems.append("%s reads %s, which was never sent" % (k, got))
            lost += 1
    if "error:" in lines[-1] or "error:" in out.stderr:
        problems.append("error on reopening: " + lines[-1])
        lost += 1
    return lost, "; ".join(problems)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("glom", nargs="?", default="build/glom")
    a = ap.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    root = tempfile.mkdtemp(prefix="glom-kill9-")
    failed = 0
    started = time.time()
    try:
        for i in range(a.runs):
            data = os.path.join(root, "run%d" % i)
            os.makedirs(data)
            lost, why = one_run(a.glom, rng, data)
            if lost:
                failed += 1
                print("run %d: %s (data kept in %s)" % (i, why, data))
            else:
                shutil.rmtree(data)
    finally:
        if not failed:
            shutil.rmtree(root, ignore_errors=True)
    print("store-kill9: %d runs (seed %d), %d with a lost or wrong value, %.1f s" %
          (a.runs, seed, failed, time.time() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
