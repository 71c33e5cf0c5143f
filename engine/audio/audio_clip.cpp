/*
 * Turns sound files and in-memory bytes into clips of interleaved float samples, putting off the
 * decoding where the file's header is enough. Load reads only the shape of a file when it can and
 * marks the clip as streamed or pending; otherwise it reads the whole file and goes through
 * Decode, which tries libsndfile and then mpg123. FromSamples builds each clip that holds samples
 * from the start. A pending clip is decoded by EnsureDecoded at the first call that needs its
 * samples, and ReleaseDecoded can put it back in that state. The const readers do this through
 * mutable fields, so reading a clip can change its samples and its length.
 */
#include "engine/audio/audio_clip.h"

#include <mpg123.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/log.h"

namespace pk {

namespace {

// libsndfile reading from a block of memory.
struct MemoryFile {
  // Borrowed from Decode's caller; the bytes must stay alive until sf_close.
  const unsigned char* data;
  sf_count_t size;
  sf_count_t pos = 0;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  // Any whence other than SEEK_SET and SEEK_CUR counts from the end. The clamp keeps pos within
  // 0..size: with pos 40, SEEK_CUR by -50 lands on 0, not -10.
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
  m->pos = std::clamp<sf_count_t>(base + offset, 0, m->size);
  return m->pos;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  // Cuts the read at the end of the block: with size 100 and pos 80, a request for 50 copies 20,
  // and the next one returns 0, which libsndfile takes as end of file.
  sf_count_t n = std::min(count, m->size - m->pos);
  if (n > 0) std::memcpy(ptr, m->data + m->pos, static_cast<size_t>(n));
  m->pos += std::max<sf_count_t>(n, 0);
  return std::max<sf_count_t>(n, 0);
}
// Fills the write slot of the callback table; the file is opened with SFM_READ, so nothing is
// written.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// True here does not mean there is sound: a file that opens but yields no frames leaves out empty,
// and Decode checks for that itself.
bool ReadAll(SNDFILE* f, const SF_INFO& info, std::vector<float>& out) {
  out.clear();
  if (info.channels <= 0) return false;
  // Some formats (MP3) report no frame count up front: read in chunks until the end.
  std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
  for (;;) {
    // Counts are in frames, not floats: 4096 stereo frames fill 8192 floats, hence the product
    // with info.channels when appending.
    sf_count_t got = sf_readf_float(f, chunk.data(), 4096);
    if (got <= 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * info.channels);
  }
  return true;
}

// mpg123 decodes MP3s that libsndfile refuses (e.g. without a clean first frame header).
bool DecodeMp3(const void* bytes, size_t size, std::vector<float>& out, int& channels, int& rate) {
  // The static initialiser runs once per process, on the first MP3, however many clips are
  // decoded.
  static const bool initialised = [] {
#if MPG123_API_VERSION < 46
    mpg123_init();
#endif
    return true;
  }();
  (void)initialised;
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return false;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // Clears the accepted output formats so that only those added below remain. They are all 32-bit
  // float, which is what makes reading pcm as floats further down valid.
  mpg123_format_none(h);
  for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  bool ok = false;
  if (mpg123_open_feed(h) == MPG123_OK) {
    std::vector<unsigned char> pcm(1 << 16);
    size_t done = 0;
    // The first call feeds the whole file at once. The later calls pass no input and only drain
    // decoded sound, up to 65536 bytes (16384 floats) at a time.
    int rc = mpg123_decode(h, static_cast<const unsigned char*>(bytes), size, pcm.data(), pcm.size(), &done);
    out.clear();
    // Reset because the libsndfile attempt may have left a count here; ok below relies on it being
    // set by a format report from mpg123.
    channels = 0;
    for (;;) {
      if (rc == MPG123_NEW_FORMAT) {
        long r;
        int ch, enc;
        mpg123_getformat(h, &r, &ch, &enc);
        rate = static_cast<int>(r);
        channels = ch;
      }
      if (done > 0) {
        const float* f = reinterpret_cast<const float*>(pcm.data());
        out.insert(out.end(), f, f + done / sizeof(float));
      }
      // With all input already fed, MPG123_NEED_MORE means the end of the sound. This test comes
      // after the append so that samples delivered with the final code are kept; after an error,
      // what was decoded so far still makes a clip.
      if (rc == MPG123_ERR || rc == MPG123_NEED_MORE) break;
      rc = mpg123_decode(h, nullptr, 0, pcm.data(), pcm.size(), &done);
    }
    ok = channels > 0 && !out.empty();
  }
  mpg123_delete(h);
  return ok;
}

// Either an ID3 tag or an MPEG frame sync of eleven set bits: FF FB passes, since FB & E0 is E0.
bool LooksLikeMp3(const unsigned char* b, size_t n) {
  if (n >= 3 && std::memcmp(b, "ID3", 3) == 0) return true;
  return n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

// An empty file succeeds with no bytes; Decode then turns it down for its zero size.
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  unsigned char buf[1 << 15];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

uint32_t Le32(const unsigned char* b) {
  // Each byte is widened before its shift, so a high top byte cannot overflow int. Example: 44 AC
  // 00 00 gives 0xAC44, which is 44100.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The shape of an Ogg Vorbis file from its first and last pages alone: the identification header
// gives the channels and the rate, the granule position of the stream's last page the length in
// frames. libsndfile's open also builds the decoder's codebooks from the setup header, which made
// reading the headers of the game's few dozen clips at start cost tens of milliseconds. False for
// anything else or anything odd (chained streams, a missing end), which then goes to libsndfile.
bool ReadOggVorbisShape(int fd, int& channels, int& rate, int64_t& frames) {
  // Room for the largest case: a 27-byte page header, a segment table of up to 255 bytes and the
  // 30-byte identification packet.
  unsigned char head[27 + 255 + 30];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  bool ok = got >= 27 && std::memcmp(head, "OggS", 4) == 0 && head[4] == 0 && (head[5] & 0x02) != 0;
  // Stays 0 when the first test failed, so head[26] is not read from a short file.
  const size_t segments = ok ? head[26] : 0;
  const size_t packet = 27 + segments;
  // The first segment must hold the whole identification packet. With one segment the packet
  // starts at byte 28, and channels and rate are read from offsets 11 and 12 within it.
  ok = ok && segments >= 1 && head[27] >= 30 && static_cast<size_t>(got) >= packet + 30 && head[packet] == 1 &&
       std::memcmp(head + packet + 1, "vorbis", 6) == 0 && Le32(head + packet + 7) == 0;
  if (!ok) return false;
  const uint32_t serial = Le32(head + 14);
  channels = head[packet + 11];
  rate = static_cast<int>(Le32(head + packet + 12));
  if (channels <= 0 || rate <= 0) return false;
  // The last page of this stream that ends a packet (granule position not -1).
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  // A page is at most 27 + 255 + 255 * 255 = 65307 bytes, so the last 65536 bytes can hold a whole
  // final page.
  const off_t tail = std::min<off_t>(st.st_size, 1 << 16);
  // Keeps end.size() - 27 below from wrapping around.
  if (tail <= 27) return false;
  std::vector<unsigned char> end(static_cast<size_t>(tail));
  if (pread(fd, end.data(), end.size(), st.st_size - tail) != static_cast<ssize_t>(end.size())) return false;
  // Walks backwards so that the first match is the latest page; each position leaves a full
  // 27-byte header to read.
  for (size_t at = end.size() - 27; at-- > 0;) {
    const unsigned char* pg = end.data() + at;
    // The four letters can also turn up inside packet data, so the version, the serial and the
    // page's size must fit as well.
    if (std::memcmp(pg, "OggS", 4) != 0 || pg[4] != 0 || Le32(pg + 14) != serial) continue;
    const size_t n = pg[26];
    if (at + 27 + n > end.size()) continue;
    size_t body = 0;
    // The segment table adds up to the body size: 255 + 255 + 90 is a body of 600 bytes.
    for (size_t i = 0; i < n; ++i) body += pg[27 + i];
    if (at + 27 + n + body > end.size()) continue;
    const int64_t granule = static_cast<int64_t>(uint64_t(Le32(pg + 6)) | uint64_t(Le32(pg + 10)) << 32);
    if (granule > 0) {
      frames = granule;
      return true;
    }
  }
  return false;
}

// The shape of a sound file without decoding it: channels, rate, frames, and whether the length is
// exact (WAV, FLAC, Ogg; some MP3s report none). The file is opened once, for both readers. False
// when it is not a sound libsndfile reads.
bool ReadShape(const std::string& path, int& channels, int& rate, int64_t& frames, bool& exact) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (ReadOggVorbisShape(fd, channels, rate, frames)) {
    close(fd);
    exact = true;
    return true;
  }
  // libsndfile takes the descriptor's position as the file's start.
  SF_INFO info{};
  // SF_FALSE leaves the descriptor with this function, so sf_close does not close it and the close
  // below does so exactly once.
  SNDFILE* f = lseek(fd, 0, SEEK_SET) == 0 ? sf_open_fd(fd, SFM_READ, &info, SF_FALSE) : nullptr;
  if (f) sf_close(f);
  close(fd);
  if (!f) return false;
  const int type = info.format & SF_FORMAT_TYPEMASK;
  channels = info.channels;
  rate = info.samplerate;
  frames = info.frames;
  exact = type == SF_FORMAT_WAV || type == SF_FORMAT_OGG || type == SF_FORMAT_FLAC;
  // SF_COUNT_MAX stands for a length libsndfile could not tell, so it is refused like zero.
  return frames > 0 && frames != SF_COUNT_MAX && channels > 0 && rate > 0;
}

}  // namespace

std::string ClipNameFromPath(std::string_view path) {
  // Drops the folders and the last extension only: "music/theme.intro.ogg" becomes "theme.intro".
  return std::filesystem::path(path).stem().string();
}

// A clip returned from the shape alone has not been proved decodable; damage past the headers
// shows up later, in EnsureDecoded.
std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path, AudioLoad mode) {
  // WAV, FLAC and Ogg headers give the exact length, so a clip can wait to be decoded; a streamed
  // clip only needs its length. Formats without a known length (some MP3s) are decoded whole.
  int channels = 0, rate = 0;
  int64_t frames = 0;
  bool exact = false;
  if (ReadShape(path, channels, rate, frames, exact) && (exact || mode == AudioLoad::Stream)) {
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = ClipNameFromPath(path);
    clip->path_ = path;
    clip->channels_ = channels;
    clip->frequency_ = rate;
    clip->frames_ = frames;
    if (mode == AudioLoad::Stream) clip->streamed_ = true;
    else clip->decodePending_ = true;
    return clip;
  }
  std::vector<unsigned char> bytes;
  if (!ReadFileBytes(path, bytes)) {
    Log::Error("Audio clip not found: ", path);
    return nullptr;
  }
  auto clip = Decode(ClipNameFromPath(path), bytes.data(), bytes.size());
  // The path also lets ReleaseDecoded drop these samples, since the file can be read again.
  if (clip) clip->path_ = path;
  else Log::Error("Audio clip could not be decoded: ", path);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, const void* bytes, size_t size) {
  if (!bytes || size == 0) return nullptr;
  std::vector<float> samples;
  int channels = 0, rate = 0;
  MemoryFile mem{static_cast<const unsigned char*>(bytes), static_cast<sf_count_t>(size)};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  bool ok = false;
  if (SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem)) {
    ok = ReadAll(f, info, samples) && !samples.empty();
    channels = info.channels;
    rate = info.samplerate;
    sf_close(f);
  }
  // The fallback is tried only on bytes that look like MP3, so other unreadable data fails without
  // starting mpg123.
  if (!ok && LooksLikeMp3(mem.data, size)) ok = DecodeMp3(bytes, size, samples, channels, rate);
  if (!ok || channels <= 0 || rate <= 0) return nullptr;
  return FromSamples(std::move(name), std::move(samples), channels, rate);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency) {
  PK_ASSERT(lengthSamples >= 0 && channels > 0 && frequency > 0, "bad clip shape");
  // The length is in frames: 100 frames of stereo make 200 floats. A length of 0 gives a clip
  // whose GetData and SetData return false.
  std::vector<float> silence(static_cast<size_t>(std::max(lengthSamples, 0)) * static_cast<size_t>(std::max(channels, 1)));
  return FromSamples(std::move(name), std::move(silence), std::max(channels, 1), std::max(frequency, 1));
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                  int frequency) {
  PK_ASSERT(channels > 0 && frequency > 0, "bad clip shape");
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  clip->channels_ = std::max(channels, 1);
  clip->frequency_ = std::max(frequency, 1);
  // Drops an incomplete last frame: 7 floats of stereo become 6, or 3 frames. GetData and SetData
  // wrap at the end of data_ and rely on it being a whole number of frames.
  interleaved.resize(interleaved.size() - interleaved.size() % static_cast<size_t>(clip->channels_));
  clip->frames_ = static_cast<int64_t>(interleaved.size() / static_cast<size_t>(clip->channels_));
  clip->data_ = std::move(interleaved);
  return clip;
}

void AudioClip::EnsureDecoded() const {
  if (!decodePending_) return;
  // Cleared before the attempt, so a file that fails is logged once and not read again on each
  // access.
  decodePending_ = false;
  std::vector<unsigned char> bytes;
  std::shared_ptr<AudioClip> decoded;
  if (ReadFileBytes(path_, bytes)) decoded = Decode(name_, bytes.data(), bytes.size());
  // A different channel count means the file no longer matches the shape already given out, so the
  // clip becomes empty rather than change its layout.
  if (!decoded || decoded->channels_ != channels_) {
    Log::Error("Audio clip could not be decoded: ", path_);
    frames_ = 0;
    return;
  }
  data_ = std::move(decoded->data_);
  // The decoded count replaces the one from the header, keeping frames_ in step with data_.
  frames_ = decoded->frames_;
}

void AudioClip::ReleaseDecoded() const {
  // Each condition guards something: without a path there is nothing to decode again, a version
  // above 1 means SetData edits that would be lost, and empty data after a failed decode must not
  // become pending again.
  if (path_.empty() || streamed_ || decodePending_ || version_ != 1 || data_.empty()) return;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<float>().swap(data_);
  decodePending_ = true;
}

bool AudioClip::GetData(float* out, size_t count, int64_t offsetSamples) const {
  EnsureDecoded();
  // Must come before the modulo below: empty data means frames_ is 0, a division by zero.
  if (streamed_ || data_.empty() || !out) return false;
  size_t total = data_.size();
  // The double modulo brings negative offsets into range: with 10 frames, -3 becomes 7, which in
  // stereo is index 14. Note that count is in floats while the offset is in frames.
  size_t at = static_cast<size_t>(((offsetSamples % frames_) + frames_) % frames_) * static_cast<size_t>(channels_);
  for (size_t i = 0; i < count; ++i) {
    out[i] = data_[at];
    if (++at == total) at = 0;
  }
  return true;
}

bool AudioClip::SetData(const float* in, size_t count, int64_t offsetSamples) {
  EnsureDecoded();
  if (streamed_ || data_.empty() || !in) return false;
  size_t total = data_.size();
  size_t at = static_cast<size_t>(((offsetSamples % frames_) + frames_) % frames_) * static_cast<size_t>(channels_);
  for (size_t i = 0; i < count; ++i) {
    data_[at] = in[i];
    if (++at == total) at = 0;
  }
  // Besides telling players to upload again, this takes the clip out of ReleaseDecoded's reach for
  // good.
  ++version_;
  return true;
}

// Gives 0 for streamed clips and failed decodes, as both have no samples here.
float AudioClip::Peak() const {
  EnsureDecoded();
  float p = 0;
  for (float s : data_) p = std::max(p, std::fabs(s));
  return p;
}

float AudioClip::Rms() const {
  EnsureDecoded();
  if (data_.empty()) return 0;
  // Summed in double so that small squares are not lost in a long clip's total. Example: 0.6 and
  // -0.8 give (0.36 + 0.64) / 2 = 0.5, so about 0.707.
  double sum = 0;
  for (float s : data_) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(data_.size())));
}

}  // namespace pk
