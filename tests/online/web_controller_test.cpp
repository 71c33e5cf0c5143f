// The room's own requests through WebController, in-process against a loopback server: the
// information text is shown exactly as sent, and a failure leaves the text as it was and says
// why in the log ("info not loaded:" followed at once by the error).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/net/http_client.h"
#include "engine/ui/text.h"
#include "game/online/web_controller.h"
#include "game/online/www_helper.h"
#include "tests/online/servers.h"

namespace pufkin::test {
namespace {

TEST(WebController, InfoTextAsSentOrLeftAsItWas) {
  auto server = std::make_unique<StandInServer>();
  const std::string info = "Привет!\nНовое: <b>снег</b> в комнате";
  server->Answer(info);
  pk::Settings settings;
  settings.Set(WWWHelper::kGameUrlKey, server->baseUrl());
  WWWHelper::Configure(settings);

  std::vector<std::string> warnings;
  int sink = pk::Log::AddSink([&](pk::LogLevel level, std::string_view line) {
    if (level == pk::LogLevel::Warning) warnings.emplace_back(line);
  });
  pk::World world;
  pk::Object* o = world.CreateObject("WebController");
  auto* web = o->AddComponent<WebController>();
  auto* text = world.CreateObject("Info")->AddComponent<pk::Text>();
  text->SetText("Загрузка...");
  world.Frame(16667);
  EXPECT_EQ(WebController::Instance.Get(), web);

  auto runUntil = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      world.Frame(16667);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  web->LoadInfo(text);
  ASSERT_TRUE(runUntil([&] { return text->text != "Загрузка..."; }));
  EXPECT_EQ(text->text, info);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("info loaded"), std::string::npos);

  server.reset();  // nothing answers any more
  text->SetText("Текст по умолчанию");
  warnings.clear();
  web->LoadInfo(text);
  ASSERT_TRUE(runUntil([&] { return !warnings.empty(); }));
  EXPECT_EQ(text->text, "Текст по умолчанию");
  const std::string& line = warnings.back();
  const size_t at = line.find("info not loaded:");
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_NE(line.substr(at + 16, 1), " ") << "the error follows at once: " << line;
  EXPECT_GT(line.size(), at + 16) << line;
  pk::Log::RemoveSink(sink);
}

}  // namespace
}  // namespace pufkin::test
