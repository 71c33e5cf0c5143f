// Decoding clips from the formats the game meets: its own OGG music and effects, WAV, and the MP3
// voice clips of the content server (from a file and from downloaded bytes).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"
#include "tests/audio/audio_test_util.h"
#include "tests/support/test_support.h"

using namespace pk;

namespace {

struct DecodeCase {
  const char* name;
  const char* extension;
  int format;
  int channels;
  int rate;
  double seconds;
  double tolerance;  // MP3 frames are 1152 samples; a decoder may keep some encoder padding
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ClipDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ClipDecodeTest, DecodesToTheRightShapeAndLength) {
  const DecodeCase& c = GetParam();
  test::TempDir dir;
  const std::string path = dir / (std::string("tone.") + c.extension);
  ASSERT_TRUE(test::WriteSoundFile(path, test::Sine(440, c.seconds, c.rate, c.channels), c.channels, c.rate, c.format));

  for (AudioLoad mode : {AudioLoad::Decompress, AudioLoad::Stream}) {
    SCOPED_TRACE(mode == AudioLoad::Stream ? "streamed" : "decoded");
    auto clip = AudioClip::Load(path, mode);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "tone");
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frequency(), c.rate);
    EXPECT_NEAR(clip->length(), c.seconds, c.tolerance);
    if (!clip->streamed()) {
      EXPECT_EQ(clip->data().size(), static_cast<size_t>(clip->samples()) * static_cast<size_t>(c.channels));
      // A real tone, not silence or noise: RMS of a 0.5 sine is 0.35.
      EXPECT_NEAR(clip->Rms(), 0.354f, 0.03f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ClipDecodeTest,
    ::testing::Values(DecodeCase{"wav_mono", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.5, 1e-4},
                      DecodeCase{"wav_stereo_float", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 22050, 0.75, 1e-4},
                      DecodeCase{"ogg_stereo", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 2.0, 1e-3},
                      DecodeCase{"ogg_mono", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 16000, 6.0, 1e-3},
                      DecodeCase{"mp3_mono", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 3.0, 0.03},
                      DecodeCase{"mp3_stereo", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 22050, 1.2, 0.06}),
    [](const auto& info) { return std::string(info.param.name); });

// Ogg Vorbis shapes are read from the first and last pages, without libsndfile's setup of the
// decoder; they must agree with libsndfile to the frame, or a clip would loop or end early. Other
// Ogg codecs (Opus) and cut files go to libsndfile.
TEST(ClipDecode, OggShapeFromItsPagesIsLibsndfilesToTheFrame) {
  struct OggCase {
    const char* name;
    int codec;
    int channels, rate;
    double seconds;
    size_t cutBytes;  // taken off the end: a file whose copy was interrupted
  };
  const OggCase cases[] = {
      {"vorbis mono, many pages", SF_FORMAT_VORBIS, 1, 16000, 6.0, 0},
      {"vorbis stereo", SF_FORMAT_VORBIS, 2, 44100, 2.0, 0},
      {"vorbis, one short page", SF_FORMAT_VORBIS, 1, 22050, 0.05, 0},
      {"vorbis cut short", SF_FORMAT_VORBIS, 2, 44100, 8.0, 2000},
      {"opus", SF_FORMAT_OPUS, 1, 48000, 1.0, 0},
  };
  for (const OggCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir / "clip.ogg";
    ASSERT_TRUE(test::WriteSoundFile(path, test::Sine(440, c.seconds, c.rate, c.channels), c.channels, c.rate,
                                     SF_FORMAT_OGG | c.codec));
    if (c.cutBytes > 0) {
      const std::string bytes = ReadBytes(path);
      ASSERT_GT(bytes.size(), c.cutBytes);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - c.cutBytes);
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    if (c.cutBytes > 0) {
      // libsndfile finds no end and gives no length; the clip plays what is there to the last
      // whole page, as far as the decoder gets.
      EXPECT_EQ(info.frames, SF_COUNT_MAX);
      const std::string bytes = ReadBytes(path);
      auto decoded = AudioClip::Decode("cut", bytes.data(), bytes.size());
      ASSERT_NE(decoded, nullptr);
      info.frames = decoded->samples();
    }
    for (AudioLoad mode : {AudioLoad::Decompress, AudioLoad::Stream}) {
      auto clip = AudioClip::Load(path, mode);
      ASSERT_NE(clip, nullptr);
      EXPECT_EQ(clip->channels(), info.channels);
      EXPECT_EQ(clip->frequency(), info.samplerate);
      EXPECT_EQ(clip->samples(), info.frames);  // read before anything is decoded
      if (mode == AudioLoad::Decompress) {
        EXPECT_GT(clip->Rms(), 0.2f);
        EXPECT_EQ(clip->samples(), info.frames) << "the decoded length differs from the header's";
      }
    }
  }
}

TEST(ClipDecode, Mp3DownloadedBytesDecodeLikeTheFile) {
  test::TempDir dir;
  const std::string path = dir / "answer.mp3";
  ASSERT_TRUE(test::WriteSoundFile(path, test::Sine(300, 2.0, 44100), 1, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto clip = AudioClip::Decode("answer", bytes.data(), bytes.size());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name(), "answer");
  EXPECT_NEAR(clip->length(), 2.0, 0.03);
}

TEST(ClipDecode, Mp3FromTheLameEncoderWithItsGaplessTag) {
  test::TempDir dir;
  const std::string wav = dir / "v.wav", mp3 = dir / "v.mp3";
  ASSERT_TRUE(test::WriteSoundFile(wav, test::Sine(250, 2.5, 44100), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  const std::string cmd = "lame --quiet -b 128 '" + wav + "' '" + mp3 + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "lame is not installed";
  auto clip = AudioClip::Load(mp3);
  ASSERT_NE(clip, nullptr);
  EXPECT_NEAR(clip->length(), 2.5, 0.03);
}

TEST(ClipDecode, BrokenAndMissingFilesGiveNoClipAndSaySo) {
  test::TempDir dir;
  const std::string junk = dir / "junk.ogg";
  std::ofstream(junk) << "this is not a sound at all";
  LogCapture log;
  EXPECT_EQ(AudioClip::Load(junk), nullptr);
  EXPECT_EQ(AudioClip::Load(dir / "missing.wav"), nullptr);
  EXPECT_EQ(AudioClip::Decode("empty", nullptr, 0), nullptr);
  EXPECT_TRUE(log.Contains("could not be decoded"));
  EXPECT_TRUE(log.Contains("not found"));
}

TEST(ClipData, WritesAndReadsWrapPastTheEnd) {
  auto clip = AudioClip::Create("loop", 10, 1, 1000);
  ASSERT_EQ(clip->samples(), 10);
  const uint64_t v0 = clip->version();
  const float in[4] = {1, 2, 3, 4};
  ASSERT_TRUE(clip->SetData(in, 4, 8));  // frames 8, 9, 0, 1
  EXPECT_GT(clip->version(), v0);
  EXPECT_EQ(clip->data()[8], 1);
  EXPECT_EQ(clip->data()[9], 2);
  EXPECT_EQ(clip->data()[0], 3);
  EXPECT_EQ(clip->data()[1], 4);
  float out[3];
  ASSERT_TRUE(clip->GetData(out, 3, 19));  // 19 wraps to 9
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 4);
  EXPECT_FLOAT_EQ(clip->length(), 0.01f);
}

}  // namespace
