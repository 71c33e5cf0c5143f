#pragma once
// Where the game finds the sounds and music the build generated, and loading them by name.
#include <string>
#include <string_view>

#include "engine/audio/audio_clip.h"

namespace pk {
class World;
}

namespace pufkin {

// The generated assets folder: the "app.generatedDir" setting when the app set one, else the
// build's own generated folder.
std::string GeneratedAssetsDir(const pk::World& world);

// "sounds/click" -> <generated>/sounds/click.ogg (or .wav, .mp3), loaded once per world.
// Null and one warning when the build made no such sound.
pk::AudioClipPtr LoadSound(pk::World& world, std::string_view name);
// Music is streamed from its file while it plays.
pk::AudioClipPtr LoadMusic(pk::World& world, std::string_view name);

}  // namespace pufkin
