// The same storage tests on SQLite and on a real PostgreSQL (PUFKIN_TEST_PG).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "support.h"

namespace pk::server::test {
namespace {

// Each test below written with TEST_P runs once per backend name, against a database of its own,
// so both engines must give the same answers. SetUp makes the database and opens one store on it;
// tests that need a second connection open another through db_. Times are plain numbers handed in
// by the tests, so rate and age limits are checked without sleeping.
class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so no database is created and the test body does not run.
    // SQLite needs no such setting.
    if (GetParam() == "postgresql" && !TestPostgresUrl())
      GTEST_SKIP() << "PUFKIN_TEST_PG is not set: start one with scripts/start-test-postgres.sh";
    db_ = std::make_unique<TestDatabase>(GetParam());
    store_ = db_->Open();
  }

  // The id starts at 0 and PostMessage fills it in, which is why callers keep the message in a
  // non-const variable. nickKey is left unset here; tests about sender keys assign it themselves.
  ChatMessage Msg(const std::string& nick, const std::string& text, int64_t timeMs) {
    return ChatMessage{0, nick, text, "user", "#FFFFFFFF", "Android", timeMs};
  }

  // Declared before store_ on purpose: members are destroyed in reverse order, so the store is
  // gone before the database it was opened on.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, ChatWindowKeepsOrderAndFields) {
  for (int i = 0; i < 7; ++i) {
    auto m = Msg("user" + std::to_string(i % 3), "text " + std::to_string(i), 1000 + i);
    ASSERT_EQ(store_->PostMessage(m, 0), PostResult::kStored);
    EXPECT_GT(m.id, 0);
  }
  auto latest = store_->LatestMessages(5);
  ASSERT_EQ(latest.size(), 5u);
  // Seven messages with a window of five leave texts 2 to 6, oldest first. The first one is i = 2,
  // hence user2 (2 % 3) and time 1002 below.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(latest[i].text, "text " + std::to_string(i + 2));
  EXPECT_EQ(latest[0].nick, "user2");
  EXPECT_EQ(latest[0].platform, "Android");
  EXPECT_EQ(latest[0].timeMs, 1002);
  EXPECT_EQ(store_->AllMessages().size(), 7u);
  store_->ClearChat();
  EXPECT_TRUE(store_->LatestMessages(50).empty());
}

// The second argument of PostMessage is the least gap in milliseconds between two messages of one
// sender. After a message at 10,000 with a gap of 5000, 14,999 is refused and 15,000 passes, so
// the bound itself is allowed.
TEST_P(StoreTest, RateRuleAndBansAreCheckedWithTheInsert) {
  auto a = Msg("Вася", "раз", 10'000);
  EXPECT_EQ(store_->PostMessage(a, 5000), PostResult::kStored);
  auto b = Msg("Вася", "два", 14'999);
  EXPECT_EQ(store_->PostMessage(b, 5000), PostResult::kTooSoon);
  auto other = Msg("Петя", "привет", 14'999);
  EXPECT_EQ(store_->PostMessage(other, 5000), PostResult::kStored);
  auto c = Msg("Вася", "три", 15'000);
  EXPECT_EQ(store_->PostMessage(c, 5000), PostResult::kStored);
  // A gap of 0 turns the rate rule off: this comes 1 ms after the previous message. It does not
  // lift a ban, as the kBanned result below shows.
  auto exempt = Msg("Вася", "четыре", 15'001);
  EXPECT_EQ(store_->PostMessage(exempt, 0), PostResult::kStored);

  // ToggleBan returns the new state: true when the name is now banned, false when the ban was just
  // lifted.
  EXPECT_TRUE(store_->ToggleBan("Вася"));
  EXPECT_TRUE(store_->IsBanned("Вася"));
  EXPECT_FALSE(store_->IsBanned("вася"));  // names are exact
  auto d = Msg("Вася", "пять", 99'000);
  EXPECT_EQ(store_->PostMessage(d, 0), PostResult::kBanned);
  EXPECT_FALSE(store_->ToggleBan("Вася"));
  EXPECT_FALSE(store_->IsBanned("Вася"));
  EXPECT_EQ(store_->PostMessage(d, 0), PostResult::kStored);
  // The stored ones are a, other, c, exempt and the second try of d; refused messages leave no
  // row.
  EXPECT_EQ(store_->AllMessages().size(), 5u);
}

TEST_P(StoreTest, HostileTextIsDataNotSql) {
  const std::string hostile[] = {"'; DROP TABLE messages; --", "\" OR 1=1 --", "a'); DELETE FROM bans;",
                                 "$1 $2 ?1 %s \\x00", "Robert'); --"};
  for (const auto& h : hostile) {
    // All these messages carry time 1, so the order checked after the loop has to follow
    // insertion, not the clock. The post comes before the ban, which would otherwise refuse it.
    auto m = Msg(h, h, 1);
    ASSERT_EQ(store_->PostMessage(m, 0), PostResult::kStored);
    EXPECT_TRUE(store_->ToggleBan(h));
    store_->SetSetting(h, h);
    EXPECT_EQ(store_->GetSetting(h), h);
    EXPECT_TRUE(store_->AddPromo({h, h, true, 1, 0}));
  }
  auto all = store_->AllMessages();
  ASSERT_EQ(all.size(), std::size(hostile));
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].text, hostile[i]);
  EXPECT_EQ(store_->Promos(false).size(), std::size(hostile));
}

TEST_P(StoreTest, PromoCodesOneTimeAndReusable) {
  ASSERT_TRUE(store_->AddPromo({"AAAA", "coins_100", true, 1, 0}));
  ASSERT_TRUE(store_->AddPromo({"BBBB", "clothes_Шляпа", false, 2, 0}));
  EXPECT_FALSE(store_->AddPromo({"AAAA", "points_5", false, 3, 0}));  // a code is never overwritten

  auto current = store_->Promos(false);
  ASSERT_EQ(current.size(), 2u);
  EXPECT_EQ(current[0].code, "AAAA");
  EXPECT_EQ(current[0].prize, "coins_100");
  EXPECT_TRUE(current[0].oneTime);
  EXPECT_EQ(current[1].prize, "clothes_Шляпа");
  EXPECT_FALSE(current[1].oneTime);
  // Promos(true) lists codes that have been redeemed, Promos(false) those that can still be. A
  // reusable code that has been redeemed belongs to both lists, as BBBB shows further down.
  EXPECT_TRUE(store_->Promos(true).empty());

  EXPECT_EQ(store_->RedeemPromo("AAAA", 10), RedeemResult::kRedeemed);
  EXPECT_EQ(store_->RedeemPromo("AAAA", 11), RedeemResult::kAlreadyUsed);
  EXPECT_EQ(store_->RedeemPromo("BBBB", 12), RedeemResult::kRedeemed);
  EXPECT_EQ(store_->RedeemPromo("BBBB", 13), RedeemResult::kRedeemed);
  EXPECT_EQ(store_->RedeemPromo("CCCC", 14), RedeemResult::kUnknown);

  current = store_->Promos(false);
  ASSERT_EQ(current.size(), 1u);  // the used one-time code has left the current list
  EXPECT_EQ(current[0].code, "BBBB");
  auto used = store_->Promos(true);
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[1].uses, 2);
}

TEST_P(StoreTest, SettingsAndFeedback) {
  EXPECT_FALSE(store_->GetSetting("infoText"));
  store_->SetSetting("infoText", "Строка 1\n<b>Строка 2</b>");
  // A second write under the same key replaces the value, and line breaks must come back
  // unchanged, including the carriage return.
  store_->SetSetting("infoText", "Новая\r\nстрока");
  EXPECT_EQ(store_->GetSetting("infoText"), "Новая\r\nстрока");
  store_->AddFeedback("спасибо", 1);
  store_->AddFeedback("ещё", 2);
  EXPECT_EQ(store_->Feedback(), (std::vector<std::string>{"спасибо", "ещё"}));
}

TEST_P(StoreTest, ConcurrentSendersLoseNothingAndRateRuleHolds) {
  // Two stores on one database stand for two server processes behind a balancer.
  auto second = db_->Open();
  constexpr int kThreads = 8, kEach = 25;
  std::atomic<int> stored{0}, tooSoon{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads use the second store and even ones the first, so there is contention both
      // between the stores and among the four threads sharing each.
      Store& s = t % 2 ? *second : *store_;
      for (int i = 0; i < kEach; ++i) {
        auto m = Msg("s" + std::to_string(t), std::to_string(i), 1000 + i);
        ASSERT_EQ(s.PostMessage(m, 0), PostResult::kStored);
        ++stored;
        // Everyone hammers one name at the same instant: exactly one may pass.
        auto same = Msg("shared", "x", 1);
        // Each attempt has time 1, so once one is stored the others are 0 ms after it and fall
        // under the 5000 gap. If the check and the insert were separate steps, two threads could
        // both pass.
        if (s.PostMessage(same, 5000) == PostResult::kTooSoon) ++tooSoon;
      }
    });
  }
  for (auto& t : threads) t.join();
  auto all = store_->AllMessages();
  // 8 * 25 = 200 messages under the threads' own names plus the single "shared" one make 201; the
  // other 199 shared attempts must be kTooSoon.
  EXPECT_EQ(all.size(), size_t(kThreads * kEach + 1));
  EXPECT_EQ(tooSoon.load(), kThreads * kEach - 1);
  std::map<std::string, int> next;
  for (const auto& m : all) {
    if (m.nick == "shared") continue;
    // The counter for a new name starts at 0, so each sender's texts must read 0, 1, 2 and so on,
    // however the threads interleaved.
    EXPECT_EQ(std::stoi(m.text), next[m.nick]++) << m.nick;  // each sender's order is kept
  }
}

TEST_P(StoreTest, RetentionByCountAndAge) {
  const int64_t day = 24LL * 3600 * 1000, now = 100 * day;
  for (int i = 0; i < 10; ++i) {
    auto m = Msg("n" + std::to_string(i), std::to_string(i), now - (10 - i) * day);  // 10 days ago .. yesterday
    ASSERT_EQ(store_->PostMessage(m, 0), PostResult::kStored);
    store_->AddFeedback(std::to_string(i), now - (10 - i) * day);
  }
  store_->PruneChat({0, 0}, now);  // no bound: nothing goes
  EXPECT_EQ(store_->AllMessages().size(), 10u);
  // The limits are a count, then an age in milliseconds, and 0 switches either off. Keeping six of
  // ten drops 0 to 3, so "4" becomes the oldest.
  store_->PruneChat({6, 0}, now);
  auto kept = store_->AllMessages();
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept.front().text, "4");
  // Message i is 10 - i days old, so "7" is exactly three days old and stays: only strictly older
  // ones go.
  store_->PruneChat({0, 3 * day}, now);  // messages of the last three days stay
  kept = store_->AllMessages();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front().text, "7");

  // Feedback still has all ten entries here, since pruning the chat must not touch it. Four by
  // count leaves 6 to 9; then two days keeps "8", which is exactly at the limit.
  store_->PruneFeedback({4, 0}, now);
  EXPECT_EQ(store_->Feedback(), (std::vector<std::string>{"6", "7", "8", "9"}));
  store_->PruneFeedback({0, 2 * day}, now);
  EXPECT_EQ(store_->Feedback(), (std::vector<std::string>{"8", "9"}));
}

TEST_P(StoreTest, RateRuleAndBansGoByTheSendersKey) {
  auto a = Msg("Вася", "раз", 10'000);
  a.nickKey = "vasya";
  ASSERT_EQ(store_->PostMessage(a, 5000), PostResult::kStored);
  // The name is spelled differently but the key is the same, so 1000 ms after the first message it
  // counts as the same sender.
  auto b = Msg("ВАСЯ", "два", 11'000);
  b.nickKey = "vasya";
  EXPECT_EQ(store_->PostMessage(b, 5000), PostResult::kTooSoon);
  EXPECT_TRUE(store_->ToggleBan("vasya"));
  EXPECT_EQ(store_->PostMessage(b, 0), PostResult::kBanned);
  EXPECT_EQ(store_->BannedKeys(), std::vector<std::string>{"vasya"});
  auto all = store_->AllMessages();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].nick, "Вася");  // shown as typed
  EXPECT_EQ(all[0].nickKey, "vasya");

  ASSERT_TRUE(store_->ToggleBan("Old Name"));
  // The callback maps each banned key to its new form and returns the others unchanged, so "vasya"
  // must survive. The expected list is not in the order of banning: "vasya" was banned first.
  store_->RekeyBans([](const std::string& n) { return n == "Old Name" ? "old name" : n; });
  EXPECT_EQ(store_->BannedKeys(), (std::vector<std::string>{"old name", "vasya"}));
}

TEST_P(StoreTest, AChangeWakesAWatchOnAnotherConnection) {
  auto watch = store_->WatchChanges();
  auto writer = db_->Open();  // another process, as far as the watch can tell
  // Opening another store must not count as a change, so this short wait has to run out with
  // false.
  EXPECT_FALSE(watch->Wait(50));
  writer->SetSetting("chatEnabled", "0");
  EXPECT_TRUE(watch->Wait(3000));
  auto m = Msg("a", "b", 1);
  ASSERT_EQ(writer->PostMessage(m, 0), PostResult::kStored);
  EXPECT_TRUE(watch->Wait(3000));
  writer->ToggleBan("x");
  EXPECT_TRUE(watch->Wait(3000));
}

// The strings become GetParam() and also the suffix of each test's name, where GoogleTest accepts
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Builds a messages table with no column for the sender's key and one row in it, then opens the
// file through OpenStore. The old row must stay readable and new messages must store their key.
TEST(OpenStore, ASqliteFileFromBeforeSenderKeysIsUpgraded) {
  TempDir dir;
  const std::string path = dir / "old.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, nick TEXT NOT NULL, "
                           "text TEXT NOT NULL, rank TEXT NOT NULL, color TEXT NOT NULL, platform TEXT NOT NULL, "
                           "created_ms INTEGER NOT NULL);"
                           "CREATE INDEX messages_by_nick ON messages (nick, created_ms);"
                           "INSERT INTO messages (nick, text, rank, color, platform, created_ms) "
                           "VALUES ('Вася', 'старое', 'user', '#FFFFFFFF', 'Android', 5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The raw handle is closed before OpenStore opens the same file, so it cannot hold up the
    // upgrade.
    sqlite3_close(db);
  }
  auto store = OpenStore("sqlite:" + path);
  ChatMessage m{0, "Петя", "новое", "user", "#FFFFFFFF", "Android", 10, "petya"};
  // This comes 5 ms after the old row, well within the gap of 5000, but from another sender, so it
  // must be stored.
  ASSERT_EQ(store->PostMessage(m, 5000), PostResult::kStored);
  auto all = store->AllMessages();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "старое");
  EXPECT_EQ(all[0].nickKey, "Вася");  // no key yet: the name stands for it
  EXPECT_EQ(all[1].nickKey, "petya");
}

// An unknown scheme, an empty path and a file in a directory that does not exist must each fail in
// OpenStore itself, not at the first query.
TEST(OpenStore, RefusesUnknownUrls) {
  EXPECT_THROW(OpenStore("mysql://x"), StoreError);
  EXPECT_THROW(OpenStore("sqlite:"), StoreError);
  EXPECT_THROW(OpenStore("sqlite:/nonexistent-dir/x/y.sqlite"), StoreError);
}

}  // namespace
}  // namespace pk::server::test
