// The house adverts in the real game, played headless with an offscreen GL context: the banner
// under the room, an interstitial waiting for its close button, a rewarded video counting down
// and then paying through its callback. The PNGs go to a temp folder (PUFKIN_KEEP_TEMP=1 keeps
// them for looking at).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace {

using pk::test::DumpedComponent;

bool PngExists(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char h[4] = {};
  return f.read(h, 4) && h[1] == 'P' && h[2] == 'N' && h[3] == 'G';
}

const nlohmann::json& Ads(const nlohmann::json& dump) { return DumpedComponent(dump, "AdsManager", "AdsManager"); }

TEST(AdsScreenshots, InterstitialAndRewardedCountDownInTheRoom) {
  pk::test::TempDir dir("pufkin-ads-shots");
  const std::string script = R"(wait 3
screenshot banner.png
dump banner.json
call ads interstitial
wait 1
screenshot interstitial.png
dump interstitial.json
wait 2.5
call ads close
wait 0.5
call ads rewarded 50
wait 3
screenshot rewarded.png
dump rewarded.json
wait 8
screenshot reward.png
tap AdsManager/HouseRewarded/Reward/ClaimButton
wait 0.5
dump after.json
)";
  const auto run = pk::test::RunHeadlessScript(dir.path(), dir / "data", script);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  for (const char* png : {"banner.png", "interstitial.png", "rewarded.png", "reward.png"})
    EXPECT_TRUE(PngExists(dir / png)) << png;

  const auto banner = pk::test::ReadJsonFile(dir / "banner.json");
  EXPECT_EQ(Ads(banner)["bannerHeight"], 84);
  EXPECT_TRUE(Ads(banner)["videoReady"].get<bool>());

  const auto inter = pk::test::ReadJsonFile(dir / "interstitial.json");
  EXPECT_EQ(Ads(inter)["provider"]["showing"], "interstitial");
  EXPECT_FALSE(Ads(inter)["provider"]["closeShown"].get<bool>()) << "the close button waits a few seconds";

  const auto rewarded = pk::test::ReadJsonFile(dir / "rewarded.json");
  EXPECT_EQ(Ads(rewarded)["provider"]["showing"], "rewarded");
  EXPECT_FALSE(Ads(rewarded)["provider"]["earned"].get<bool>());
  EXPECT_EQ(rewarded["store"]["coinsCount"], 500);

  // Watched to the end: paid once through the callback, and the next video is on its way.
  const auto after = pk::test::ReadJsonFile(dir / "after.json");
  EXPECT_EQ(Ads(after)["provider"]["showing"], "none");
  EXPECT_EQ(after["store"]["coinsCount"], 550);
  EXPECT_NE(run.output.find("Script rewarded video paid 50 coins"), std::string::npos);
}

}  // namespace
