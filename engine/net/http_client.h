#pragma once
// HTTP GET for game code: one libcurl multi handle that the world advances once a frame, so a
// request never holds up a frame. A request answers with its body as text, with an error text
// (no connection, time-out, HTTP status 400 and up, answer too big), or with an audio clip decoded
// from an MP3 body.
//
// In a routine:
//
//   Routine LoadInfo() {
//     HttpRequest request = HttpClient::Of(world()).Get(baseUrl + "infoText.txt");
//     co_await WaitFor(request);
//     if (!request.error().empty()) { Log::Warning("info not loaded:", request.error()); co_return; }
//     text->SetText(request.text());
//   }
//
// The request belongs to whoever holds it: when the holder lets go (the routine is stopped because
// its component went away), the transfer is cancelled and its answer is never read. With a
// callback instead, the request belongs to the component named as owner.
//
// Names and texts go into a query through pk::UrlEscape (common/url.h, included here), clip names
// into a path through pk::UrlEscapePathSegment.
#include <nlohmann/json_fwd.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/url.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/handle.h"
#include "engine/core/service.h"

namespace pk {

class Component;
class World;

namespace detail {
struct HttpTransfer;
class HttpCore;
}  // namespace detail

enum class HttpAnswer : uint8_t {
  Text,       // the body as text
  AudioClip,  // the body decoded as MP3 while it downloads
};

struct HttpOptions {
  HttpAnswer answer = HttpAnswer::Text;
  // Extra request headers (e.g. {"Authorization", "Bearer ..."}). Values are never logged or
  // dumped; a name or value holding a line break is refused.
  std::vector<std::pair<std::string, std::string>> headers;
  // Whole request, connecting included. Below 0: the setting "net.timeoutSeconds"; 0: none.
  float timeoutSeconds = -1;
  // Largest body taken. Below 0: "net.maxTextBytes" or "net.maxAudioBytes" by the answer kind.
  int64_t maxBytes = -1;
  // The decoded clip's name; empty: the URL's last path segment without ".mp3", unescaped.
  std::string clipName;
};

// One GET. Move-only; letting go of a running request cancels it.
class HttpRequest {
 public:
  HttpRequest() = default;  // no request: done, with an error
  HttpRequest(HttpRequest&& other) noexcept;
  HttpRequest& operator=(HttpRequest&& other) noexcept;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  ~HttpRequest();

  // Finished, well or not (what WaitFor waits for).
  bool IsDone() const;
  // Done without an error.
  bool Succeeded() const { return IsDone() && error().empty(); }
  const std::string& url() const;
  // Empty on success; otherwise why it failed, in English: curl's message ("Failed to connect to
  // 127.0.0.1 port 9: Connection refused", "Operation timed out after ..."), the status line of
  // an HTTP error ("HTTP/1.1 404 Not Found"), "Response larger than N bytes", "Not an MP3
  // file", "Truncated MP3 file", "Request cancelled".
  const std::string& error() const;
  // The body as received (also of an HTTP error, for diagnostics); empty for audio answers.
  const std::string& text() const;
  // The HTTP status of the last response (0 when none came).
  int responseCode() const;
  // The decoded clip of an AudioClip request that succeeded, else null.
  const AudioClipPtr& audioClip() const;
  // Body bytes received so far.
  size_t bytesReceived() const;
  // Stops the transfer now; the request is then done with the error "Request cancelled".
  void Cancel();

 private:
  friend class HttpClient;
  friend class detail::HttpCore;
  explicit HttpRequest(std::shared_ptr<detail::HttpTransfer> t) : t_(std::move(t)) {}
  std::shared_ptr<detail::HttpTransfer> t_;
};

// The world's HTTP service. Settings (read when it is made):
//   net.timeoutSeconds   default time-out of a request (30; 0 means none)
//   net.connectSeconds   time-out for connecting (10)
//   net.maxTextBytes     bound of a text answer (1 MiB)
//   net.maxAudioBytes    bound of an MP3 answer (8 MiB)
//   net.maxClipSeconds   bound of a decoded clip's length (300)
//   net.userAgent        the User-Agent header
class HttpClient final : public Service {
 public:
  struct Limits {
    float timeoutSeconds = 30;
    float connectSeconds = 10;
    int64_t maxTextBytes = 1 << 20;
    int64_t maxAudioBytes = 8 << 20;
    float maxClipSeconds = 300;
    std::string userAgent = "pk-http/1";
  };

  explicit HttpClient(World& world);
  HttpClient(World& world, Limits limits);
  ~HttpClient() override;

  // The world's client, made on first use.
  static HttpClient& Of(World& world);

  // Starts a GET at once; the answer arrives in a later frame. A request that cannot start (no
  // URL, a refused header) is done at once with its error.
  [[nodiscard]] HttpRequest Get(std::string url, HttpOptions options = {});
  // The same, answered through `done` in the frame it finishes, if `owner` still lives then.
  // Once the owner is gone the transfer is cancelled and `done` is never called.
  using Callback = std::function<void(const HttpRequest&)>;
  void Get(const Component& owner, std::string url, HttpOptions options, Callback done);

  // Advances every transfer without waiting and delivers what finished. The world calls this at
  // the end of each frame; tests may call it in between.
  void Poll();

  size_t activeCount() const;
  const Limits& limits() const { return limits_; }

  // Automation only (the script hook `call net wait [SECONDS]`): blocks, polling, until no
  // request is in flight or `maxSeconds` of real time have passed. False on the time-out. Game
  // code never calls this; the frame must not wait for the network.
  bool SettleForScript(float maxSeconds);

  void EndFrame(World&) override { Poll(); }
  // "net": the requests in flight and the last ones that finished (URL, status, error, size).
  void Dump(const World&, nlohmann::json& root) const override;

 private:
  Limits limits_;
  std::shared_ptr<detail::HttpCore> core_;
};

}  // namespace pk
