/*
 * Turns note patterns from JSON into finished stereo sound and writes it to disk. Songs and
 * effects take the same path: the JSON becomes a list of notes timed in seconds, each note is
 * added into one shared buffer, then come the room echo and the final levelling. A song also folds
 * whatever rings past its end back onto its start before the echo, while an effect is cut at its
 * stated length and faded out. One noise generator runs through all notes in list order, so the
 * same input and seed repeat the same samples, and reordering notes changes the noisy ones.
 */
#include "synth.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace synth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Equal temperament around note 69 = 440 Hz; note 60 gives about 261.6 Hz. Fractions are fine and
// give pitches between the keys.
double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A 32-bit xorshift generator. A state of zero would stay zero for good, so a zero seed is
// replaced by a fixed one.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed ? seed : 0x1234567u) {}
  float Next() {  // -1..1
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

// RBJ biquad, enough for drum colouring.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  // The first letter alone picks the filter: l for low-pass, h for high-pass, anything else for
  // band-pass. hz should stay below half of kRate and q above zero.
  static Biquad Make(const char* type, double hz, double q) {
    Biquad f;
    double w = kTwoPi * hz / kRate, c = std::cos(w), s = std::sin(w), alpha = s / (2 * q);
    double a0;
    if (type[0] == 'l') {
      f.b0 = (1 - c) / 2; f.b1 = 1 - c; f.b2 = (1 - c) / 2;
    } else if (type[0] == 'h') {
      f.b0 = (1 + c) / 2; f.b1 = -(1 + c); f.b2 = (1 + c) / 2;
    } else {
      f.b0 = alpha; f.b1 = 0; f.b2 = -alpha;
    }
    // Dividing everything by a0 here lets Run leave it out for each sample.
    a0 = 1 + alpha;
    f.a1 = -2 * c / a0; f.a2 = (1 - alpha) / a0;
    f.b0 /= a0; f.b1 /= a0; f.b2 /= a0;
    return f;
  }
  // z1 and z2 carry the filter's memory from sample to sample, so one filter serves one signal. z1
  // must be updated first because it needs the old z2.
  float Run(float x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
  }
};

// Attack / decay / sustain / release; `held` seconds until the note is let go.
float Adsr(double t, double held, double a, double d, double s, double r) {
  auto level = [&](double x) {
    if (x < a) return x / a;
    if (x < a + d) return 1.0 - (1.0 - s) * (x - a) / d;
    return s;
  };
  if (t < held) return static_cast<float>(level(t));
  double rel = t - held;
  if (rel >= r) return 0.f;
  return static_cast<float>(level(held) * (1.0 - rel / r));
}

struct Note {
  std::string instrument;
  double start = 0;   // seconds
  double length = 0;  // seconds held
  double midi = 60;
  float velocity = 1;
  float pan = 0;      // -1 left .. 1 right
};

// Equal-power panning: the centre gives 0.707 on both sides, hard left 1 and 0, so loudness holds
// as a note moves. pan must lie in -1..1 or a root gets a negative argument. Frames past the end
// are dropped, which is what trims notes at the end of an effect.
void Mix(Buffer& out, size_t at, float v, float pan) {
  if (at >= out.frames()) return;
  float gl = std::sqrt(0.5f * (1 - pan)), gr = std::sqrt(0.5f * (1 + pan));
  out.l[at] += v * gl;
  out.r[at] += v * gr;
}

// Additive oscillator: harmonics with amplitudes 1/k^rolloff, only up to `maxHz` (no aliasing).
struct Additive {
  std::vector<double> amps;
  // With hz = 440 and maxHz = 1500 this keeps harmonics 1 to 3, since the fourth would be 1760.
  // Skipped even harmonics stay as zeros so that index k still means harmonic k + 1 in At. A pitch
  // at or above maxHz leaves the list empty and the voice silent.
  Additive(double hz, double rolloff, double maxHz, bool oddOnly) {
    for (int k = 1; k * hz < maxHz && k < 64; ++k)
      amps.push_back((oddOnly && k % 2 == 0) ? 0.0 : 1.0 / std::pow(k, rolloff));
    double sum = 0;
    for (double a : amps) sum += a;
    // The amplitudes then add up to 1 / 0.6, so At can never exceed about 1.67; the gains in
    // RenderNote bring that down.
    for (double& a : amps) a /= std::max(sum, 1.0) * 0.6;
  }
  double At(double phase) const {
    double v = 0;
    for (size_t k = 0; k < amps.size(); ++k)
      if (amps[k] != 0) v += amps[k] * std::sin(phase * static_cast<double>(k + 1));
    return v;
  }
};

// Renders one note into `out`; time 0 of the buffer is time 0 of the note list. Notes that run
// past the end land in the buffer's tail (the caller folds it for loops).
void RenderNote(Buffer& out, const Note& n, Noise& noise) {
  const double hz = MidiToHz(n.midi);
  const std::string& in = n.instrument;
  const size_t start = static_cast<size_t>(n.start * kRate);
  double tail = 0.15;  // longer than every release below, so no note is cut off mid-fade
  if (in == "bell" || in == "musicbox") tail = 1.2;
  else if (in == "marimba" || in == "pluck") tail = 0.6;
  else if (in == "pad") tail = 0.5;
  else if (in == "kick" || in == "snare") tail = 0.35;
  const size_t frames = static_cast<size_t>((n.length + tail) * kRate);
  const float vel = n.velocity;

  if (in == "kick") {
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      double f = 45 + 95 * std::exp(-t / 0.035);
      // The pitch drops from 140 Hz towards 45 Hz, so the phase is summed step by step;
      // multiplying the current frequency by t would bend the pitch wrongly. The note's own pitch
      // is not used.
      phase += kTwoPi * f / kRate;
      double v = std::sin(phase) * std::exp(-t / 0.2) + 0.3 * noise.Next() * std::exp(-t / 0.003);
      Mix(out, start + i, static_cast<float>(v * 0.9 * vel), n.pan);
    }
    return;
  }
  if (in == "snare" || in == "hat" || in == "shaker") {
    // Three kinds of filtered noise that differ in band, attack and decay; the note's pitch is
    // ignored here too.
    Biquad f = in == "snare" ? Biquad::Make("b", 1800, 0.7)
             : in == "hat"   ? Biquad::Make("h", 7000, 0.7)
                             : Biquad::Make("b", 5500, 1.2);
    double tau = in == "snare" ? 0.11 : in == "hat" ? 0.03 : 0.045;
    // The shaker swells in over 12 ms, while the other two take half a millisecond, just enough to
    // start from zero without a jump.
    double attack = in == "shaker" ? 0.012 : 0.0005;
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      double env = std::min(1.0, t / attack) * std::exp(-t / tau);
      double v = f.Run(noise.Next()) * env * (in == "snare" ? 1.6 : 1.1);
      if (in == "snare") v += 0.45 * std::sin(kTwoPi * 185 * t) * std::exp(-t / 0.05);
      Mix(out, start + i, static_cast<float>(v * vel), n.pan);
    }
    return;
  }
  if (in == "click") {
    // A soft wooden tick: two short sine partials and a breath of noise.
    Biquad f = Biquad::Make("b", 3000, 1.0);
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      double v = 0.8 * std::sin(kTwoPi * hz * t) * std::exp(-t / 0.012) +
                 0.4 * std::sin(kTwoPi * hz * 2.76 * t) * std::exp(-t / 0.005) +
                 0.5 * f.Run(noise.Next()) * std::exp(-t / 0.002);
      // A ramp from zero over 0.8 ms, because the noise would otherwise start abruptly.
      v *= std::min(1.0, t / 0.0008);
      Mix(out, start + i, static_cast<float>(v * vel), n.pan);
    }
    return;
  }
  if (in == "pluck") {
    // Karplus-Strong string.
    size_t period = std::max<size_t>(2, static_cast<size_t>(kRate / hz));
    std::vector<float> line(period);
    for (auto& s : line) s = noise.Next();
    float last = 0;
    for (size_t i = 0; i < frames; ++i) {
      size_t k = i % period;
      float v = line[k];
      // Averaging neighbours dulls the string on each trip round the line, and 0.996 takes a
      // little energy away. last keeps the value from before the overwrite. Short lines go round
      // more often, so high notes die sooner.
      line[k] = 0.996f * 0.5f * (v + last);
      last = v;
      double t = static_cast<double>(i) / kRate;
      // While held, the string fades by itself; letting go adds an 80 ms damping.
      double env = t < n.length ? 1.0 : std::exp(-(t - n.length) / 0.08);
      Mix(out, start + i, static_cast<float>(v * 0.7 * env * vel), n.pan);
    }
    return;
  }
  if (in == "bell" || in == "musicbox" || in == "brass") {
    // Two-operator FM: bells with a bright, quickly fading modulator; brass with the index
    // following the loudness, so louder is brighter.
    double ratio = in == "bell" ? 3.5 : in == "musicbox" ? 5.0 : 1.0;
    double tau = in == "bell" ? 0.55 : 0.9;
    double pc = 0, pm = 0;
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      double env, index;
      if (in == "brass") {
        env = Adsr(t, n.length, 0.03, 0.12, 0.75, 0.12);
        // The index goes from 0.6 in silence to 3.2 at full level and settles at 2.55 on the 0.75
        // sustain.
        index = 0.6 + 2.6 * env;
      } else {
        // A bell rings on for 0.6 s after its held length, then is damped. The 1.2 s tail leaves
        // another 0.6 s for that, by which point the damping factor is down to about 0.0025.
        env = std::min(1.0, t / 0.002) * std::exp(-t / tau) * (t < n.length + 0.6 ? 1.0 : std::exp(-(t - n.length - 0.6) / 0.1));
        index = 1.8 * std::exp(-t / 0.08) + 0.4;
      }
      pm += kTwoPi * hz * ratio / kRate;
      pc += kTwoPi * hz / kRate;
      double v = std::sin(pc + index * std::sin(pm));
      if (in == "brass") v = 0.7 * v + 0.3 * std::sin(2 * pc + index * 0.5 * std::sin(pm));
      Mix(out, start + i, static_cast<float>(v * env * 0.6 * vel), n.pan);
    }
    return;
  }
  if (in == "marimba") {
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      // A 2 ms ramp softens the strike. The upper partials die much faster than the fundamental,
      // leaving a short knock followed by a plain tone.
      double a = std::min(1.0, t / 0.002);
      double v = std::sin(kTwoPi * hz * t) * std::exp(-t / 0.35) + 0.3 * std::sin(kTwoPi * hz * 4 * t) * std::exp(-t / 0.05) +
                 0.08 * std::sin(kTwoPi * hz * 9.9 * t) * std::exp(-t / 0.015);
      Mix(out, start + i, static_cast<float>(v * a * 0.7 * vel), n.pan);
    }
    return;
  }
  // Sustained voices: additive spectra with an envelope and a little vibrato.
  double rolloff = 1.0, maxHz = 8000, a = 0.005, d = 0.08, s = 0.7, r = 0.08, gain = 0.5, vib = 0.004;
  bool odd = false;
  int detunes = 1;
  if (in == "chip") { rolloff = 1.1; odd = true; s = 0.6; gain = 0.5; }
  else if (in == "flute") { rolloff = 2.6; a = 0.05; d = 0.1; s = 0.85; r = 0.12; gain = 0.55; vib = 0.006; }
  else if (in == "saw") { rolloff = 1.5; maxHz = 5000; s = 0.65; gain = 0.38; }
  else if (in == "bass") { rolloff = 2.2; maxHz = 1500; a = 0.004; d = 0.15; s = 0.6; r = 0.05; gain = 0.75; vib = 0; }
  else if (in == "pad") { rolloff = 1.6; maxHz = 2200; a = 0.35; d = 0.3; s = 0.8; r = 0.5; gain = 0.16; vib = 0; detunes = 3; }
  // Built once from the undetuned pitch and shared by the detuned copies, which differ in phase
  // speed alone.
  Additive osc(hz, rolloff, maxHz, odd);
  for (int dv = 0; dv < detunes; ++dv) {
    // Three copies sit at -8, 0 and +8 cents, spread half a step left and right. Their different
    // start phases keep them from beginning in step, and dividing by detunes below keeps the sum
    // from growing with the count.
    double cents = detunes == 1 ? 0 : (dv - 1) * 8.0;
    double f = hz * std::pow(2.0, cents / 1200.0);
    double phase = dv * 1.7;
    float pan = detunes == 1 ? n.pan : std::clamp(n.pan + (dv - 1) * 0.5f, -1.f, 1.f);
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / kRate;
      // Vibrato waits 150 ms, so short notes stay straight. It scales the frequency and not the
      // phase, so it starts without a jump in the wave.
      double vibrato = t > 0.15 ? 1.0 + vib * std::sin(kTwoPi * 5.5 * t) : 1.0;
      phase += kTwoPi * f * vibrato / kRate;
      double env = Adsr(t, n.length, a, d, s, r);
      double v = osc.At(phase) * env;
      if (in == "flute") v += 0.04 * noise.Next() * env;
      Mix(out, start + i, static_cast<float>(v * gain * vel / detunes), pan);
    }
  }
}

// A small Schroeder/Freeverb-style room.
struct Reverb {
  struct Comb {
    std::vector<float> buf;
    size_t i = 0;
    float store = 0;
    // Returns the sample stored one line length ago and writes back the new input plus a darkened
    // copy of that old sample. feedback below 1 makes the echoes die away; higher damp removes
    // treble faster. The read must come before the write.
    float Run(float x, float feedback, float damp) {
      float y = buf[i];
      store = y * (1 - damp) + store * damp;
      buf[i] = x + store * feedback;
      if (++i == buf.size()) i = 0;
      return y;
    }
  };
  struct Allpass {
    std::vector<float> buf;
    size_t i = 0;
    float Run(float x) {
      float b = buf[i];
      float y = -x + b;
      buf[i] = x + b * 0.5f;
      if (++i == buf.size()) i = 0;
      return y;
    }
  };
  Comb combs[2][4];
  Allpass alls[2][2];
  Reverb() {
    // Delay lengths in samples, about 25 to 31 ms for the combs and 10 to 13 ms for the allpasses.
    // They differ so that the echoes do not pile up at one spacing, and the right side is 23
    // samples longer to give width.
    const int c[4] = {1116, 1188, 1277, 1356}, a[2] = {556, 441};
    for (int ch = 0; ch < 2; ++ch) {
      for (int k = 0; k < 4; ++k) combs[ch][k].buf.assign(static_cast<size_t>(c[k] + ch * 23), 0.f);
      for (int k = 0; k < 2; ++k) alls[ch][k].buf.assign(static_cast<size_t>(a[k] + ch * 23), 0.f);
    }
  }
  void Run(float inL, float inR, float& outL, float& outR) {
    float in = (inL + inR) * 0.5f * 0.3f;
    float o[2] = {0, 0};
    for (int ch = 0; ch < 2; ++ch) {
      for (auto& cm : combs[ch]) o[ch] += cm.Run(in, 0.8f, 0.3f);
      for (auto& ap : alls[ch]) o[ch] = ap.Run(o[ch]);
    }
    outL = o[0];
    outR = o[1];
  }
};

// Adds echo on top of the full dry sound and leaves the buffer alone when wet is zero or less. The
// length never grows, so for an effect the echo past the end is lost. Output goes to a second
// buffer so that a loop's second pass still reads the dry sound.
void ApplyReverb(Buffer& b, float wet, bool loop) {
  if (wet <= 0) return;
  Reverb rv;
  Buffer out(b.frames());
  // A loop runs through the room twice so its start already carries the end's echo.
  int passes = loop ? 2 : 1;
  for (int p = 0; p < passes; ++p) {
    for (size_t i = 0; i < b.frames(); ++i) {
      float l, r;
      rv.Run(b.l[i], b.r[i], l, r);
      if (p == passes - 1) {
        out.l[i] = b.l[i] + wet * l;
        out.r[i] = b.r[i] + wet * r;
      }
    }
  }
  b = std::move(out);
}

// Every generated clip (voice, effects, music) is balanced to one loudness and keeps its peak under
// -4 dBFS: the Vorbis and MP3 encoders overshoot by up to two and a half dB, and the decoded file must
// stay under -1 dBFS true peak (tools/sound_levels checks it).
constexpr float kLoudnessRms = 0.126f;  // -18 dBFS, the voice lines' level
constexpr float kHighestPeak = 0.63f;  // -4 dBFS: a low buzz overshoots by 2.5 dB in Vorbis
// A dense, even sound (a coin's ring) at the loudness target would peak low and sound thin next
// to the music: its peak is lifted to -5 dBFS, a little over the target but inside the check's band.
constexpr float kLowestPeak = 0.56f;

// The check's upper loudness bound is -12 dBFS; a dense, buzzy effect is kept a dB under it.
constexpr float kLoudestRms = 0.22f;

// Shapes and levels the finished sound, so nothing that changes level may follow it.
void Master(Buffer& b, float targetPeak) {
  // A request above 0.63 has no effect: the 0.89 that songs pass becomes 0.63. Smaller values do
  // lower the result.
  targetPeak = std::min(targetPeak, kHighestPeak);
  // The tiny start value keeps silence from dividing by zero; silent input stays silent.
  float peak = 1e-9f;
  for (size_t i = 0; i < b.frames(); ++i) peak = std::max({peak, std::fabs(b.l[i]), std::fabs(b.r[i])});
  // Normalise, then a gentle soft clip to round the loudest hits, then set the final level.
  const float drive = 1.3f, norm = std::tanh(drive);
  float after = 1e-9f;
  double sum = 0;
  for (size_t i = 0; i < b.frames(); ++i) {
    // The loudest sample lands on 1 and quieter ones are lifted: half the peak becomes about 0.66.
    b.l[i] = std::tanh(drive * b.l[i] / peak) / norm;
    b.r[i] = std::tanh(drive * b.r[i] / peak) / norm;
    after = std::max({after, std::fabs(b.l[i]), std::fabs(b.r[i])});
    sum += static_cast<double>(b.l[i]) * b.l[i] + static_cast<double>(b.r[i]) * b.r[i];
  }
  const float rms = b.frames() ? static_cast<float>(std::sqrt(sum / (2.0 * static_cast<double>(b.frames())))) : 1.f;
  // Aims for the target loudness, lifts to the lowest peak if that is louder, and lets targetPeak
  // win over both. With after = 1 and rms = 0.1, loudness asks for 1.26 and the peak limit gives
  // 0.63. With rms = 0.3 it asks for 0.42 and the floor raises it to 0.56.
  float gain = std::min(targetPeak / after, std::max(kLoudnessRms / std::max(rms, 1e-9f), kLowestPeak / after));
  // The loudness ceiling comes last and may undercut the floor: rms = 0.5 turns 0.56 into 0.44.
  gain = std::min(gain, kLoudestRms / std::max(rms, 1e-9f));
  for (size_t i = 0; i < b.frames(); ++i) {
    b.l[i] *= gain;
    b.r[i] *= gain;
  }
}

// --- songs

const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

struct Key {
  int root = 60;
  const int* scale = kMajor;
  // Degree 1..7 (any integer: 8 is the next octave's 1) to a MIDI note.
  int Note(int degree, int accidental = 0) const {
    int d = degree - 1;
    int octave = d >= 0 ? d / 7 : -((-d + 6) / 7);
    int idx = d - octave * 7;
    return root + octave * 12 + scale[idx] + accidental;
  }
};

// A melody token: [#|b]digit[+...|-...]; "-" holds, "." rests.
bool ParseDegree(const std::string& tok, const Key& key, int& midi) {
  size_t p = 0;
  int acc = 0;
  if (p < tok.size() && (tok[p] == '#' || tok[p] == 'b')) acc = tok[p++] == '#' ? 1 : -1;
  if (p >= tok.size() || tok[p] < '1' || tok[p] > '7') return false;
  int degree = tok[p++] - '0';
  int oct = 0;
  for (; p < tok.size(); ++p) oct += tok[p] == '+' ? 1 : tok[p] == '-' ? -1 : 0;
  midi = key.Note(degree, acc) + 12 * oct;
  return true;
}

// Accepts one string or an array of strings, joined with spaces so that tokens of neighbouring
// lines do not merge. Bar lines merely separate tokens and are not checked against the bar length.
// Any other JSON type gives an empty list.
std::vector<std::string> Tokens(const nlohmann::json& j) {
  std::string all;
  if (j.is_array()) for (const auto& s : j) all += s.get<std::string>() + " ";
  else if (j.is_string()) all = j.get<std::string>();
  std::vector<std::string> out;
  std::string cur;
  for (char c : all) {
    if (c == ' ' || c == '|' || c == '\n' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Case does not matter: "vi" and "VI" are both 6, since the key's scale decides whether a chord is
// major or minor. Suffixes such as "V7" throw.
int RomanDegree(std::string r) {
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* names[7] = {"I", "II", "III", "IV", "V", "VI", "VII"};
  for (int i = 0; i < 7; ++i)
    if (r == names[i]) return i + 1;
  throw std::runtime_error("unknown chord " + r);
}

// A token line (melody or bass) of steps into held notes.
void StepsToNotes(const std::vector<std::string>& toks, double stepSec, const std::string& instrument, float velocity,
                  float pan, const std::function<bool(const std::string&, size_t, int&)>& pitchOf, std::vector<Note>& out) {
  // Points at the last element of out, which the next push_back may move. That is harmless because
  // it is cleared before each push and set again right after it.
  Note* open = nullptr;
  for (size_t i = 0; i < toks.size(); ++i) {
    const std::string& t = toks[i];
    if (t == "-") {
      // With steps of 0.25 s, "1 - -" lasts 0.2375 + 0.5 = 0.7375 s. A hold after a rest, or at
      // the very start, does nothing.
      if (open) open->length += stepSec;
      continue;
    }
    open = nullptr;
    if (t == ".") continue;
    int midi;
    if (!pitchOf(t, i, midi)) throw std::runtime_error("bad note token '" + t + "'");
    out.push_back({instrument, static_cast<double>(i) * stepSec, stepSec * 0.95, static_cast<double>(midi), velocity, pan});
    open = &out.back();
  }
}

}  // namespace

// The order matters: all notes are collected, swing shifts them, then they are rendered, folded,
// echoed and levelled. The melody sets the length, and chords, bass and drums repeat to fill it.
// chords and melody are required; a missing one throws.
Buffer RenderSong(const nlohmann::json& song, uint32_t seed) {
  Noise noise(seed);
  Key key;
  key.root = song.value("root", 60);
  key.scale = song.value("scale", "major") == "minor" ? kMinor : kMajor;
  const double bpm = song.value("bpm", 110.0);
  const int stepsPerBar = song.value("stepsPerBar", 8);      // eighth notes
  // An eighth is half a beat, so 120 bpm gives 0.25 s.
  const double stepSec = 30.0 / bpm;                            // one eighth
  const double swing = song.value("swing", 0.0);                // delays every second eighth
  const auto chords = song.at("chords").get<std::vector<std::string>>();
  const auto melody = Tokens(song.at("melody"));
  // Rounded up to whole bars: 17 tokens at 8 steps per bar make 3 bars, and the missing steps stay
  // silent in the lead.
  const int bars = static_cast<int>((melody.size() + static_cast<size_t>(stepsPerBar) - 1) / static_cast<size_t>(stepsPerBar));
  const double loopSec = bars * stepsPerBar * stepSec;
  std::vector<Note> notes;

  // One chord per bar, starting over when the list ends, so the list must not be empty.
  auto chordAt = [&](size_t step) { return RomanDegree(chords[(step / static_cast<size_t>(stepsPerBar)) % chords.size()]); };

  // Lead.
  const auto lead = song.value("lead", nlohmann::json::object());
  StepsToNotes(melody, stepSec, lead.value("instrument", "bell"), lead.value("velocity", 0.9f), lead.value("pan", 0.1f),
               [&](const std::string& t, size_t, int& m) {
                 if (!ParseDegree(t, key, m)) return false;
                 m += 12 * lead.value("octave", 0);
                 return true;
               },
               notes);
  // Bass: R root, 3 third, 5 fifth, 8 octave of the bar's chord.
  if (song.contains("bass")) {
    const auto& bass = song["bass"];
    auto pattern = Tokens(bass.at("pattern"));
    // The pattern restarts at every bar line, so one that does not fill the bar evenly is cut
    // there.
    std::vector<std::string> line;
    for (int b = 0; b < bars; ++b)
      for (int s = 0; s < stepsPerBar; ++s) line.push_back(pattern[static_cast<size_t>(s) % pattern.size()]);
    StepsToNotes(line, stepSec, bass.value("instrument", "bass"), bass.value("velocity", 0.9f), 0.f,
                 [&](const std::string& t, size_t step, int& m) {
                   int root = chordAt(step);
                   // Offsets in scale steps, not semitones, so the third and fifth follow the key.
                   // -100 marks an unknown token, which makes StepsToNotes throw.
                   int off = t == "R" ? 0 : t == "3" ? 2 : t == "5" ? 4 : t == "8" ? 7 : -100;
                   if (off < -50) return false;
                   m = key.Note(root + off) - 36;
                   if (m < 33) m += 12;
                   return true;
                 },
                 notes);
  }
  // Chords: a pad held over the bar, off-beat stabs, or a sixteenth arpeggio.
  if (song.contains("comp")) {
    const auto& comp = song["comp"];
    const std::string style = comp.value("style", "pad");
    const std::string inst = comp.value("instrument", style == "pad" ? "pad" : "pluck");
    const float vel = comp.value("velocity", 0.6f);
    for (int b = 0; b < bars; ++b) {
      int root = chordAt(static_cast<size_t>(b * stepsPerBar));
      // Root, third, fifth and octave taken from the scale, one octave down. With root 60 in
      // major, vi gives 57, 60, 64 and 69. Pads and stabs use the first three; the arpeggio uses
      // all four.
      int tones[4] = {key.Note(root) - 12, key.Note(root + 2) - 12, key.Note(root + 4) - 12, key.Note(root + 7) - 12};
      double barStart = b * stepsPerBar * stepSec;
      if (style == "pad") {
        for (int k = 0; k < 3; ++k)
          notes.push_back({inst, barStart, stepsPerBar * stepSec * 0.98, static_cast<double>(tones[k]), vel, 0.f});
      } else if (style == "stab") {
        auto pattern = Tokens(comp.at("pattern"));
        for (int s = 0; s < stepsPerBar; ++s)
          if (pattern[static_cast<size_t>(s) % pattern.size()] == "x")
            for (int k = 0; k < 3; ++k)
              notes.push_back({inst, barStart + s * stepSec, stepSec * 0.4, static_cast<double>(tones[k]), vel,
                               k == 0 ? -0.3f : k == 1 ? 0.f : 0.3f});
      } else if (style == "arp") {
        // Up and down through the chord in eight sixteenths. Every second note is softer and leans
        // to the right, the others to the left.
        const int order[8] = {0, 1, 2, 3, 2, 1, 0, 1};
        for (int s = 0; s < stepsPerBar * 2; ++s)
          notes.push_back({inst, barStart + s * stepSec / 2, stepSec * 0.45, static_cast<double>(tones[order[s % 8]]),
                           vel * (s % 2 ? 0.75f : 1.f), (s % 2 ? 0.35f : -0.35f)});
      }
    }
  }
  // Drums on a sixteenth grid.
  if (song.contains("drums")) {
    const auto& d = song["drums"];
    // Each name serves as the JSON key, the instrument for RenderNote and the start of its
    // velocity key, as in "hatVelocity".
    for (const char* part : {"kick", "snare", "hat", "shaker"}) {
      if (!d.contains(part)) continue;
      auto pattern = d[part].get<std::string>();
      float vel = d.value(std::string(part) + "Velocity", part == std::string("hat") ? 0.35f : part == std::string("shaker") ? 0.3f : 0.9f);
      // Two characters per eighth. Unlike the bass, the pattern runs on across bar lines, so it
      // may be longer than one bar. x is a full hit, o a soft one at 0.55, and anything else a
      // rest.
      for (int s = 0; s < bars * stepsPerBar * 2; ++s) {
        char c = pattern[static_cast<size_t>(s) % pattern.size()];
        if (c != 'x' && c != 'o') continue;
        notes.push_back({part, s * stepSec / 2, 0.05, 60, c == 'o' ? vel * 0.55f : vel, part == std::string("hat") ? 0.25f : 0.f});
      }
    }
  }
  // Swing: every off-beat eighth a little late.
  if (swing > 0)
    for (auto& n : notes) {
      double pos = n.start / stepSec;
      // Moves notes that start on an odd eighth; sixteenths in between fall on half positions and
      // stay put. At 120 bpm with swing 0.2, a note at 0.25 s moves to 0.30 s. The tolerance
      // absorbs rounding in the division.
      if (std::fabs(pos - std::round(pos)) < 1e-6 && static_cast<long>(std::round(pos)) % 2 == 1) n.start += swing * stepSec;
    }

  const size_t loopFrames = static_cast<size_t>(std::llround(loopSec * kRate));
  // Three extra seconds hold what rings past the loop point; the longest tail in RenderNote is 1.2
  // s.
  Buffer b(loopFrames + static_cast<size_t>(3 * kRate));
  for (const auto& n : notes) RenderNote(b, n, noise);
  // Fold the tail over the start: the loop point is seamless.
  for (size_t i = loopFrames; i < b.frames(); ++i) {
    b.l[(i - loopFrames) % loopFrames] += b.l[i];
    b.r[(i - loopFrames) % loopFrames] += b.r[i];
  }
  b.l.resize(loopFrames);
  b.r.resize(loopFrames);
  // Follows the fold so that the wrapped tails get their echo as well.
  ApplyReverb(b, song.value("reverb", 0.2f), true);
  Master(b, 0.89f);
  return b;
}

// The stated length is exact: whatever a note or its tail plays beyond it is dropped. Missing note
// fields get defaults, but the "notes" list itself is required.
Buffer RenderEffect(const nlohmann::json& effect, uint32_t seed) {
  Noise noise(seed);
  const double length = effect.value("length", 1.0);
  std::vector<Note> notes;
  for (const auto& e : effect.at("notes")) {
    Note n;
    n.instrument = e.value("instrument", "bell");
    n.start = e.value("at", 0.0);
    n.length = e.value("length", 0.1);
    n.midi = e.value("note", 72.0);
    n.velocity = e.value("velocity", 1.0f);
    n.pan = e.value("pan", 0.0f);
    notes.push_back(n);
  }
  Buffer b(static_cast<size_t>(length * kRate));
  for (const auto& n : notes) RenderNote(b, n, noise);
  ApplyReverb(b, effect.value("reverb", 0.0f), false);
  // A short fade so the effect never ends on a click.
  const size_t fade = std::min<size_t>(b.frames(), kRate / 50);
  for (size_t i = 0; i < fade; ++i) {
    float g = static_cast<float>(i) / static_cast<float>(fade);
    b.l[b.frames() - 1 - i] *= g;
    b.r[b.frames() - 1 - i] *= g;
  }
  Master(b, effect.value("peak", 0.89f));
  return b;
}

// Loudness is taken over both channels together, so a sound on one side alone reads 3 dB lower
// than the same sound on both. An RMS of 0.126 reads as about -18 dB; empty or silent input gives
// -200 instead of the logarithm of zero.
Levels Measure(const Buffer& b) {
  Levels lv;
  double sum = 0;
  for (size_t i = 0; i < b.frames(); ++i) {
    lv.peak = std::max({lv.peak, std::fabs(b.l[i]), std::fabs(b.r[i])});
    sum += static_cast<double>(b.l[i]) * b.l[i] + static_cast<double>(b.r[i]) * b.r[i];
  }
  double rms = b.frames() ? std::sqrt(sum / (2.0 * static_cast<double>(b.frames()))) : 0;
  lv.rmsDb = rms > 0 ? static_cast<float>(20 * std::log10(rms)) : -200.f;
  return lv;
}

// A lower-case ".ogg" ending after at least one more character selects Vorbis; any other name
// gives 16-bit WAV. Returns false if the file cannot be opened or fewer frames were written than
// asked.
bool WriteSound(const std::string& path, const Buffer& b) {
  const bool ogg = path.size() > 4 && path.substr(path.size() - 4) == ".ogg";
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    std::fprintf(stderr, "pufkin-synth: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  if (ogg) {
    double quality = 0.5;
    // The encoder takes its quality, from 0 to 1, before the first samples are written.
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  // libsndfile expects left and right alternating, while Buffer keeps them in two separate arrays.
  std::vector<float> inter(b.frames() * 2);
  for (size_t i = 0; i < b.frames(); ++i) {
    inter[2 * i] = b.l[i];
    inter[2 * i + 1] = b.r[i];
  }
  sf_count_t wrote = sf_writef_float(f, inter.data(), static_cast<sf_count_t>(b.frames()));
  sf_close(f);
  return wrote == static_cast<sf_count_t>(b.frames());
}

}  // namespace synth
