// A game that is killed (kill -9) at any moment keeps every frame it finished, and its store file
// stays sound. A child process writes a known pattern frame after frame and reports each frame it
// finished through a pipe; the parent kills it at random moments and then checks the file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <variant>

#include "engine/core/world.h"
#include "engine/store/key_value_store.h"
#include "tests/state/store_test_util.h"
#include "tests/support/test_support.h"

namespace pk {
namespace {

using Value = std::variant<int32_t, float, std::string>;
using State = std::map<std::string, Value>;

// What frame f writes: 23 values of all three types, overwriting earlier frames' keys in turn.
template <class Sink>
void FrameWrites(int32_t f, Sink&& set) {
  set("frame", Value{f});
  for (int i = 0; i < 20; ++i) set("k" + std::to_string((f * 7 + i) % 200), Value{f * 100 + i});
  set("f" + std::to_string(f % 10), Value{static_cast<float>(f) * 0.5f});
  set("s" + std::to_string(f % 5), Value{"кадр " + std::to_string(f)});
}

State ExpectedAfter(int32_t lastFrame) {
  State s;
  for (int32_t f = 1; f <= lastFrame; ++f) FrameWrites(f, [&](const std::string& k, Value v) { s[k] = std::move(v); });
  return s;
}

class PatternWriter final : public Component {
 protected:
  void Update(const Time&) override {
    auto* store = world().GetService<KeyValueStore>();
    FrameWrites(store->GetInt("frame") + 1, [&](const std::string& k, const Value& v) {
      if (auto* i = std::get_if<int32_t>(&v)) store->SetInt(k, *i);
      else if (auto* fl = std::get_if<float>(&v)) store->SetFloat(k, *fl);
      else store->SetString(k, std::get<std::string>(v));
    });
  }
};

[[noreturn]] void RunChild(const std::string& path, int reportFd) {
  World world;
  auto* store = world.AddService(std::make_unique<KeyValueStore>(path));
  world.CreateObject("Writer")->AddComponent<PatternWriter>();
  for (int n = 0; n < 200000; ++n) {
    world.Frame(16667);
    int32_t done = store->GetInt("frame");  // committed: the frame has ended
    if (write(reportFd, &done, sizeof done) != sizeof done) _exit(2);
  }
  _exit(0);
}

TEST(KeyValueStoreCrash, KilledWriterKeepsEveryFinishedFrame) {
  test::TempDir dir;
  const std::string path = dir / "store.db";
  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int> delayUs(0, 25000);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int rounds = 0;
  int32_t reportedTotal = 0;
  int killedBeforeFirstFrame = 0;
  while (rounds < 40 && std::chrono::steady_clock::now() < deadline) {
    ++rounds;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      RunChild(path, fds[1]);
    }
    close(fds[1]);
    // The last frame the child reported as finished (reports are whole: 4 bytes < PIPE_BUF).
    int32_t reported = -1, v = 0;
    // Every fourth round waits for the first finished frame before its delay: on a slow machine
    // (the arm64 build under emulation) starting the writer can take longer than any delay, and
    // the kills must also land in the middle of frames, not only before the first.
    if (rounds % 4 == 0 && read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;

    while (read(fds[0], &v, sizeof v) == sizeof v) reported = v;
    close(fds[0]);

    // Killed before the file was even made: the next start simply makes it.
    if (std::filesystem::exists(path)) {
      ASSERT_EQ(test::IntegrityCheck(path), "ok") << "round " << rounds;
    }
    KeyValueStore store(path);
    ASSERT_FALSE(store.recoveredFromCorruption()) << "round " << rounds;
    const int32_t frame = store.GetInt("frame");
    if (reported < 0) {
      ++killedBeforeFirstFrame;
    } else {
      reportedTotal = reported;
      // Everything up to the reported frame; at most the one frame being reported besides.
      ASSERT_GE(frame, reported) << "round " << rounds << ": a finished frame was lost";
      ASSERT_LE(frame, reported + 1) << "round " << rounds;
    }
    // The file holds exactly the state after some whole frame: never half a frame.
    const State expected = ExpectedAfter(frame);
    ASSERT_EQ(store.size(), expected.size()) << "round " << rounds;
    for (const auto& [key, value] : expected) {
      if (auto* i = std::get_if<int32_t>(&value)) ASSERT_EQ(store.GetInt(key), *i) << key;
      else if (auto* f = std::get_if<float>(&value)) ASSERT_EQ(store.GetFloat(key), *f) << key;
      else ASSERT_EQ(store.GetString(key), std::get<std::string>(value)) << key;
    }
  }
  EXPECT_GE(rounds, 10);
  EXPECT_GT(reportedTotal, 0) << "no round ever got as far as a finished frame";
  std::printf("[ crash    ] %d kills, %d before the first frame, %d frames survived\n", rounds,
              killedBeforeFirstFrame, reportedTotal);
}

}  // namespace
}  // namespace pk
