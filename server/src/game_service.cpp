/*
 * Turns one HTTP request into an answer in up to three steps: Parse checks the method, length and
 * path and splits the query, AnswerFromMemory tries the content table and the chat snapshot, and
 * HandleStored does the rest against the store. HandleFast runs just the first two, and when it
 * returns false the caller goes on to Handle, which starts again from the parse. Posting, banning
 * and clearing call Refreshed after the store has changed, which keeps the snapshot that polls
 * read in step with it.
 */
#include "game_service.h"

#include <sys/random.h>

#include <array>
#include <map>
#include <set>
#include <stdexcept>

#include "canonical_name.h"
#include "chat_cache.h"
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
  // The cut comes after normalisation, so the limit counts the characters that are kept, not those
  // that were sent.
  return std::string(Utf8Prefix(StringToNormal(raw), maxCodePoints));
}

// The cast matters where char is signed: the bytes of a Cyrillic letter are 128 or more and would
// otherwise be negative, and so count as below 32.
bool HasControlCharacters(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  return false;
}

// The colour field of a chat line: "#" and 6 or 8 hex digits, or a plain colour name.
bool IsColour(const std::string& c) {
  if (c.empty()) return false;
  if (c[0] == '#') {
    // The length includes the "#", so "#FF8000" (7) and "#FF8000FF" (9) can pass and "#F80"
    // cannot.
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

// Gives a line such as "ABCDEFGH2345 100 coins lot". The prize may hold spaces, so a reader must
// take the code from the front and the mode from the end. addPromo.php refuses control characters,
// which keeps a newline in a prize from splitting the line.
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
  // Walking backwards makes the first sighting of a name its latest message; insert reports false
  // for later ones. Messages from A, B, A give "A" and then "B".
  for (auto it = latest.rbegin(); it != latest.rend(); ++it) {
    if (it->nick == kSupportNick || !seen.insert(it->nick).second) continue;
    body += it->nick + "\n";
  }
  return Text(200, std::move(body), "admin=yes");
}

// Endpoints that change something: a HEAD (which must change nothing) is refused there.
bool Writes(std::string_view endpoint) {
  // The handlers below never look at the method, so a new endpoint that writes must be named here
  // too, or a HEAD would carry out its change.
  return endpoint == "send.php" || endpoint == "Chat/send.php" || endpoint == "Chat/banUser.php" ||
         endpoint == "Chat/clear.php" || endpoint == "PromoCodes/addPromo.php";
}

}  // namespace

std::string ColourForName(const std::string& nickKey) {
  // None of these is the support notices' or the administrator's colour, so a player's line
  // can never pass for one of theirs.
  static constexpr std::array<const char*, 8> kPalette = {
      "#4FC3F7FF", "#81C784FF", "#FFB74DFF", "#BA68C8FF",
      "#F06292FF", "#4DB6ACFF", "#AED581FF", "#9575CDFF"};
  // Each byte is mixed in by xor and a multiply that wraps at 64 bits. There is no random seed, so
  // a key keeps its colour across restarts; changing a constant or the palette's size would
  // recolour players' new messages.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : nickKey) h = (h ^ c) * 1099511628211ull;
  return kPalette[h % kPalette.size()];
}

std::string NewPromoCode() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 symbols
  std::array<unsigned char, 12> bytes{};
  size_t got = 0;
  // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so the loop goes
  // on from what it already has until all 12 are filled.
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    got += static_cast<size_t>(n);
  }
  std::string code;
  // The low 5 bits choose the symbol: byte 33 gives index 1, "B". As 256 is a multiple of 32, each
  // symbol is equally likely; an alphabet of another length would need a different draw.
  for (unsigned char b : bytes) code += kAlphabet[b & 31];
  return code;
}

// The first step leaves at least one character for back() to read. "game" becomes "/game" and then
// "/game/". Parse relies on the closing slash when it matches by prefix: without it "/gamer/x"
// would count as lying under "/game".
std::string NormaliseBasePath(std::string path) {
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() != '/') path += '/';
  return path;
}

// endpoint is a view into the request's target, so a Route must not outlive its HttpRequest. The
// query holds its own copies.
struct GameService::Route {
  bool content = false;
  std::string_view endpoint;  // below the base path or the content path
  Query query;                // game endpoints only
};

GameService::GameService(Store& store, const ContentFolder& content, AdminAuth auth,
                         ServiceOptions options, LimitLog* limitLog, LogSink log)
    : store_(store),
      content_(content),
      auth_(std::move(auth)),
      options_(std::move(options)),
      limitLog_(limitLog),
      log_(std::move(log)),
      sendLimiter_(options_.sendRate, options_.sendBurst),
      feedbackLimiter_(options_.feedbackRate, options_.feedbackBurst) {
  options_.basePath = NormaliseBasePath(options_.basePath);
  options_.contentPath = NormaliseBasePath(options_.contentPath);
  // These names go through the same normalising, cutting and keying as a sender's nickName in
  // Chat/send.php; otherwise the lookup in Reserved would miss them. A name with an empty key
  // reserves nothing.
  for (const std::string& name : {std::string(kSupportNick), std::string("admin"), options_.adminName})
    if (auto key = CanonicalName(NormalBounded(name, options_.maxNameLength)); !key.empty())
      reservedKeys_.insert(key);
  // Bans stored before names had keys were exact names; from now on they are keys.
  if (store_.GetSetting(kSettingBansKeyed).value_or("0") != "1") {
    // The flag is set only after the rekeying, so a failure in between makes the next start do it
    // again.
    store_.RekeyBans([](const std::string& nick) { return CanonicalName(nick); });
    store_.SetSetting(kSettingBansKeyed, "1");
  }
  // Made after the bans have become keys, because chat polls compare its bannedKeys with the
  // result of CanonicalName.
  cache_ = std::make_unique<ChatCache>(store_, options_.chatWindow, log_);
}

// Defined here, where ChatCache is a complete type, as the unique_ptr needs that to delete it.
GameService::~GameService() = default;

bool GameService::Reserved(const std::string& nickKey) const { return reservedKeys_.count(nickKey) != 0; }

// Letting an exception out would report an error for a message that is already stored, and the
// player would send it again.
void GameService::Refreshed() {
  // The change is committed; should the rebuild fail, the store's change watch brings it.
  try {
    cache_->Refresh();
  } catch (const std::exception& e) {
    if (log_) log_(std::string("chat cache: rebuild failed: ") + e.what());
  }
}

// On false, error holds the finished answer; on true it is untouched and route is filled.
bool GameService::Parse(const HttpRequest& request, Route& route, HttpResponse& error) const {
  if (request.method != "GET" && request.method != "HEAD") {
    error = Text(405, "method not allowed");
    return false;
  }
  const std::string& target = request.target;
  if (target.size() > options_.maxTargetLength) {
    error = Text(414, "request too long");
    return false;
  }
  size_t qmark = target.find('?');
  std::string_view path = std::string_view(target).substr(0, qmark);
  std::string_view rawQuery =
      qmark == std::string::npos ? std::string_view() : std::string_view(target).substr(qmark + 1);
  // The content path is tested first, so it wins when it lies inside the base path, as
  // "/game/content/" does in "/game/". Content requests return before the query is parsed, so a
  // malformed query does not matter to them.
  if (path.rfind(options_.contentPath, 0) == 0) {
    route.content = true;
    route.endpoint = path.substr(options_.contentPath.size());
    return true;
  }
  if (path.rfind(options_.basePath, 0) != 0) {
    error = Text(404, "not found");
    return false;
  }
  route.endpoint = path.substr(options_.basePath.size());
  auto pairs = ParseQuery(rawQuery);
  if (!pairs) {
    error = Text(400, "bad request");
    return false;
  }
  for (auto& [k, v] : *pairs) {
    if (!IsValidUtf8(k) || !IsValidUtf8(v)) {
      error = Text(400, "bad request");
      return false;
    }
    route.query.emplace(k, v);  // the first of repeated keys counts
  }
  if (request.method == "HEAD" && Writes(route.endpoint)) {
    error = Text(405, "method not allowed");
    return false;
  }
  return true;
}

// True also covers refusals: Parse has then put the error into response, and nothing is left for
// Handle to do.
bool GameService::HandleFast(const HttpRequest& request, HttpResponse& response) {
  Route route;
  if (!Parse(request, route, response)) return true;
  return AnswerFromMemory(route, response);
}

// Repeats the parse and the memory step, so the answer is complete whether or not HandleFast was
// called before.
HttpResponse GameService::Handle(const HttpRequest& request) {
  Route route;
  HttpResponse response;
  if (!Parse(request, route, response)) return response;
  if (AnswerFromMemory(route, response)) return response;
  return HandleStored(route, request);
}

// Writes r only when it returns true. Each path under the content path is settled here, unknown
// ones with a 404, so none of them goes on to the store.
bool GameService::AnswerFromMemory(const Route& route, HttpResponse& r) {
  if (route.content) {
    // Content server: book.json and sounds/<name>.mp3, the name percent-decoded as one segment.
    std::string_view rest = route.endpoint;
    if (rest == "book.json") {
      const std::string* book = content_.Book();
      if (!book) return r = Text(404, "not found"), true;
      r = HttpResponse{};
      r.contentType = "application/json; charset=utf-8";
      r.body = *book;
      return true;
    }
    constexpr std::string_view kSounds = "sounds/", kMp3 = ".mp3";
    // The length must exceed 7 + 4 = 11, so "sounds/.mp3", with no name in it, falls through to
    // the 404 and the substr below has at least one character.
    if (rest.rfind(kSounds, 0) == 0 && rest.size() > kSounds.size() + kMp3.size() &&
        rest.compare(rest.size() - kMp3.size(), kMp3.size(), kMp3) == 0) {
      std::string_view segment =
          rest.substr(kSounds.size(), rest.size() - kSounds.size() - kMp3.size());
      // Slashes are looked for before decoding: "a/b" is refused, while "a%2Fb" is one segment and
      // is looked up as the clip name "a/b", a key in the table and not a path.
      if (segment.find('/') != std::string_view::npos) return r = Text(404, "not found"), true;
      auto name = UrlDecode(segment, false);
      if (!name || !IsValidUtf8(*name)) return r = Text(400, "bad request"), true;
      const std::string* clip = content_.Clip(*name);
      if (!clip) return r = Text(404, "not found"), true;
      r = HttpResponse{};
      r.contentType = "audio/mpeg";
      r.body = *clip;
      return true;
    }
    return r = Text(404, "not found"), true;
  }

  if (route.endpoint == "Chat/getChat.php") {
    const ChatSnapshot& snapshot = cache_->Get();
    if (!snapshot.chatOpen) return r = Text(200, snapshot.closedBody, "chat=closed"), true;
    if (!snapshot.bannedKeys.empty()) {
      // Cut and keyed exactly as in Chat/banUser.php, so a banned player is matched by key under
      // other spellings too.
      std::string nick = NormalBounded(Get(route.query, "nickName"), options_.maxNameLength);
      if (!nick.empty() && snapshot.bannedKeys.count(CanonicalName(nick)))
        return r = Text(200, std::string("DISABLED") + kBannedNotice, "chat=banned"), true;
    }
    r = Text(200, snapshot.windowBody);
    return true;
  }
  return false;
}

HttpResponse GameService::HandleStored(const Route& route, const HttpRequest& request) {
  const Query& query = route.query;
  const std::string_view endpoint = route.endpoint;
  const bool admin = auth_.Allows(request.authorization);
  const int64_t now = NowMs();
  // The same limit name goes into the limit log and the request's own log note, so the two can be
  // matched. limitLog_ may be null.
  auto refuse = [&](const std::string& limit) {
    if (limitLog_) limitLog_->Bite(limit, "address " + request.limitKey);
    return Text(429, "too many requests", "limit=" + limit);
  };

  if (endpoint == "infoText.txt") {
    return Text(200, store_.GetSetting(kSettingInfoText).value_or(options_.defaultInfoText));
  }
  if (endpoint == "isRecordEnabled.txt") {
    return Text(200, store_.GetSetting(kSettingRecordEnabled).value_or("0"));
  }
  if (endpoint == "send.php") {
    // A note to the developers, kept as sent (bounded): it is never shown in the chat. Anyone
    // may send one, so what a client can store is bounded by a rate, a size and a retention.
    std::string message(Utf8Prefix(Get(query, "message"), options_.maxFeedbackLength));
    // Checked before the limiter, so an empty note does not use up the sender's allowance.
    if (message.empty()) return Text(400, "empty");
    if (!feedbackLimiter_.Allow(request.limitKey)) return refuse("feedbackRate");
    store_.AddFeedback(message, now, options_.feedbackRetention);
    return Text(200, "ok");
  }

  if (endpoint == "Chat/send.php") {
    std::string rank = Get(query, "rank");
    if (rank.empty()) rank = "user";
    if (rank != "user" && rank != "admin") return Text(400, "bad rank");
    // Valid credentials alone do not make this an administrator's message; the request must also
    // ask for rank=admin. Without it the reserved names, the rate limit and the interval apply to
    // administrators as well.
    const bool asAdmin = rank == "admin";
    if (asAdmin && !admin) return Forbidden();
    ChatMessage m;
    m.nick = NormalBounded(Get(query, "nickName"), options_.maxNameLength);
    m.text = NormalBounded(Get(query, "message"), options_.maxMessageLength);
    if (m.nick.empty() || m.text.empty()) return Text(400, "empty");
    m.nickKey = CanonicalName(m.nick);
    // A nick can be non-empty and still have an empty key. Chat/banUser.php refuses such keys, so
    // its writer could not be banned.
    if (m.nickKey.empty()) return Text(400, "empty");
    // Support notices are shown without a name, and the administrators' names are theirs:
    // only an administrator may write under them, however the name is spelt.
    if (!asAdmin && Reserved(m.nickKey)) return Text(403, "forbidden", "name=reserved");
    // Comes after the checks on the input, so a message refused for its content does not count
    // against the address.
    if (!asAdmin && !sendLimiter_.Allow(request.limitKey)) return refuse("sendRate");
    m.rank = rank;
    m.platform = std::string(Utf8Prefix(StringToNormal(Get(query, "platform")), 32));
    if (asAdmin) {
      std::string colour = Get(query, "color");
      // A missing or malformed colour is replaced, not refused.
      m.color = IsColour(colour) ? colour : kAdminColour;
    } else {
      // The player's own "color" parameter is not read. The colour follows the key, so spellings
      // that share a key share it too.
      m.color = ColourForName(m.nickKey);
    }
    m.timeMs = now;
    int64_t interval = 0;  // administrators write as often as they need
    // With the defaults this is 5000 - 250 = 4750 ms. A tolerance as large as the interval would
    // give 0 or less, and 0 stands for no interval, so the result is kept at 1 or more.
    if (!asAdmin && options_.messageIntervalMs > 0)
      interval = std::max<int64_t>(1, options_.messageIntervalMs - options_.messageToleranceMs);
    switch (store_.PostMessage(m, interval, options_.chatRetention)) {
      case PostResult::kStored:
        Refreshed();
        return Text(200, "ok", asAdmin ? "admin=yes" : "");
      // A banned sender gets status 200 with the verdict in the body, whereas a message sent too
      // soon gets a 429. Neither rebuilds the snapshot.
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
    // One check guards all five endpoints named above. The last, addPromo.php, has no test of its
    // own: another endpoint added to that condition must return before the promo code part, or it
    // would create a code.
    if (!admin) return Forbidden();

    if (endpoint == "Chat/banUser.php") {
      std::string nick = NormalBounded(Get(query, "nickName"), options_.maxNameLength);
      std::string key = CanonicalName(nick);
      if (key.empty()) return Text(400, "empty");
      // This is a toggle, so repeating the same request lifts the ban again.
      bool banned = store_.ToggleBan(key);
      Refreshed();
      return Text(200, banned ? "banned" : "unbanned", "admin=yes");
    }
    if (endpoint == "Chat/clear.php") {
      store_.ClearChat();
      Refreshed();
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
    // generateAuto may be left out or be "true". Another value is refused openly, so the caller
    // does not believe that a code of its own was taken.
    if (Has(query, "generateAuto") && Get(query, "generateAuto") != "true")
      return Text(400, "codes are generated by the server");
    // When AddPromo returns false, the next round draws a fresh code. After five failures the
    // request ends with a 500 instead of looping on.
    for (int attempt = 0; attempt < 5; ++attempt) {
      PromoCode p{NewPromoCode(), prize, mode == "oneTime", now, 0};
      if (store_.AddPromo(p)) return Text(200, p.code, "admin=yes");
    }
    return Text(500, "server error");
  }

  return Text(404, "not found");
}

}  // namespace pk::server
