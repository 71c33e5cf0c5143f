#!/usr/bin/env python3
"""Cold start from outside, for builds taken in turn in one run.

Each round starts every build once as a fresh player would (an empty data folder) and asks for
the third frame, the first frame of the room, as a screenshot:

    pufkin --headless --data-dir EMPTY --frames 3 --screenshot SHOT

and times, from exec, when the screenshot appears on disk (the room's first frame, drawn once more
for the picture and written as a PNG) and when the process has exited (saving and tearing down
included). Medians over the rounds, with the lowest and highest:

    bench/cold_start.py 11 old=/tmp/old/pufkin new=build/release/pufkin
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit() or any('=' not in a for a in sys.argv[2:]):
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    builds = dict(a.split('=', 1) for a in sys.argv[2:])
    shot_at = {name: [] for name in builds}
    exit_at = {name: [] for name in builds}
    env = dict(os.environ, SDL_AUDIODRIVER='dummy', ALSOFT_DRIVERS='null')
    with tempfile.TemporaryDirectory() as work:
        data, shot = os.path.join(work, 'data'), os.path.join(work, 'room.png')
        for _ in range(rounds):
            for name, exe in builds.items():
                shutil.rmtree(data, ignore_errors=True)
                if os.path.exists(shot):
                    os.remove(shot)
                start = time.monotonic()
                game = subprocess.Popen([exe, '--headless', '--data-dir', data, '--frames', '3', '--screenshot', shot],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
                seen = None
                while game.poll() is None:
                    if seen is None and os.path.exists(shot):
                        seen = time.monotonic() - start
                    time.sleep(0.0005)
                ended = time.monotonic() - start
                if game.returncode != 0:
                    sys.exit(f'{name}: {exe} exited with {game.returncode}')
                shot_at[name].append(seen if seen is not None else ended)
                exit_at[name].append(ended)
    for name in builds:
        s, e = shot_at[name], exit_at[name]
        print(f'{name}: first room frame on disk {statistics.median(s):.3f} s ({min(s):.3f}-{max(s):.3f}), '
              f'exited {statistics.median(e):.3f} s ({min(e):.3f}-{max(e):.3f}), {rounds} runs')


if __name__ == '__main__':
    main()
