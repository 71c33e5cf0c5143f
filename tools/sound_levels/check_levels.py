#!/usr/bin/env python3
"""Checks the level of every generated clip (voice, effects, music, the content server's answers).

    check_levels.py DIR [DIR...]
    check_levels.py --self-test

Fails (exit 1, one English line per fault) when a clip has clipped samples, a sample peak or a
true peak (4x oversampled) above -1 dBFS, or a loudness off the game's one target. Loudness is
the RMS over the clip (sox stats), trimmed of silence at its ends: there is no EBU R128 meter
among the build's tools. MP3 clips are decoded with lame first.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MAX_PEAK_DB = -1.0
TARGET_DB = -18.0    # RMS over the clip, dBFS
TOLERANCE_DB = 6.0
SOX = shutil.which("sox")
LAME = shutil.which("lame")


def stats(path, *effects, window=None):
    cmd = [SOX, path, "-n", *effects, "stats"] + (["-w", str(window)] if window else [])
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stderr
    value = lambda k: float(re.search(rf"^{k}\s+(-?[\d.]+|-inf)", out, re.M).group(1).replace("-inf", "-200"))
    return value("Pk lev dB"), value("RMS Pk dB"), value("Pk count")


def rms(path):
    """RMS level of the clip without its leading and trailing silence."""
    out = subprocess.run([SOX, path, "-n", "silence", "1", "0.01", "-50d", "reverse", "silence", "1", "0.01", "-50d",
                          "stats"], capture_output=True, text=True, check=True).stderr
    found = re.search(r"^RMS lev dB\s+(-?[\d.]+)", out, re.M)
    return float(found.group(1)) if found else -200.0


def check(path):
    faults = []
    with tempfile.TemporaryDirectory(prefix="pufkin-levels-") as tmp:
        source = path
        if path.endswith(".mp3"):
            if not LAME:
                return [f"{path}: lame is needed to decode it"]
            source = os.path.join(tmp, "decoded.wav")
            subprocess.run([LAME, "--quiet", "--decode", path, source], check=True, capture_output=True)
        peak, _, _ = stats(source)
        loudness = rms(source)
        rate = int(subprocess.run([SOX, "--i", "-r", source], capture_output=True, text=True, check=True).stdout)
        true_peak, _, _ = stats(source, "rate", "-v", str(rate * 4))
        if peak > -0.01:
            faults.append(f"{path}: clipped samples (peak {peak:.2f} dBFS)")
        if peak > MAX_PEAK_DB:
            faults.append(f"{path}: sample peak {peak:.2f} dBFS above {MAX_PEAK_DB}")
        if true_peak > MAX_PEAK_DB:
            faults.append(f"{path}: true peak {true_peak:.2f} dBFS above {MAX_PEAK_DB}")
        if abs(loudness - TARGET_DB) > TOLERANCE_DB:
            faults.append(f"{path}: loudness {loudness:.1f} dBFS, target {TARGET_DB}±{TOLERANCE_DB}")
        print(f"{os.path.basename(path):40s} peak {peak:6.2f}  true peak {true_peak:6.2f}  loudness {loudness:6.1f}")
    return faults


def self_test():
    """The check itself: a clipped, a too-hot, a too-quiet and a healthy tone, each judged right."""
    cases = [("clipped", ["gain", "+6"], True), ("hot", ["gain", "-0.5"], True),
             ("quiet", ["gain", "-40"], True), ("healthy", ["gain", "-12"], False)]
    wrong = 0
    with tempfile.TemporaryDirectory(prefix="pufkin-levels-") as tmp:
        for name, effects, should_fail in cases:
            clip = os.path.join(tmp, name + ".wav")
            subprocess.run([SOX, "-n", "-r", "22050", "-b", "16", clip, "synth", "0.5", "sine", "440", *effects],
                           check=True, capture_output=True)
            if bool(check(clip)) != should_fail:
                print(f"check_levels: self-test: the {name} tone was judged wrongly", file=sys.stderr)
                wrong += 1
    return 1 if wrong else 0


def main():
    if not SOX:
        print("check_levels: sox not found", file=sys.stderr)
        return 1
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    clips = []
    for d in sys.argv[1:]:
        for root, _, files in os.walk(d):
            clips += [os.path.join(root, f) for f in files if f.endswith((".wav", ".ogg", ".mp3"))]
    if not clips:
        print("check_levels: no clips under " + " ".join(sys.argv[1:]), file=sys.stderr)
        return 1
    faults = [f for c in sorted(clips) for f in check(c)]
    for f in faults:
        print("check_levels: " + f, file=sys.stderr)
    print(f"check_levels: {len(clips)} clips, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
