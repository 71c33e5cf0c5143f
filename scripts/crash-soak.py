#!/usr/bin/env python3
"""Kills the real game (kill -9) at random moments, many times, and checks after each restart that
every value the game had saved more than a frame before the kill is still there.

Each round starts `pufkin --headless` on its own data folder with a script that keeps levelling
Pufkin up (which also pays coins), caring for a need and changing the background, and logs
"Script: saved N" one frame after each change, i.e. after the frame's commit. The parent reads
the log as it streams, kills the game after a random time, then starts it once more with a script
that dumps the store, and checks: the store was not damaged, and levelPoints is at least the
last value the log confirmed, and coins at least what the level-ups had paid by then.

Not part of the test command (it takes minutes); run it by hand:
    scripts/crash-soak.py --rounds 1000 --jobs 8 [--binary build/release/pufkin]
"""
import argparse, concurrent.futures, json, os, random, re, shutil, signal, subprocess, sys, tempfile, time

STEPS = 4000


def levelup_script(path):
    lines = ["wait 1", "expect MainController"]  # the loading screen brings the room in first
    for i in range(1, STEPS + 1):
        lines.append(f"call levelPoints {i * 7}")
        if i % 5 == 0:
            lines.append(f"call need Food {(i * 13) % 100}")
        if i % 9 == 0:
            lines.append("call background " + ("Космос" if i % 2 else "Кирпичная стена"))
        lines.append("frames 1")
        lines.append(f"log saved {i}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def shown_reward_until(points):
    """Coins the room's level-ups have paid for these points (steps of 100 growing x1.3, level x 100)."""
    level, remaining, need, paid = 1, points, 100.0, 0
    while remaining > need and level < 101:
        level += 1
        remaining -= need
        need *= 1.3
        paid += level * 100
    return paid


def one_round(binary, script, seed):
    rng = random.Random(seed)
    data = tempfile.mkdtemp(prefix="pufkin-soak-")
    try:
        dump_file = os.path.join(data, "dump.json")
        dump_script = os.path.join(data, "dump.script")
        with open(dump_script, "w") as f:
            f.write(f"frames 2\ndump {dump_file}\nquit\n")
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null")
        p = subprocess.Popen([binary, "--headless", "--data-dir", data, "--script", script],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True, bufsize=1)
        confirmed = 0
        deadline = time.monotonic() + rng.uniform(0.2, 2.5)
        os.set_blocking(p.stderr.fileno(), False)
        buf = ""
        while time.monotonic() < deadline and p.poll() is None:
            try:
                chunk = p.stderr.read()
            except (BlockingIOError, TypeError):
                chunk = None
            if chunk:
                buf += chunk
                for m in re.finditer(r"Script: saved (\d+)", buf):
                    confirmed = max(confirmed, int(m.group(1)))
                buf = buf[-200:]
            time.sleep(0.002)
        p.send_signal(signal.SIGKILL)
        p.wait()
        r = subprocess.run([binary, "--headless", "--data-dir", data, "--script", dump_script],
                           capture_output=True, text=True, env=env, timeout=60)
        log = r.stderr
        if "cannot be read" in log or "recovered" in log:
            return (seed, confirmed, "store damaged after the kill")
        with open(dump_file, encoding="utf-8") as f:
            store = json.load(f)["store"]
        points = store.get("levelPoints", 0)
        coins = store.get("coinsCount", 0)
        want = confirmed * 7
        if points + 1e-3 < want:
            return (seed, confirmed, f"levelPoints {points} < confirmed {want}")
        if confirmed and coins < 500 + shown_reward_until(want):
            return (seed, confirmed, f"coins {coins} < {500 + shown_reward_until(want)} paid by the confirmed level")
        return (seed, confirmed, None)
    finally:
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=1000)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--binary", default="build/release/pufkin")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="pufkin-soak-scripts-")
    script = os.path.join(work, "levelup.script")
    levelup_script(script)
    start = time.monotonic()
    failures, confirmed_total = [], 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        futs = [pool.submit(one_round, a.binary, script, a.seed * 100000 + i) for i in range(a.rounds)]
        for n, f in enumerate(concurrent.futures.as_completed(futs), 1):
            seed, confirmed, problem = f.result()
            confirmed_total += confirmed
            if problem:
                failures.append((seed, problem))
                print(f"round seed {seed}: {problem}", flush=True)
            if n % 100 == 0:
                print(f"{n} rounds, {len(failures)} failures", flush=True)
    took = time.monotonic() - start
    print(f"crash soak: {a.rounds} kills in {took:.0f} s, {confirmed_total} confirmed saves checked, "
          f"{len(failures)} lost or damaged")
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
