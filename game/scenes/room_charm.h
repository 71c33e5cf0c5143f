#pragma once
// The room's feedback: counters that count up, confetti and flying coins at a level-up, a puff of
// stars where a slap lands, need gauges that pulse when low.
namespace pufkin {

struct RoomParts;

void BuildRoomCharm(RoomParts& parts);

}  // namespace pufkin
