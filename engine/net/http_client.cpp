/*
 * Runs HTTP GET requests on curl's multi interface without blocking the frame. HttpClient::Get
 * creates a transfer that is shared between the caller's HttpRequest and HttpCore, which holds it
 * while it is in flight. Poll moves the data, completes finished transfers and then calls the
 * waiting callbacks, so nothing finishes unless Poll is called. Letting go of an HttpRequest
 * cancels its transfer, and shutting the client down cancels the rest.
 */
#include "engine/net/http_client.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>

#include "engine/automation/script_calls.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/net/mp3_feed.h"

namespace pk {

namespace detail {

// State of one request, written by the core and curl's callbacks and read through HttpRequest.
// Curl keeps raw pointers to this object and to errbuf, so it must stay at its address until
// Release has freed the easy handle; the shared pointer in active_ sees to that.
struct HttpTransfer {
  std::string url;
  HttpAnswer answer = HttpAnswer::Text;
  int64_t maxBytes = 0;
  float maxClipSeconds = 0;
  std::string clipName;

  std::string body;
  std::string error;
  std::string statusLine;
  std::string abortReason;  // why a callback stopped the transfer
  int status = 0;
  size_t received = 0;
  AudioClipPtr clip;
  std::unique_ptr<Mp3Feed> mp3;
  bool done = false;

  // Set exactly while the transfer is attached to its core's multi handle.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::weak_ptr<HttpCore> core;
  char errbuf[CURL_ERROR_SIZE] = {0};
};

namespace {

// What the dump remembers of a request after its transfer has gone.
struct Finished {
  std::string url;
  int status = 0;
  std::string error;
  size_t bytes = 0;
};

constexpr size_t kRecentKept = 20;

std::string TooLarge(int64_t bound) { return "Response larger than " + std::to_string(bound) + " bytes"; }

// A line break would end the header early and begin another, and a zero byte would cut it short,
// since curl gets it as a C string.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos || s.find('\0') != std::string::npos; }

// "http://host/content/sounds/%d0%b0.mp3?x" -> "а"
std::string ClipNameFromUrl(const std::string& url) {
  // The query goes first, so that a slash inside it is not taken for the last one of the path.
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name that is just ".mp3" is kept whole rather than becoming empty.
  if (last.size() > 4 && last.compare(last.size() - 4, 4, ".mp3") == 0) last.resize(last.size() - 4);
  if (auto decoded = UrlDecode(last, false)) return *decoded;
  return last;
}

// The local static runs curl's global setup once, however many cores are created.
void InitCurlOnce() {
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)initialised;
}

// Curl calls this for each header line, without a terminating zero. Any return other than the full
// length would make curl abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpTransfer*>(user);
  const size_t len = size * count;
  std::string line(data, len);
  // After a redirect a new response begins: its status line replaces the last one.
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    t->statusLine = std::move(line);
  }
  return len;
}

// Takes one chunk of the body, either into the decoder or into the text. Returning 0 for a chunk
// makes curl stop with a write error, and abortReason then gives Complete the real cause.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpTransfer*>(user);
  const size_t len = size * count;
  // Checked before anything is stored: with a bound of 1000 and 900 received, a chunk of 200 is
  // refused and received stays at 900.
  if (static_cast<int64_t>(t->received + len) > t->maxBytes) {
    t->abortReason = TooLarge(t->maxBytes);
    return 0;
  }
  t->received += len;
  long code = 0;
  // A clip request answered with an error status carries a page and not audio, so its body is kept
  // as text and never reaches the decoder.
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (t->answer == HttpAnswer::AudioClip && code < 400) {
    if (!t->mp3->Feed(data, len)) {
      t->abortReason = t->mp3->error();
      return 0;
    }
  } else {
    t->body.append(data, len);
  }
  return len;
}

}  // namespace

// Owns the multi handle and every transfer in flight. Shared with the requests only weakly, so a
// request kept past its world's end (a routine destroyed late) finds it gone and lets go quietly.
class HttpCore {
 public:
  HttpCore() {
    InitCurlOnce();
    multi_ = curl_multi_init();
  }
  ~HttpCore() { Shutdown(); }

  // Sets up a transfer and attaches it to the multi handle. When something fails, the transfer
  // ends up done with an error and is not in active_, so callers see failures the same way as
  // those of a finished request.
  void Start(const std::shared_ptr<HttpTransfer>& t, const std::weak_ptr<HttpCore>& self,
             const HttpOptions& options, const HttpClient::Limits& limits) {
    if (t->url.empty()) return Fail(*t, "No URL");
    for (const auto& [name, value] : options.headers) {
      // A colon in the name would move the point where the name ends and the value begins.
      if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos)
        return Fail(*t, "Bad request header");
    }
    if (!multi_) return Fail(*t, "HTTP client unavailable");
    CURL* e = curl_easy_init();
    if (!e) return Fail(*t, "HTTP client unavailable");
    t->easy = e;
    t->core = self;
    if (t->answer == HttpAnswer::AudioClip) t->mp3 = std::make_unique<Mp3Feed>(t->maxClipSeconds);

    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Lets Poll get from curl's easy handle back to the transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    // Curl's timeouts must not rely on signals, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only the web: a URL built from a setting or an answer must not reach file:// or the like.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, limits.userAgent.c_str());
    // A negative option means the client's limit; 0 means no limit on the whole transfer.
    const float timeout = options.timeoutSeconds < 0 ? limits.timeoutSeconds : options.timeoutSeconds;
    if (timeout > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000 + 0.5f));
    float connect = limits.connectSeconds;
    // Connecting may not take longer than the whole request: a timeout of 5 s cuts a connect limit
    // of 10 s to 5 s, while one of 3 s stays.
    if (timeout > 0 && (connect <= 0 || timeout < connect)) connect = timeout;
    if (connect > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect * 1000 + 0.5f));
    // A Content-Length over the bound stops the transfer before the body comes; OnBody holds the
    // bound for answers without one.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBytes));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    // Curl copies each string but not the list itself, which therefore lives in the transfer until
    // Release.
    for (const auto& [name, value] : options.headers)
      t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      Release(*t);
      return Fail(*t, "HTTP client unavailable");
    }
    active_.push_back(t);
    // Get the connection going now rather than at the end of the frame.
    int running = 0;
    // A transfer that ends already here is still only completed by the next Poll, which reads
    // curl's messages.
    curl_multi_perform(multi_, &running);
  }

  // Stops a transfer that is still running (its holder let go or asked).
  void Cancel(HttpTransfer& t) {
    if (t.done) return;
    // Held to the end of the function, because the list's pointer may be the last one to the
    // transfer. Cancelled requests are not recorded, so they count neither as finished nor as
    // failed.
    auto keep = Detach(t);
    t.error = "Request cancelled";
    t.done = true;
  }

  // One round of network work. The flag stops a callback that calls Poll again from starting a
  // second round inside this one.
  void Poll() {
    if (!multi_ || polling_) return;
    polling_ = true;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      HttpTransfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      // The result is passed by value because the message is no longer valid once Complete removes
      // the handle.
      if (t) Complete(*t, msg->data.result);
    }
    // Callbacks run after curl's messages have been read, so requests they start or cancel cannot
    // disturb that loop.
    DeliverCallbacks();
    polling_ = false;
  }

  // Only queues the callback, even for a request that failed at once, so it never runs inside the
  // Get call that asked for it.
  void AddWaiter(Handle<Component> owner, HttpRequest request, HttpClient::Callback done) {
    waiters_.push_back(Waiter{owner, std::move(request), std::move(done)});
  }

  // Ends all work and can be called twice: the client calls it, and the core's destructor calls it
  // again. Afterwards multi_ is null, which turns Poll into a no-op and makes Start fail.
  void Shutdown() {
    // Callbacks first: their requests cancel themselves as they go.
    std::vector<Waiter> waiters = std::move(waiters_);
    waiters_.clear();
    waiters.clear();
    // Walks a copy, since Cancel erases from active_.
    for (auto& t : std::vector<std::shared_ptr<HttpTransfer>>(active_)) Cancel(*t);
    active_.clear();
    // Every easy handle must be off the multi handle before this.
    if (multi_) curl_multi_cleanup(multi_);
    multi_ = nullptr;
  }

  size_t activeCount() const { return active_.size(); }

  // Sleeps until a socket has something to do or the time is up; it moves no data itself.
  void WaitForActivity(int milliseconds) {
    if (multi_) curl_multi_poll(multi_, nullptr, 0, milliseconds, nullptr);
  }

  void Dump(nlohmann::json& out) const {
    out = nlohmann::json::object();
    auto& active = out["active"] = nlohmann::json::array();
    for (const auto& t : active_) active.push_back({{"url", t->url}, {"received", t->received}});
    out["finished"] = finishedCount_;
    out["failed"] = failedCount_;
    auto& recent = out["recent"] = nlohmann::json::array();
    for (const auto& f : recent_)
      recent.push_back({{"url", f.url}, {"status", f.status}, {"error", f.error}, {"bytes", f.bytes}});
  }

 private:
  // A callback with the component it belongs to. It owns the request, so erasing the entry also
  // cancels the transfer.
  struct Waiter {
    Handle<Component> owner;
    HttpRequest request;
    HttpClient::Callback done;
  };

  // For requests that never got going; they are recorded like the others.
  void Fail(HttpTransfer& t, std::string why) {
    t.error = std::move(why);
    t.done = true;
    Record(t);
  }

  // Settles the outcome of a transfer that curl has finished. The error comes from the most
  // specific source available: the HTTP status, the reason a callback gave, the size bound, then
  // curl's own text.
  void Complete(HttpTransfer& t, CURLcode rc) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    t.status = static_cast<int>(code);
    if (rc == CURLE_OK) {
      if (code >= 400) {
        // Gives the server's line, such as "HTTP/1.1 404 Not Found", or "HTTP 404" if none was
        // seen.
        t.error = t.statusLine.empty() ? "HTTP " + std::to_string(code) : t.statusLine;
      } else if (t.answer == HttpAnswer::AudioClip) {
        // Must come before Detach, which drops the decoder.
        t.clip = t.mp3->Finish(t.clipName.empty() ? ClipNameFromUrl(t.url) : t.clipName);
        if (!t.clip) t.error = t.mp3->error();
      }
    } else if (!t.abortReason.empty()) {
      t.error = t.abortReason;
    } else if (rc == CURLE_FILESIZE_EXCEEDED) {
      t.error = TooLarge(t.maxBytes);
    } else {
      t.error = t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(rc));
    }
    // Curl can report success without any status; that counts as a failure here.
    if (t.error.empty() && t.status == 0) t.error = "No response";
    auto keep = Detach(t);
    t.done = true;
    Record(t);
  }

  // Takes the transfer off the multi handle and frees its curl state. Returns the list's pointer,
  // which the caller holds while it finishes the transfer.
  [[nodiscard]] std::shared_ptr<HttpTransfer> Detach(HttpTransfer& t) {
    if (t.easy) {
      // Curl requires the handle to leave the multi handle before it is cleaned up.
      if (multi_) curl_multi_remove_handle(multi_, t.easy);
      Release(t);
    }
    t.mp3.reset();
    std::shared_ptr<HttpTransfer> keep;
    // Finds nothing for a transfer that is not in flight, and the result is then null.
    auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& p) { return p.get() == &t; });
    if (it != active_.end()) {
      keep = std::move(*it);
      active_.erase(it);
    }
    return keep;
  }

  static void Release(HttpTransfer& t) {
    if (t.easy) curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    // Freed after the easy handle, which refers to the list while it exists.
    if (t.headers) curl_slist_free_all(t.headers);
    t.headers = nullptr;
  }

  void Record(const HttpTransfer& t) {
    ++finishedCount_;
    if (!t.error.empty()) ++failedCount_;
    recent_.push_back(Finished{t.url, t.status, t.error, t.received});
    while (recent_.size() > kRecentKept) recent_.pop_front();
  }

  // Calls back every waiter whose request is done and drops those whose owner has gone. Erasing
  // moves the next entry to index i, so i only advances past requests still running.
  void DeliverCallbacks() {
    for (size_t i = 0; i < waiters_.size();) {
      Waiter& w = waiters_[i];
      if (!w.owner.Get()) {
        waiters_.erase(waiters_.begin() + static_cast<std::ptrdiff_t>(i));  // cancels its request
        continue;
      }
      if (!w.request.IsDone()) {
        ++i;
        continue;
      }
      // Moved out first, because a callback that starts a request may make waiters_ reallocate and
      // leave w dangling.
      Waiter ready = std::move(w);
      waiters_.erase(waiters_.begin() + static_cast<std::ptrdiff_t>(i));
      // The callback may start requests or end others' owners; it sees a consistent list.
      if (ready.owner.Get() && ready.done) ready.done(ready.request);
    }
  }

  CURLM* multi_ = nullptr;
  std::vector<std::shared_ptr<HttpTransfer>> active_;
  std::vector<Waiter> waiters_;
  std::deque<Finished> recent_;
  uint64_t finishedCount_ = 0;
  uint64_t failedCount_ = 0;
  bool polling_ = false;
};

}  // namespace detail

// ---------------------------------------------------------------- HttpRequest

namespace {
// The accessors return references, so they need lasting objects to refer to when there is no
// value.
const std::string kEmpty;
const std::string kNoRequest = "No request";
const AudioClipPtr kNoClip;
}  // namespace

HttpRequest::HttpRequest(HttpRequest&& other) noexcept : t_(std::move(other.t_)) {}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
  if (this != &other) {
    // The request held until now is cancelled, as if its handle had been destroyed.
    Cancel();
    t_ = std::move(other.t_);
  }
  return *this;
}

HttpRequest::~HttpRequest() { Cancel(); }

// An empty request counts as done, with the error "No request", so loops that wait for it end.
bool HttpRequest::IsDone() const { return !t_ || t_->done; }
const std::string& HttpRequest::url() const { return t_ ? t_->url : kEmpty; }
const std::string& HttpRequest::error() const {
  if (!t_) return kNoRequest;
  return t_->done ? t_->error : kEmpty;
}
// Empty until the transfer is done, so a partial body is never seen; bytesReceived shows the
// progress meanwhile.
const std::string& HttpRequest::text() const { return t_ && t_->done ? t_->body : kEmpty; }
int HttpRequest::responseCode() const { return t_ ? t_->status : 0; }
const AudioClipPtr& HttpRequest::audioClip() const { return t_ && t_->done ? t_->clip : kNoClip; }
size_t HttpRequest::bytesReceived() const { return t_ ? t_->received : 0; }

void HttpRequest::Cancel() {
  if (!t_ || t_->done) return;
  // The lock fails when the core no longer exists; then only the state is left to settle.
  if (auto core = t_->core.lock()) {
    core->Cancel(*t_);
  } else {
    t_->error = "Request cancelled";
    t_->done = true;
  }
}

// ---------------------------------------------------------------- HttpClient

namespace {
// Each setting falls back to the default that Limits itself carries.
HttpClient::Limits LimitsFrom(const Settings& s) {
  HttpClient::Limits l;
  l.timeoutSeconds = s.GetFloat("net.timeoutSeconds", l.timeoutSeconds);
  l.connectSeconds = s.GetFloat("net.connectSeconds", l.connectSeconds);
  l.maxTextBytes = s.GetInt("net.maxTextBytes", static_cast<int>(l.maxTextBytes));
  l.maxAudioBytes = s.GetInt("net.maxAudioBytes", static_cast<int>(l.maxAudioBytes));
  l.maxClipSeconds = s.GetFloat("net.maxClipSeconds", l.maxClipSeconds);
  l.userAgent = s.GetString("net.userAgent", l.userAgent);
  return l;
}
}  // namespace

HttpClient::HttpClient(World& world) : HttpClient(world, LimitsFrom(world.settings())) {}

HttpClient::HttpClient(World&, Limits limits)
    : limits_(std::move(limits)), core_(std::make_shared<detail::HttpCore>()) {}

// Shut down while core_ still holds the core, so that requests being cancelled can lock their weak
// pointers and detach properly.
HttpClient::~HttpClient() { core_->Shutdown(); }

HttpClient& HttpClient::Of(World& world) { return world.EnsureService<HttpClient>(); }

HttpRequest HttpClient::Get(std::string url, HttpOptions options) {
  auto t = std::make_shared<detail::HttpTransfer>();
  t->url = std::move(url);
  t->answer = options.answer;
  // A negative bound picks the limit for the kind of answer. An explicit 0 is kept, and OnBody
  // then refuses any body.
  t->maxBytes = options.maxBytes >= 0 ? options.maxBytes
                : options.answer == HttpAnswer::AudioClip ? limits_.maxAudioBytes
                                                          : limits_.maxTextBytes;
  t->maxClipSeconds = limits_.maxClipSeconds;
  t->clipName = std::move(options.clipName);
  core_->Start(t, core_, options, limits_);
  return HttpRequest(std::move(t));
}

void HttpClient::Get(const Component& owner, std::string url, HttpOptions options, Callback done) {
  // The owner is kept as a handle: if it is destroyed before the answer comes, the request is
  // cancelled and the callback is not called.
  core_->AddWaiter(owner.handle(), Get(std::move(url), std::move(options)), std::move(done));
}

void HttpClient::Poll() { core_->Poll(); }

size_t HttpClient::activeCount() const { return core_->activeCount(); }

// Blocks until no transfer is in flight or the time is up. Requests started by callbacks during
// the wait are waited for too, as the count is read again after each Poll.
bool HttpClient::SettleForScript(float maxSeconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(maxSeconds * 1000));
  Poll();
  while (core_->activeCount() > 0) {
    if (Clock::now() >= deadline) return false;
    // Short waits keep the deadline check timely even when the network is silent.
    core_->WaitForActivity(10);
    Poll();
  }
  return true;
}

namespace {

// `call net wait [SECONDS]`: headless runs play frames far faster than real time while the
// network keeps real time, so a script that must see an answer lets the requests finish first.
const bool kScriptHookRegistered = [] {
  // Registered while static objects are initialised, so scripts can use the call without any setup
  // by the app.
  automation::RegisterCall("net", [](World& world, const std::vector<std::string>& args, std::string& error) {
    double seconds = 10;
    bool ok = !args.empty() && args[0] == "wait" && args.size() <= 2;
    if (ok && args.size() == 2) {
      const std::string& a = args[1];
      auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), seconds);
      // The whole argument must be a number: "5" passes, while "5s" stops at the s and is refused.
      ok = ec == std::errc() && p == a.data() + a.size() && seconds > 0 && seconds <= 600;
    }
    if (!ok) {
      error = "net takes: wait [SECONDS] (up to 600)";
      return false;
    }
    // Looks the client up without creating it; where none exists there is nothing to wait for, and
    // the call succeeds.
    HttpClient* client = world.GetService<HttpClient>();
    if (!client || client->SettleForScript(static_cast<float>(seconds))) return true;
    error = std::to_string(client->activeCount()) + " request(s) still in flight after " +
            (args.size() == 2 ? args[1] : std::string("10")) + " s";
    return false;
  });
  return true;
}();

}  // namespace

void HttpClient::Dump(const World&, nlohmann::json& root) const { core_->Dump(root["net"]); }

}  // namespace pk
