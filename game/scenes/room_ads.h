#pragma once
// The advert manager in the room, the room's screens kept clear of the banner, and the adverts'
// debug hooks for automation scripts:
//
//   call ads interstitial     ShowInterstitial (shows only when one is loaded)
//   call ads rewarded [N]     ShowRewarded; watched to the end, it pays N coins (default 0)
//   call ads plus             Plus: one count toward the next interstitial
//   call ads close            the close button of the advert on screen (fails while it waits)
//   call ads banner on|off    ShowBanner / HideBanner
namespace pufkin {

struct RoomParts;

void BuildRoomAds(RoomParts& parts);

}  // namespace pufkin
