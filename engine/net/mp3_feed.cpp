#include "engine/net/mp3_feed.h"

#include <mpg123.h>

#include <cstring>

namespace pk {

namespace {

void InitMpg123Once() {
  static const bool initialised = [] {
#if MPG123_API_VERSION < 46
    mpg123_init();
#endif
    return true;
  }();
  (void)initialised;
}

// An MP3 starts with an ID3v2 tag or a frame sync. Checking this keeps mpg123's resync from
// finding "frames" somewhere inside a web page or a random blob.
bool StartsLikeMp3(const unsigned char* b, size_t n) {
  if (n >= 3 && std::memcmp(b, "ID3", 3) == 0) return true;
  return n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

}  // namespace

Mp3Feed::Mp3Feed(float maxSeconds) : maxSeconds_(maxSeconds), out_(1 << 16) {
  InitMpg123Once();
  int err = 0;
  h_ = mpg123_new(nullptr, &err);
  if (!h_) {
    error_ = "MP3 decoder unavailable";
    return;
  }
  mpg123_param(h_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  mpg123_format_none(h_);
  for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h_, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open_feed(h_) != MPG123_OK) error_ = "MP3 decoder unavailable";
}

Mp3Feed::~Mp3Feed() {
  if (h_) mpg123_delete(h_);
}

bool Mp3Feed::Fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  pcm_.clear();
  pcm_.shrink_to_fit();
  return false;
}

bool Mp3Feed::Feed(const void* bytes, size_t size) {
  if (!error_.empty()) return false;
  const auto* b = static_cast<const unsigned char*>(bytes);
  // The signature may arrive split over the first few deliveries.
  for (size_t i = 0; headSize_ < sizeof head_ && i < size; ++i) head_[headSize_++] = b[i];
  if (fed_ < sizeof head_ && headSize_ == sizeof head_ && !StartsLikeMp3(head_, headSize_))
    return Fail("Not an MP3 file");
  fed_ += size;
  return Drain(b, size);
}

bool Mp3Feed::Drain(const unsigned char* in, size_t size) {
  size_t done = 0;
  int rc = mpg123_decode(h_, in, size, out_.data(), out_.size(), &done);
  for (;;) {
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int ch = 0, enc = 0;
      mpg123_getformat(h_, &rate, &ch, &enc);
      if (channels_ != 0 && (ch != channels_ || rate != rate_)) return Fail("MP3 changes its format midway");
      channels_ = ch;
      rate_ = static_cast<int>(rate);
    }
    if (done > 0) {
      const float* f = reinterpret_cast<const float*>(out_.data());
      pcm_.insert(pcm_.end(), f, f + done / sizeof(float));
      if (channels_ > 0 && rate_ > 0 &&
          static_cast<double>(pcm_.size()) / channels_ / rate_ > static_cast<double>(maxSeconds_))
        return Fail("MP3 longer than " + std::to_string(static_cast<int>(maxSeconds_)) + " seconds");
    }
    if (rc == MPG123_ERR) return Fail(std::string("Bad MP3 data: ") + mpg123_strerror(h_));
    if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) return true;
    rc = mpg123_decode(h_, nullptr, 0, out_.data(), out_.size(), &done);
  }
}

AudioClipPtr Mp3Feed::Finish(std::string name) {
  if (!error_.empty()) return nullptr;
  if (fed_ == 0 || headSize_ < 2 || !StartsLikeMp3(head_, headSize_)) {
    Fail("Not an MP3 file");
    return nullptr;
  }
  if (channels_ <= 0 || rate_ <= 0 || pcm_.empty()) {
    Fail("Not an MP3 file");
    return nullptr;
  }
  // A cut-off download leaves part of a frame in the feed buffer, or fewer frames than the
  // encoder's tag promised. (A file cut exactly between frames without a tag is just shorter.)
  long fill = 0;
  double fillD = 0;
  if (mpg123_getstate(h_, MPG123_BUFFERFILL, &fill, &fillD) == MPG123_OK && fill > 0) {
    Fail("Truncated MP3 file");
    return nullptr;
  }
  const off_t promised = mpg123_framelength(h_);
  if (promised > 0 && mpg123_tellframe(h_) < promised) {
    Fail("Truncated MP3 file");
    return nullptr;
  }
  const int ch = channels_;
  const int rate = rate_;
  return AudioClip::FromSamples(std::move(name), std::move(pcm_), ch, rate);
}

}  // namespace pk
