"""Pufkin's voice: one treatment shared by the build's voice lines and the content server's answers.

Chosen by tools/voice/compare_voices.py (see docs/voice.md): espeak-ng's Russian with the f4
variant (a softer, rounder glottal source than the default male voice), a child's sing-song from
SSML prosody on exclamations, questions and trailing dots, then sox: pitch up to a small bear,
a little quicker, the hiss above 6.5 kHz and the rumble below 120 Hz cut, a touch of bass for
warmth and a gentle chorus that smears the synthesiser's buzz. Finally every clip is brought to
the game's loudness target with its peak held under -1 dBFS (tools/sound_levels checks it).
"""
import os
import re
import subprocess
import tempfile

VOICE = {
    "espeak": ["-v", "ru+f4", "-p", "65", "-s", "150", "-a", "160", "-m"],
    "sox": ["pitch", "300", "tempo", "1.12", "highpass", "120", "lowpass", "6500", "treble", "-3", "bass", "+2",
            "chorus", "0.7", "0.8", "45", "0.25", "0.3", "1.8", "-s",
            # A soft compressor: the quiet ends of words come up to the loud vowels' level.
            "compand", "0.01,0.2", "6:-70,-60,-40,-24,-20,-12,0,-8", "0", "-60", "0.02",
            # No silence before or after the words: he answers at once.
            "silence", "1", "0.01", "-50d", "reverse", "silence", "1", "0.01", "-50d", "reverse",
            "rate", "22050"],
    "level": 1,
}

# The loudness every generated clip is balanced to (RMS dBFS over the clip) and the highest peak.
TARGET_RMS_DB = -18.0
MAX_PEAK_DB = -3.0


def ssml(text):
    """Lifts the end of exclamations and questions and slows trailing dots, as a child talks."""
    out = []
    for part in re.findall(r"[^.!?…]+[.!?…]*|[.!?…]+", text):
        esc = part.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        end = part.rstrip()
        if end.endswith("?"):
            out.append(f'<prosody pitch="+25%">{esc}</prosody>')
        elif end.endswith("...") or end.endswith("…"):
            out.append(f'<prosody rate="85%">{esc}</prosody><break time="150ms"/>')
        elif end.endswith("!"):
            out.append(f'<prosody pitch="+15%" rate="105%">{esc}</prosody>')
        else:
            out.append(esc)
    return "<speak>" + "".join(out) + "</speak>"


def _rms_and_peak(sox, path):
    r = subprocess.run([sox, path, "-n", "stats"], capture_output=True, text=True, check=True).stderr
    rms = float(re.search(r"^RMS lev dB\s+(-?[\d.]+)", r, re.M).group(1))
    peak = float(re.search(r"^Pk lev dB\s+(-?[\d.]+)", r, re.M).group(1))
    return rms, peak


def speak_wav(text, target, tools):
    """Speaks TEXT into a 16-bit WAV at TARGET. The text goes in on stdin: never an option."""
    with tempfile.TemporaryDirectory(prefix="pufkin-voice-") as tmp:
        plain = os.path.join(tmp, "plain.wav")
        shaped = os.path.join(tmp, "shaped.wav")
        subprocess.run([tools["espeak-ng"], *VOICE["espeak"], "-w", plain, "--stdin"],
                       input=ssml(text).encode("utf-8"), check=True, capture_output=True)
        subprocess.run([tools["sox"], plain, "-b", "32", "-e", "floating-point", shaped, *VOICE["sox"]],
                       check=True, capture_output=True)
        rms, peak = _rms_and_peak(tools["sox"], shaped)
        # To the loudness target, unless that would push the peak past its limit.
        gain = min(TARGET_RMS_DB - rms, MAX_PEAK_DB - peak)
        subprocess.run([tools["sox"], shaped, "-b", "16", target, "gain", f"{gain:.2f}"],
                       check=True, capture_output=True)
