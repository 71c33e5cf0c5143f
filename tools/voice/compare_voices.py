#!/usr/bin/env python3
"""Renders the same ten of Pufkin's lines in several voice treatments and measures them.

    compare_voices.py --lines content/voice/lines.json --out build/voice_compare

Writes OUT/<treatment>/<id>.wav and prints, per treatment: mean RMS and peak level (sox stats),
the spread of the rough frequency (sox stat's zero-crossing estimate over 60 ms windows, which
follows the brightness of the voice more than its true pitch), the length, speaking rate, and an
intelligibility proxy: Debian packages no Russian recogniser, so each clip goes through
pocketsphinx's English phone recogniser (allphone mode) and its phone string is compared with
the one for plain, untreated espeak-ng Russian of the same line (1 = the treatment kept every
phone the recogniser heard in the plain voice, 0 = nothing alike). Audio stays in build/.
"""
import argparse, json, os, re, shutil, statistics, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pufkin_voice  # noqa: E402

ESPEAK = shutil.which("espeak-ng")
SOX = shutil.which("sox")
SPHINX = shutil.which("pocketsphinx_continuous")
MODEL = "/usr/share/pocketsphinx/model/en-us"


def phones(path):
    if not SPHINX or not os.path.isdir(MODEL):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "16k.wav")
        subprocess.run([SOX, path, "-r", "16000", "-c", "1", "-b", "16", wav, "gain", "-n", "-3"], check=True,
                       capture_output=True)
        out = subprocess.run([SPHINX, "-infile", wav, "-hmm", MODEL + "/en-us", "-allphone", MODEL + "/en-us-phone.lm.bin",
                              "-beam", "1e-20", "-pbeam", "1e-20", "-lw", "2.0"], capture_output=True, text=True).stdout
    return [p for p in out.split() if p != "SIL"]


def similarity(a, b):
    if a is None or b is None:
        return float("nan")
    d = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        prev, d[0] = d[0], i
        for j, y in enumerate(b, 1):
            prev, d[j] = d[j], min(d[j] + 1, d[j - 1] + 1, prev + (x != y))
    return 1 - d[len(b)] / max(len(a), len(b), 1)

# Each treatment: espeak arguments, whether the text goes in as SSML, and the sox chain after it.
TREATMENTS = {
    "A_current": (["-v", "ru", "-p", "75", "-s", "165", "-a", "180"], False,
                  ["pitch", "450", "tempo", "1.08", "rate", "22050"]),
    "B_variant_f": (["-v", "ru+f4", "-p", "70", "-s", "150", "-a", "160"], False,
                    ["pitch", "300", "tempo", "1.05", "rate", "22050"]),
    "C_ssml_prosody": (["-v", "ru+f4", "-p", "65", "-s", "145", "-a", "160", "-m"], True,
                       ["pitch", "300", "tempo", "1.04", "rate", "22050"]),
    "D_soft_eq_chorus": (["-v", "ru+f4", "-p", "65", "-s", "145", "-a", "160", "-m"], True,
                         ["pitch", "300", "tempo", "1.04", "highpass", "120", "lowpass", "6500",
                          "treble", "-3", "bass", "+2", "chorus", "0.7", "0.8", "45", "0.25", "0.3", "1.8", "-s",
                          "reverb", "12", "50", "30", "rate", "22050"]),
    "E_low_pitch_formant": (["-v", "ru+m3", "-p", "80", "-s", "155", "-a", "160"], False,
                            ["pitch", "550", "equalizer", "2800", "1q", "+4", "tempo", "1.0", "rate", "22050"]),
    "F_chosen": (None, True, None),
}


def ssml(text):
    """Lifts the end of questions and exclamations, slows ellipses: a child's sing-song."""
    parts = re.findall(r"[^.!?…]+[.!?…]*", text)
    out = []
    for p in parts:
        esc = p.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        if p.rstrip().endswith("!"):
            out.append(f'<prosody pitch="+15%" rate="105%">{esc}</prosody>')
        elif p.rstrip().endswith("?"):
            out.append(f'<prosody pitch="+25%">{esc}</prosody>')
        elif p.rstrip().endswith("...") or p.rstrip().endswith("…"):
            out.append(f'<prosody rate="85%">{esc}</prosody><break time="200ms"/>')
        else:
            out.append(esc)
    return "<speak>" + "".join(out) + "</speak>"


def render(espeak_args, use_ssml, sox_chain, text, target):
    if espeak_args is None:  # the game's chosen voice, exactly as the build makes it
        pufkin_voice.speak_wav(text, target, {"espeak-ng": ESPEAK, "sox": SOX})
        return
    plain = target + ".raw.wav"
    subprocess.run([ESPEAK, *espeak_args, "-w", plain, "--stdin"],
                   input=(ssml(text) if use_ssml else text).encode("utf-8"), check=True, capture_output=True)
    # -1 dBFS with headroom for inter-sample peaks: gain after the chain.
    subprocess.run([SOX, plain, "-b", "16", target, *sox_chain, "gain", "-n", "-3"], check=True, capture_output=True)
    os.remove(plain)


def stats(path):
    r = subprocess.run([SOX, path, "-n", "stats"], capture_output=True, text=True).stderr
    get = lambda k: float(re.search(rf"^{k}\s+(-?[\d.]+|-inf)", r, re.M).group(1).replace("-inf", "-200"))
    length = float(re.search(r"^Length s\s+([\d.]+)", r, re.M).group(1))
    # Rough pitch track: sox stat's "Rough frequency" over 60 ms windows of voiced audio.
    freqs = []
    t = 0.0
    while t + 0.06 < length:
        s = subprocess.run([SOX, path, "-n", "trim", f"{t}", "0.06", "stat"], capture_output=True, text=True).stderr
        rms = float(re.search(r"RMS\s+amplitude:\s+([\d.]+)", s).group(1))
        f = float(re.search(r"Rough\s+frequency:\s+(\d+)", s).group(1))
        if rms > 0.03 and 80 < f < 1500:
            freqs.append(f)
        t += 0.06
    return {"rms_db": get("RMS lev dB"), "peak_db": get("Pk lev dB"), "len": length,
            "f_med": statistics.median(freqs) if freqs else 0,
            "f_p10": sorted(freqs)[len(freqs) // 10] if freqs else 0,
            "f_p90": sorted(freqs)[len(freqs) * 9 // 10] if freqs else 0}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    lines = json.load(open(a.lines, encoding="utf-8"))["lines"]
    pick = [l for l in lines if l["id"] in {"greeting_1", "greeting_2", "bedtime_1", "remark_1", "remark_6",
                                            "refusal_3", "eye_2", "touch_1", "nose_1", "swear_5"}]
    refs = {}
    ref_dir = os.path.join(a.out, "plain")
    os.makedirs(ref_dir, exist_ok=True)
    for l in pick:
        p = os.path.join(ref_dir, l["id"] + ".wav")
        subprocess.run([ESPEAK, "-v", "ru", "-w", p, "--stdin"], input=l["text"].encode("utf-8"), check=True)
        refs[l["id"]] = phones(p)
    for name, (ea, use_ssml, chain) in TREATMENTS.items():
        d = os.path.join(a.out, name)
        os.makedirs(d, exist_ok=True)
        rows = []
        for l in pick:
            p = os.path.join(d, l["id"] + ".wav")
            render(ea, use_ssml, chain, l["text"], p)
            rows.append(stats(p))
            rows[-1]["sim"] = similarity(refs[l["id"]], phones(p))
        m = lambda k: statistics.mean(r[k] for r in rows)
        words = sum(len(re.findall(r"\w+", l["text"])) for l in pick)
        print(f"{name:22s} words/s {words / sum(r['len'] for r in rows):4.2f}  rms {m('rms_db'):6.1f} dB  peak {max(r['peak_db'] for r in rows):5.1f} dB  "
              f"phones kept {m('sim'):4.2f}  len {m('len'):4.2f}s  f0 median {m('f_med'):5.0f} Hz  p10..p90 {m('f_p10'):4.0f}..{m('f_p90'):4.0f} Hz")


if __name__ == "__main__":
    main()
