#pragma once
// The settings screen's two sound switches as stored in the saved state: a switch is on while its
// key is absent or exactly 1.
namespace pufkin {

bool MusicSwitchOn();   // "musicOn"
bool SoundsSwitchOn();  // "soundsOn"

}  // namespace pufkin
