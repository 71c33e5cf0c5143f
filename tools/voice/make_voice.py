#!/usr/bin/env python3
"""Speaks Pufkin's lines into WAV files.

    make_voice.py --lines content/voice/lines.json --out build/generated/voice

Writes OUT/<id>.wav for every line and OUT/index.json (id -> text and voice key). espeak-ng speaks
Russian and sox shapes it into his voice (tools/voice/pufkin_voice.py); both run as separate
programs with the text on stdin, so a line can never be taken for an option. A line whose text
and voice did not change is not spoken again.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The same voice as the answers on the content server, so Pufkin sounds like himself everywhere.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pufkin_voice import VOICE, speak_wav  # noqa: E402

ID = re.compile(r"^[A-Za-z0-9_]{1,64}$")


def fail(message):
    print("make_voice: " + message, file=sys.stderr)
    sys.exit(1)


def load(path):
    try:
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        fail(f"{path}: {e}")
    lines = doc.get("lines") if isinstance(doc, dict) else None
    if not isinstance(lines, list):
        fail(f"{path}: expected an object with a \"lines\" array")
    seen = {}
    for i, line in enumerate(lines):
        where = f"{path}: line {i}"
        if not isinstance(line, dict) or not all(isinstance(line.get(k), str) for k in ("id", "category", "text")):
            fail(f"{where}: needs string id, category and text")
        if not ID.match(line["id"]):
            fail(f"{where}: id {line['id']!r} must be letters, digits and _")
        if line["id"] in seen:
            fail(f"{where}: id {line['id']!r} repeats line {seen[line['id']]}")
        if not line["text"].strip():
            fail(f"{where}: empty text")
        seen[line["id"]] = i
    return lines


def key(text):
    return hashlib.sha256(json.dumps([VOICE, text], ensure_ascii=False).encode("utf-8")).hexdigest()[:16]


def speak(text, target, tools):
    partial = target + ".part.wav"
    speak_wav(text, partial, tools)
    os.replace(partial, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()

    tools = {}
    for tool in ("espeak-ng", "sox"):
        found = shutil.which(tool)
        if not found:
            fail(f"{tool} not found (scripts/setup.sh installs it)")
        tools[tool] = found

    lines = load(args.lines)
    os.makedirs(args.out, exist_ok=True)
    index_path = os.path.join(args.out, "index.json")
    try:
        with open(index_path, encoding="utf-8") as f:
            old = json.load(f)
    except (OSError, ValueError):
        old = {}

    index = {l["id"]: {"text": l["text"], "category": l["category"], "key": key(l["text"])} for l in lines}
    todo = [i for i, e in index.items()
            if not (isinstance(old.get(i), dict) and old[i].get("key") == e["key"]
                    and os.path.exists(os.path.join(args.out, i + ".wav")))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(speak, index[i]["text"], os.path.join(args.out, i + ".wav"), tools): i for i in todo}
        for future in concurrent.futures.as_completed(futures):
            try:
                future.result()
            except subprocess.CalledProcessError as e:
                fail(f"line {futures[future]}: {e.cmd[0]} failed: {e.stderr.decode(errors='replace')}")

    keep = {i + ".wav" for i in index} | {"index.json"}
    for stale in os.listdir(args.out):
        if stale not in keep and stale.endswith(".wav"):
            os.remove(os.path.join(args.out, stale))
    tmp = index_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(index, f, ensure_ascii=False, indent=1, sort_keys=True)
    os.replace(tmp, index_path)
    print(f"voice: {len(index)} lines ({len(todo)} spoken)")


if __name__ == "__main__":
    main()
