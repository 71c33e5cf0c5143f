#!/usr/bin/env python3
"""Builds the content server's folder from the phrase book.

    make_content.py --book content/phrasebook.json --out build/generated/content_server

Writes OUT/book.json (the phrase book as the game reads it), one MP3 per answer clip under
OUT/sounds/ and OUT/sounds/index.json, which maps each clip name (the answer text) to its file.
Clips are spoken in Russian by espeak-ng, pitched up to Pufkin's cartoon voice by sox and
encoded by lame; all three run as separate programs. A clip whose text and voice did not change
is kept, so only new answers are spoken again.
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

PHRASE_TYPES = {"None", "Or", "And", "Full", "Random", "RandomQ"}
STRING_KEYS = ("Question", "Answers", "PhraseType", "QuestionExample", "ID")
# Pufkin's voice is shared with the build's voice lines (tools/voice/pufkin_voice.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "voice"))
from pufkin_voice import VOICE as SPOKEN, speak_wav  # noqa: E402

# Changing any of these respeaks every clip (they are part of each clip's file name).
VOICE = {**SPOKEN, "lame": ["--quiet", "-m", "m", "-b", "64"]}
SEPARATORS = re.compile(r"\r\n|\r|\n|\|")


def fail(message):
    print("make_content: " + message, file=sys.stderr)
    sys.exit(1)


def load_book(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        book = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        fail(f"{path}: not UTF-8 JSON: {e}")
    if not isinstance(book, list):
        fail(f"{path}: the top level must be an array of entries")
    for i, entry in enumerate(book):
        where = f"{path}: entry {i}"
        if not isinstance(entry, dict):
            fail(f"{where}: not an object")
        for key in STRING_KEYS:
            if key in entry and not isinstance(entry[key], str):
                fail(f"{where}: {key} must be a string")
        if "Price" in entry and (not isinstance(entry["Price"], int) or isinstance(entry["Price"], bool)):
            fail(f"{where}: Price must be an integer")
        if entry.get("PhraseType") not in PHRASE_TYPES:
            fail(f"{where}: PhraseType {entry.get('PhraseType')!r} is none of {sorted(PHRASE_TYPES)}")
    return raw, book


def clip_names(book):
    """Every answer's clip name: the answer up to its first "^" command, in book order."""
    names = []
    seen = set()
    for entry in book:
        for answer in SEPARATORS.split(entry.get("Answers", "")):
            name = answer.split("^", 1)[0]
            if name.strip() and name not in seen:
                seen.add(name)
                names.append(name)
    return names


def clip_file(name):
    key = json.dumps([VOICE, name], ensure_ascii=False).encode("utf-8")
    return hashlib.sha256(key).hexdigest()[:16] + ".mp3"


def speak(name, target, tools):
    with tempfile.TemporaryDirectory(prefix="pufkin-voice-") as tmp:
        spoken = os.path.join(tmp, "spoken.wav")
        encoded = os.path.join(tmp, "clip.mp3")
        speak_wav(name, spoken, tools)
        subprocess.run([tools["lame"], *VOICE["lame"], spoken, encoded], check=True, capture_output=True)
        # Copy next to the target first, then rename: a half-written clip never has its name.
        partial = target + ".part"
        shutil.copyfile(encoded, partial)
        os.replace(partial, target)


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--book", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    args = parser.parse_args()

    tools = {}
    for tool in ("espeak-ng", "sox", "lame"):
        found = shutil.which(tool)
        if not found:
            fail(f"{tool} not found (scripts/setup.sh installs it)")
        tools[tool] = found

    raw, book = load_book(args.book)
    names = clip_names(book)
    sounds = os.path.join(args.out, "sounds")
    os.makedirs(sounds, exist_ok=True)

    index = {name: clip_file(name) for name in names}
    todo = [(n, f) for n, f in index.items() if not os.path.exists(os.path.join(sounds, f))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(speak, n, os.path.join(sounds, f), tools): n for n, f in todo}
        for future in concurrent.futures.as_completed(futures):
            try:
                future.result()
            except subprocess.CalledProcessError as e:
                fail(f"clip {futures[future]!r}: {e.cmd[0]} failed: {e.stderr.decode(errors='replace')}")

    keep = set(index.values()) | {"index.json"}
    for stale in os.listdir(sounds):
        if stale not in keep:
            os.remove(os.path.join(sounds, stale))
    write_atomic(os.path.join(sounds, "index.json"),
                 json.dumps(index, ensure_ascii=False, indent=1, sort_keys=True).encode("utf-8"))
    write_atomic(os.path.join(args.out, "book.json"), raw)
    print(f"content_server: {len(book)} entries, {len(names)} clips ({len(todo)} spoken)")


if __name__ == "__main__":
    main()
