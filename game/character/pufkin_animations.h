#pragma once
// Pufkin's clips and state machines, authored in code. Bone paths are below the character's
// root object; the template builds bones of exactly these names.
#include <string>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator_controller.h"

namespace pufkin {

namespace bones {
inline constexpr const char* kHips = "Hips";
inline constexpr const char* kTorso = "Hips/Torso";
inline constexpr const char* kHead = "Hips/Torso/Head";
inline constexpr const char* kEarL = "Hips/Torso/Head/EarL";
inline constexpr const char* kEarR = "Hips/Torso/Head/EarR";
inline constexpr const char* kArmL = "Hips/Torso/ArmL";  // his left: on the right of the screen
inline constexpr const char* kArmR = "Hips/Torso/ArmR";
inline constexpr const char* kLegL = "Hips/LegL";
inline constexpr const char* kLegR = "Hips/LegR";
inline constexpr const char* kFootL = "Hips/LegL/FootL";
inline constexpr const char* kFootR = "Hips/LegR/FootR";
inline constexpr const char* kTail = "Hips/Tail";
}  // namespace bones

// Rest pose values the clips return to.
inline constexpr float kHipsHeight = 0.62f;
inline constexpr float kArmRestZ = 12;  // degrees away from the body

// The idle triggers the room draws from, one per idle animation.
std::vector<std::string> IdleTriggers();
// Tricks and phrase-book answers may set these (each leads to a short performance).
std::vector<std::string> TrickTriggers();

// The room: "stay" (breathing, swaying), the idles, "sitting", "dancing", the two punches and
// the tricks, with a breathing layer on top of everything.
pk::AnimatorControllerPtr RoomAnimatorController();
// The doll scene: standing and breathing only (the body is a rag doll there).
pk::AnimatorControllerPtr DollAnimatorController();
// The runner: "run" on the spot; "jump", "slide" (from "slide_start" to "slide_end") and "fall"
// (the end) on the triggers of the same names.
pk::AnimatorControllerPtr RunnerAnimatorController();
// The catch game: "sing" with the microphone, short leans on "moveLeft" / "moveRight", and a
// slump on "GameOver".
pk::AnimatorControllerPtr CatchAnimatorController();
// The eyes: "idle" and "up" (a look upwards and back), on trigger "up".
pk::AnimatorControllerPtr EyesAnimatorController();

// The mouth player's two clips: chattering and closed. They scale the talking mouth object.
pk::AnimationClipPtr TalkingClip();
pk::AnimationClipPtr ShutUpClip();

}  // namespace pufkin
