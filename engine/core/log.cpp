/*
 * Writes timestamped lines to stderr, an optional file and registered sinks, all configured in one
 * mutex-guarded LogState. Write does its own output under the lock, then calls the sinks after
 * releasing it. LogCapture is such a sink, collecting text for its lifetime. Failed assertions go
 * to a replaceable handler or are logged before aborting.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace pk {
namespace {

struct LogState {
  std::mutex mutex;  // the game has one thread, but servers and test children log too
  FILE* file = nullptr;
  LogLevel minLevel = LogLevel::Info;
  bool toStderr = true;
  int nextId = 1;
  std::vector<std::pair<int, Log::Sink>> sinks;
};

LogState& State() {
  // Built on first use, so logging already works during the start-up of other statics.
  static LogState s;
  return s;
}

const char* LevelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

AssertHandler gAssertHandler = nullptr;

}  // namespace

void Log::Write(LogLevel level, std::string_view line) {
  auto& s = State();
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(s.mutex);
    // Returns before sinks are gathered, so the minimum level hides lines from LogCapture too.
    if (level < s.minLevel) return;
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    // The explicit length is needed because a string_view need not end in a null character.
    if (s.toStderr) std::fprintf(stderr, "[%s] %s: %.*s\n", stamp, LevelName(level), int(line.size()), line.data());
    if (s.file) {
      std::fprintf(s.file, "[%s] %s: %.*s\n", stamp, LevelName(level), int(line.size()), line.data());
      // Flushed per line so the last lines survive an abort.
      std::fflush(s.file);
    }
    // Copied so that sinks run unlocked: one that logs or adds a sink would otherwise deadlock on
    // the non-recursive mutex.
    for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
  }
  for (auto& sink : sinks) sink(level, line);
}

void Log::OpenFile(const std::string& path) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  // If opening fails the file stays null and logging continues to the other outputs.
  s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Log::SetMinLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().minLevel = level;
}

void Log::SetStderr(bool on) {
  std::lock_guard lock(State().mutex);
  State().toStderr = on;
}

int Log::AddSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](auto& p) { return p.first == id; });
}

LogCapture::LogCapture() {
  id_ = Log::AddSink([this](LogLevel, std::string_view line) {
    text_.append(line);
    text_.push_back('\n');
  });
}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

bool LogCapture::Contains(std::string_view t) const { return text_.find(t) != std::string::npos; }

int LogCapture::Count(std::string_view t) const {
  int n = 0;
  // Resumes after each match, so overlaps count once: "aa" occurs twice in "aaaa".
  for (size_t p = text_.find(t); p != std::string::npos; p = text_.find(t, p + t.size())) ++n;
  return n;
}

void SetAssertHandler(AssertHandler handler) { gAssertHandler = handler; }

void AssertFailedAbort(const char* expr, const char* file, int line, const std::string& msg) {
  Log::Error("Assertion failed: ", expr, " at ", file, ":", line, msg.empty() ? "" : " - ", msg);
  std::abort();
}

void AssertFailed(const char* expr, const char* file, int line, const std::string& msg) {
  // A custom handler may return, and execution then continues past the failed assertion. The
  // default never returns.
  if (gAssertHandler) gAssertHandler(expr, file, line, msg);
  else AssertFailedAbort(expr, file, line, msg);
}

}  // namespace pk
