#pragma once
// The settings screen's two sound switches as stored in the saved state: a switch is on while its
// key is absent or exactly 1.
namespace pk {
class World;
}

namespace pufkin {

bool MusicSwitchOn(const pk::World& world);   // "musicOn"
bool SoundsSwitchOn(const pk::World& world);  // "soundsOn"

}  // namespace pufkin
