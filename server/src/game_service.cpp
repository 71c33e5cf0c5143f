#include "game_service.h"

#include <sys/random.h>

#include <array>
#include <map>
#include <set>
#include <stdexcept>

#include "clock.h"
#include "common/text.h"
#include "common/url.h"

namespace pk::server {
namespace {

using Query = std::map<std::string, std::string>;

HttpResponse Text(int status, std::string body, std::string note = {}) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.logNote = std::move(note);
  return r;
}

HttpResponse Forbidden() { return Text(403, "forbidden", "admin=denied"); }

std::string Get(const Query& q, const char* key) {
  auto it = q.find(key);
  return it == q.end() ? std::string() : it->second;
}

bool Has(const Query& q, const char* key) { return q.count(key) != 0; }

// Names and messages as the client makes them, bounded.
std::string NormalBounded(const std::string& raw, size_t maxCodePoints) {
  return std::string(Utf8Prefix(StringToNormal(raw), maxCodePoints));
}

bool HasControlCharacters(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

// The colour field of a chat line: "#" and 6 or 8 hex digits, or a plain colour name.
bool IsColour(const std::string& c) {
  if (c.empty()) return false;
  if (c[0] == '#') {
    if (c.size() != 7 && c.size() != 9) return false;
    for (size_t i = 1; i < c.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    return true;
  }
  if (c.size() > 20) return false;
  for (char ch : c)
    if (ch < 'a' || ch > 'z') return false;
  return true;
}

// Players get a steady colour of their own, picked from their name.
std::string ColourForName(const std::string& nick) {
  static constexpr std::array<const char*, 8> kPalette = {
      "#4FC3F7FF", "#81C784FF", "#FFB74DFF", "#BA68C8FF",
      "#F06292FF", "#4DB6ACFF", "#FFD54FFF", "#9575CDFF"};
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : nick) h = (h ^ c) * 1099511628211ull;
  return kPalette[h % kPalette.size()];
}

constexpr const char* kAdminColour = "#FF8000FF";
constexpr const char* kSupportNick = "support";

std::string PromoLine(const PromoCode& p) {
  return p.code + " " + p.prize + " " + (p.oneTime ? "oneTime" : "lot") + "\n";
}

// The administrator's user list: who wrote lately, newest first, each name once. Support
// notices are not a player, so they are left out.
HttpResponse RecentSenders(Store& store) {
  constexpr int kLookBack = 500;  // messages
  std::vector<ChatMessage> latest = store.LatestMessages(kLookBack);
  std::set<std::string> seen;
  std::string body;
  for (auto it = latest.rbegin(); it != latest.rend(); ++it) {
    if (it->nick == kSupportNick || !seen.insert(it->nick).second) continue;
    body += it->nick + "\n";
  }
  return Text(200, std::move(body), "admin=yes");
}

}  // namespace

std::string NewPromoCode() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 symbols
  std::array<unsigned char, 12> bytes{};
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    got += static_cast<size_t>(n);
  }
  std::string code;
  for (unsigned char b : bytes) code += kAlphabet[b & 31];
  return code;
}

std::string NormaliseBasePath(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() != '/') path += '/';
  return path;
}

GameService::GameService(Store& store, const ContentFolder& content, AdminAuth auth,
                         ServiceOptions options)
    : store_(store), content_(content), auth_(std::move(auth)), options_(std::move(options)) {
  options_.basePath = NormaliseBasePath(options_.basePath);
  options_.contentPath = NormaliseBasePath(options_.contentPath);
}

HttpResponse GameService::Handle(const HttpRequest& request) {
  if (request.method != "GET") return Text(405, "method not allowed");
  const std::string& target = request.target;
  if (target.size() > options_.maxTargetLength) return Text(414, "request too long");
  size_t qmark = target.find('?');
  std::string_view path = std::string_view(target).substr(0, qmark);
  std::string_view rawQuery =
      qmark == std::string::npos ? std::string_view() : std::string_view(target).substr(qmark + 1);

  // Content server: book.json and sounds/<name>.mp3, the name percent-decoded as one segment.
  if (path.rfind(options_.contentPath, 0) == 0) {
    std::string_view rest = path.substr(options_.contentPath.size());
    if (rest == "book.json") {
      const std::string* book = content_.Book();
      if (!book) return Text(404, "not found");
      HttpResponse r;
      r.contentType = "application/json; charset=utf-8";
      r.body = *book;
      return r;
    }
    constexpr std::string_view kSounds = "sounds/", kMp3 = ".mp3";
    if (rest.rfind(kSounds, 0) == 0 && rest.size() > kSounds.size() + kMp3.size() &&
        rest.compare(rest.size() - kMp3.size(), kMp3.size(), kMp3) == 0) {
      std::string_view segment =
          rest.substr(kSounds.size(), rest.size() - kSounds.size() - kMp3.size());
      if (segment.find('/') != std::string_view::npos) return Text(404, "not found");
      auto name = UrlDecode(segment, false);
      if (!name || !IsValidUtf8(*name)) return Text(400, "bad request");
      const std::string* clip = content_.Clip(*name);
      if (!clip) return Text(404, "not found");
      HttpResponse r;
      r.contentType = "audio/mpeg";
      r.body = *clip;
      return r;
    }
    return Text(404, "not found");
  }

  if (path.rfind(options_.basePath, 0) != 0) return Text(404, "not found");
  std::string_view endpoint = path.substr(options_.basePath.size());

  auto pairs = ParseQuery(rawQuery);
  if (!pairs) return Text(400, "bad request");
  Query query;
  for (auto& [k, v] : *pairs) {
    if (!IsValidUtf8(k) || !IsValidUtf8(v)) return Text(400, "bad request");
    query.emplace(k, v);  // the first of repeated keys counts
  }
  const bool admin = auth_.Allows(request.authorization);
  const int64_t now = NowMs();

  if (endpoint == "infoText.txt") {
    return Text(200, store_.GetSetting(kSettingInfoText).value_or(options_.defaultInfoText));
  }
  if (endpoint == "isRecordEnabled.txt") {
    return Text(200, store_.GetSetting(kSettingRecordEnabled).value_or("0"));
  }
  if (endpoint == "send.php") {
    // A note to the developers, kept as sent (bounded): it is never shown in the chat.
    std::string message(Utf8Prefix(Get(query, "message"), 1000));
    if (message.empty()) return Text(400, "empty");
    store_.AddFeedback(message, now);
    return Text(200, "ok");
  }

  if (endpoint == "Chat/getChat.php") {
    if (store_.GetSetting(kSettingChatEnabled).value_or("1") == "0")
      return Text(200, std::string("DISABLED") +
                           store_.GetSetting(kSettingChatNotice).value_or(kDefaultChatClosedNotice),
                  "chat=closed");
    std::string nick = NormalBounded(Get(query, "nickName"), options_.maxNameLength);
    if (!nick.empty() && store_.IsBanned(nick))
      return Text(200, std::string("DISABLED") + kBannedNotice, "chat=banned");
    std::string body;
    for (const auto& m : store_.LatestMessages(options_.chatWindow))
      body += m.nick + ":" + m.text + ":" + m.color + "\n";
    // The game reads any answer that starts with "DISABLED" as a closed chat, so a player named
    // "DISABLED..." at the top of the window would close it for everybody. The game skips an
    // empty first line, so one in front leaves every line as it is.
    if (body.rfind("DISABLED", 0) == 0) body.insert(0, "\n");
    return Text(200, std::move(body));
  }

  if (endpoint == "Chat/send.php") {
    std::string rank = Get(query, "rank");
    if (rank.empty()) rank = "user";
    if (rank != "user" && rank != "admin") return Text(400, "bad rank");
    const bool asAdmin = rank == "admin";
    if (asAdmin && !admin) return Forbidden();
    ChatMessage m;
    m.nick = NormalBounded(Get(query, "nickName"), options_.maxNameLength);
    m.text = NormalBounded(Get(query, "message"), options_.maxMessageLength);
    if (m.nick.empty() || m.text.empty()) return Text(400, "empty");
    // Support notices are shown without a name: only an administrator may write them.
    if (m.nick == kSupportNick && !asAdmin) return Forbidden();
    m.rank = rank;
    m.platform = std::string(Utf8Prefix(StringToNormal(Get(query, "platform")), 32));
    if (asAdmin) {
      std::string colour = Get(query, "color");
      m.color = IsColour(colour) ? colour : kAdminColour;
    } else {
      m.color = ColourForName(m.nick);
    }
    m.timeMs = now;
    switch (store_.PostMessage(m, asAdmin ? 0 : options_.messageIntervalMs)) {
      case PostResult::kStored:
        return Text(200, "ok", asAdmin ? "admin=yes" : "");
      case PostResult::kBanned:
        return Text(200, "banned");
      case PostResult::kTooSoon:
        return Text(429, "too many messages");
    }
  }

  if (endpoint == "Chat/users.php") return admin ? RecentSenders(store_) : Forbidden();

  if (endpoint == "Chat/banUser.php" || endpoint == "Chat/clear.php" ||
      endpoint == "PromoCodes/promos.txt" || endpoint == "PromoCodes/usedPromos.txt" ||
      endpoint == "PromoCodes/addPromo.php") {
    if (!admin) return Forbidden();

    if (endpoint == "Chat/banUser.php") {
      std::string nick = NormalBounded(Get(query, "nickName"), options_.maxNameLength);
      if (nick.empty()) return Text(400, "empty");
      return Text(200, store_.ToggleBan(nick) ? "banned" : "unbanned", "admin=yes");
    }
    if (endpoint == "Chat/clear.php") {
      store_.ClearChat();
      return Text(200, "ok", "admin=yes");
    }
    if (endpoint == "PromoCodes/promos.txt" || endpoint == "PromoCodes/usedPromos.txt") {
      std::string body;
      for (const auto& p : store_.Promos(endpoint == "PromoCodes/usedPromos.txt")) body += PromoLine(p);
      return Text(200, std::move(body), "admin=yes");
    }
    // addPromo.php: the server always draws the code itself.
    std::string prize = Get(query, "prize");
    std::string mode = Get(query, "oneTime");
    if (prize.empty() || HasControlCharacters(prize) || Utf8Length(prize) > 200)
      return Text(400, "bad prize");
    if (mode != "oneTime" && mode != "lot") return Text(400, "bad oneTime");
    if (Has(query, "generateAuto") && Get(query, "generateAuto") != "true")
      return Text(400, "codes are generated by the server");
    for (int attempt = 0; attempt < 5; ++attempt) {
      PromoCode p{NewPromoCode(), prize, mode == "oneTime", now, 0};
      if (store_.AddPromo(p)) return Text(200, p.code, "admin=yes");
    }
    return Text(500, "server error");
  }

  return Text(404, "not found");
}

}  // namespace pk::server
