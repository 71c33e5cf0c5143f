#pragma once
// Developer log: English lines with a level, to stderr and to a log file.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace pk {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  template <class... Args> static void Info(const Args&... args) { Write(LogLevel::Info, Concat(args...)); }
  template <class... Args> static void Warning(const Args&... args) { Write(LogLevel::Warning, Concat(args...)); }
  template <class... Args> static void Error(const Args&... args) { Write(LogLevel::Error, Concat(args...)); }

  static void Write(LogLevel level, std::string_view line);
  // Appends every later line to this file too ("" closes it).
  static void OpenFile(const std::string& path);
  // Lines below this level are dropped (stderr and file alike).
  static void SetMinLevel(LogLevel level);
  static void SetStderr(bool on);
  // Extra listener, e.g. a test that checks what was logged. Returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);

  template <class... Args> static std::string Concat(const Args&... args) {
    if constexpr (sizeof...(Args) == 1 && (std::is_convertible_v<Args, std::string_view> && ...)) {
      return std::string(std::string_view(args...));
    } else {
      std::ostringstream s;
      (s << ... << args);
      return s.str();
    }
  }
};

// Records every line logged while it lives; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  bool Contains(std::string_view text) const;
  int Count(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  int id_;
  std::string text_;
};

// Engine misuse trips this. Tests may replace the handler (the default logs and aborts).
using AssertHandler = void (*)(const char* expr, const char* file, int line, const std::string& msg);
void SetAssertHandler(AssertHandler handler);  // nullptr restores the default
[[noreturn]] void AssertFailedAbort(const char* expr, const char* file, int line, const std::string& msg);
void AssertFailed(const char* expr, const char* file, int line, const std::string& msg);

}  // namespace pk

#define PK_ASSERT(cond, ...)                                                           \
  do {                                                                                 \
    if (!(cond)) ::pk::AssertFailed(#cond, __FILE__, __LINE__, ::pk::Log::Concat("" __VA_OPT__(, ) __VA_ARGS__)); \
  } while (0)
