/*
 * Builds Pufkin's animations in code. Clip functions fill an AnimationClip with keyframes per bone
 * path, and the controller functions make states of the clips and join them with trigger and timed
 * exit transitions. Controllers and the two separate clips at the end are built on the first call
 * and then shared, so a change made through a returned pointer reaches every holder. The room and
 * doll controllers add breathing as a second, additive layer. Names tie it together: the free test
 * compares state names, and the trigger lists repeat the triggers wired up here.
 */
#include "game/character/pufkin_animations.h"

#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

namespace pufkin {

using pk::AnimationClip;
using pk::Keyframe;
using pk::KeyInterp;
using pk::Vec3;
using namespace bones;

namespace {

using ClipPtr = std::shared_ptr<AnimationClip>;

// Length is in seconds. The room controller reuses clip->name as the state name for idles and
// tricks, so renaming a clip renames its state too.
ClipPtr NewClip(const char* name, float length, bool loop) { return std::make_shared<AnimationClip>(name, length, loop); }

// One key at t seconds. The three numbers are degrees, a position or a scale, depending on the
// track they are given to; a resting scale is therefore 1, 1, 1 and not zero.
Keyframe K(float t, float x, float y, float z) { return {t, Vec3{x, y, z}}; }
// Shorthand for an arm key without a turn about y.
Keyframe ArmL(float t, float x, float z) { return K(t, x, 0, z); }

const Vec3 kHipsRest{0, kHipsHeight, 0};

// --- base layer clips. Rotations are absolute Euler degrees; the arms rest at +-kArmRestZ.

ClipPtr Stay() {
  // The keys at 0 and 4 s are equal, so the loop has no seam. The head tilts against the hips: at
  // 1 s the hips roll 1.5 and the head -2.5.
  auto c = NewClip("stay", 4, true);
  c->Rotation(kHips, {K(0, 0, 0, 0), K(1, 0, 0, 1.5f), K(2, 0, 0, 0), K(3, 0, 0, -1.5f), K(4, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(1, 2, 0, -2.5f), K(2, 0, 0, 0), K(3, 2, 0, 2.5f), K(4, 0, 0, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(1, 0, 0, kArmRestZ + 3), K(2, 0, 0, kArmRestZ), K(3, 0, 0, kArmRestZ - 2),
                      K(4, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(1, 0, 0, -kArmRestZ + 2), K(2, 0, 0, -kArmRestZ),
                      K(3, 0, 0, -kArmRestZ - 3), K(4, 0, 0, -kArmRestZ)});
  // One quick flick per loop, between 2.2 and 2.5 s, on the left ear only; the equal keys on
  // either side keep it still for the rest.
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(2.2f, 0, 0, -15), K(2.35f, 0, 0, -24), K(2.5f, 0, 0, -15), K(4, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(4, 0, 0, 15)});
  c->Rotation(kTail, {K(0, 0, 0, 0), K(1, 0, 12, 0), K(2, 0, 0, 0), K(3, 0, -12, 0), K(4, 0, 0, 0)});
  return c;
}

// Like the other idle moves, it begins and ends on the pose Stay starts from, so the blends in and
// out have little distance to cover. Keep that when changing the first or last keys.
ClipPtr Wave() {
  auto c = NewClip("idle_wave", 2.4f, false);
  // The arm is up by 0.45 s, then swings between about -125 and -155 until 1.65 s. Head and hips
  // hold their lean from 0.5 to 1.9 s, which covers the whole swing.
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.45f, 0, 0, -150), K(0.75f, 0, 0, -125), K(1.05f, 0, 0, -155),
                      K(1.35f, 0, 0, -125), K(1.65f, 0, 0, -150), K(2.4f, 0, 0, -kArmRestZ)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.5f, 0, 8, 7), K(1.9f, 0, 8, 7), K(2.4f, 0, 0, 0)});
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.5f, 0, 0, -3), K(1.9f, 0, 0, -3), K(2.4f, 0, 0, 0)});
  return c;
}

// The head turns 38 degrees to each side and rests there for 0.4 s or more, held by pairs of equal
// keys.
ClipPtr LookAround() {
  auto c = NewClip("idle_look", 2.6f, false);
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.55f, -4, 38, 4), K(1.0f, -4, 38, 4), K(1.65f, -4, -38, -4), K(2.05f, -4, -38, -4),
                      K(2.6f, 0, 0, 0)});
  // The body follows by only 10 degrees and reaches each side 0.05 s after the head, so the head
  // seems to lead.
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.6f, 0, 10, 0), K(1.0f, 0, 10, 0), K(1.7f, 0, -10, 0), K(2.05f, 0, -10, 0),
                       K(2.6f, 0, 0, 0)});
  return c;
}

ClipPtr ScratchHead() {
  auto c = NewClip("idle_scratch", 2.4f, false);
  // Three strokes between 140 and 152 from 0.45 to 1.65 s. The head stays tilted until 1.8 s, a
  // little longer than the paw scratches.
  c->Rotation(kArmL, {ArmL(0, 0, kArmRestZ), ArmL(0.45f, -20, 150), ArmL(0.65f, -20, 140), ArmL(0.85f, -20, 152),
                      ArmL(1.05f, -20, 140), ArmL(1.25f, -20, 152), ArmL(1.45f, -20, 140), ArmL(1.65f, -20, 150),
                      ArmL(2.4f, 0, kArmRestZ)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.45f, 6, -4, 9), K(1.8f, 6, -4, 9), K(2.4f, 0, 0, 0)});
  return c;
}

ClipPtr Yawn() {
  auto c = NewClip("idle_yawn", 2.8f, false);
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.8f, 16, 0, 0), K(1.8f, 18, 0, 3), K(2.8f, 0, 0, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.8f, 0, 0, 45), K(1.8f, 0, 0, 50), K(2.8f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.8f, 0, 0, -45), K(1.8f, 0, 0, -50), K(2.8f, 0, 0, -kArmRestZ)});
  // Growing taller goes with getting thinner, so his volume stays about the same: 0.98 x 1.05 x
  // 0.98 is 1.008. The other body squashes here follow the same idea.
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.8f, 0.98f, 1.05f, 0.98f), K(1.8f, 0.98f, 1.05f, 0.98f), K(2.8f, 1, 1, 1)});
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(0.9f, 0, 0, -30), K(1.8f, 0, 0, -30), K(2.8f, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(0.9f, 0, 0, 30), K(1.8f, 0, 0, 30), K(2.8f, 0, 0, 15)});
  return c;
}

ClipPtr Stretch() {
  auto c = NewClip("idle_stretch", 2.6f, false);
  // The arms dip from 165 to 158 and back at the top, so the long hold from 0.8 to 1.6 s does not
  // look frozen.
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.8f, 0, 0, 165), K(1.2f, 0, 0, 158), K(1.6f, 0, 0, 165),
                      K(2.6f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.8f, 0, 0, -165), K(1.2f, 0, 0, -158), K(1.6f, 0, 0, -165),
                      K(2.6f, 0, 0, -kArmRestZ)});
  // A position track on the hips replaces their height, so it has to start from kHipsHeight; a key
  // of 0.05 alone would sink him into the floor.
  c->Position(kHips, {K(0, 0, kHipsHeight, 0), K(0.8f, 0, kHipsHeight + 0.05f, 0), K(1.6f, 0, kHipsHeight + 0.05f, 0),
                      K(2.6f, 0, kHipsHeight, 0)});
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.8f, 0.97f, 1.07f, 0.97f), K(1.6f, 0.97f, 1.07f, 0.97f), K(2.6f, 1, 1, 1)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.8f, 10, 0, 0), K(1.6f, 10, 0, 0), K(2.6f, 0, 0, 0)});
  return c;
}

// Two hops, the second a little lower (0.14 after 0.16). Each starts with a dip of 0.06 that
// gathers the push.
ClipPtr Bounce() {
  auto c = NewClip("idle_bounce", 1.6f, false);
  const float h = kHipsHeight;
  c->Position(kHips, {K(0, 0, h, 0), K(0.2f, 0, h - 0.06f, 0), K(0.45f, 0, h + 0.16f, 0), K(0.7f, 0, h, 0),
                      K(0.9f, 0, h - 0.06f, 0), K(1.15f, 0, h + 0.14f, 0), K(1.4f, 0, h, 0), K(1.6f, 0, h, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.45f, 0, 0, 60), K(0.7f, 0, 0, 20), K(1.15f, 0, 0, 60),
                      K(1.6f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.45f, 0, 0, -60), K(0.7f, 0, 0, -20), K(1.15f, 0, 0, -60),
                      K(1.6f, 0, 0, -kArmRestZ)});
  // Squash and stretch use the same key times as the hips: widest at the dips (0.2 and 0.9 s),
  // tallest at the tops (0.45 and 1.15 s). Move both tracks together.
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.2f, 1.05f, 0.93f, 1.05f), K(0.45f, 0.97f, 1.04f, 0.97f), K(0.7f, 1, 1, 1),
                    K(0.9f, 1.05f, 0.93f, 1.05f), K(1.15f, 0.97f, 1.04f, 0.97f), K(1.6f, 1, 1, 1)});
  return c;
}

// His weight slides onto one leg and back: the hip drops on the free side, the body leans over
// the standing leg, the head tilts to keep his eyes level.
ClipPtr ShiftWeight() {
  auto c = NewClip("idle_shift", 2.8f, false);
  const float h = kHipsHeight;
  // The parts arrive one after the other, hips at 0.66 s, body at 0.74 and head at 0.82, so the
  // shift seems to travel upwards.
  c->Position(kHips, {K(0, 0, h, 0), K(0.66f, 0.045f, h - 0.015f, 0), K(1.81f, 0.045f, h - 0.015f, 0), K(2.8f, 0, h, 0)});
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.66f, 0, 0, 4), K(1.81f, 0, 0, 4), K(2.8f, 0, 0, 0)});
  // The torso hangs from the hips, so their rolls add up: 4 from the hips and -6 here leave the
  // body leaning about 2 degrees the other way.
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.74f, 0, -6, -6), K(1.81f, 0, -6, -6), K(2.8f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.82f, 3, 6, 5), K(1.73f, 3, 6, 5), K(2.8f, 0, 0, 0)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.66f, 10, 0, -4), K(1.81f, 10, 0, -4), K(2.8f, 0, 0, 0)});
  c->Rotation(kFootR, {K(0, 0, 0, 0), K(0.66f, -8, 12, 0), K(1.81f, -8, 12, 0), K(2.8f, 0, 0, 0)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.74f, 0, 0, -kArmRestZ - 6), K(1.81f, 0, 0, -kArmRestZ - 6),
                      K(2.8f, 0, 0, -kArmRestZ)});
  return c;
}

// Paws behind his back, toes tapping a tune only he hears, the head nodding along.
ClipPtr TapFoot() {
  auto c = NewClip("idle_tap", 2.6f, false);
  // The second key repeats the first foot pose, which holds the foot flat until the first tap
  // while the head is already tilting.
  std::vector<Keyframe> foot{K(0, 0, 0, 0), K(0.3f, 0, 0, 0)};
  std::vector<Keyframe> head{K(0, 0, 0, 0), K(0.3f, 0, 0, 4)};
  for (int i = 0; i < 4; ++i) {
    // Taps start at 0.45, 0.87, 1.29 and 1.71 s, each over 0.18 s later. Keys must stay in time
    // order before the closing one at 2.6 s: a fifth tap would end at 2.31 s, but a sixth at 2.73
    // s, too late.
    const float t = 0.45f + 0.42f * static_cast<float>(i);
    foot.push_back(K(t, 28, 0, 0));
    foot.push_back(K(t + 0.18f, 0, 0, 0));
    head.push_back(K(t, -5, 0, 4));
    head.push_back(K(t + 0.18f, 2, 0, 4));
  }
  foot.push_back(K(2.6f, 0, 0, 0));
  head.push_back(K(2.6f, 0, 0, 0));
  c->Rotation(kFootL, foot);
  c->Rotation(kHead, head);
  // The paws are back there by 0.35 s and leave at 2.25 s, so they stay put for all four taps.
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.35f, -38, 0, 4), K(2.25f, -38, 0, 4), K(2.6f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.35f, -38, 0, -4), K(2.25f, -38, 0, -4), K(2.6f, 0, 0, -kArmRestZ)});
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.4f, 0, 0, -2), K(2.2f, 0, 0, -2), K(2.6f, 0, 0, 0)});
  return c;
}

// Both paws on his round belly, rubbing little circles: full and happy.
ClipPtr RubBelly() {
  auto c = NewClip("idle_rub", 2.8f, false);
  // Forward and in from the shoulders, so the paws meet the belly.
  std::vector<Keyframe> left{K(0, 0, 0, kArmRestZ), K(0.45f, 50, 0, -25)};
  // The right arm starts as the mirror image of the left: the same x, the opposite z.
  std::vector<Keyframe> right{K(0, 0, 0, -kArmRestZ), K(0.45f, 50, 0, 25)};
  for (int i = 0; i < 6; ++i) {
    const float t = 0.65f + 0.28f * static_cast<float>(i);
    // A quarter turn per step, so four steps of 0.28 s make one circle in 1.12 s and the six steps
    // make about one and a half.
    const float a = static_cast<float>(i) * 1.5708f;
    // The left paw goes round the point (50, -25) in x and z: (50, -19), (58, -25), (50, -31),
    // (42, -25), then over again.
    left.push_back(K(t, 50 + 8 * std::sin(a), 0, -25 + 6 * std::cos(a)));
    // Sine and cosine change places, so the paws do not move as mirror images: while the left is
    // at (50, -19), the right is at (58, 25), and next at (50, 19).
    right.push_back(K(t, 50 + 8 * std::cos(a), 0, 25 - 6 * std::sin(a)));
  }
  left.push_back(K(2.8f, 0, 0, kArmRestZ));
  right.push_back(K(2.8f, 0, 0, -kArmRestZ));
  c->Rotation(kArmL, left);
  c->Rotation(kArmR, right);
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.5f, 7, 0, 0), K(2.35f, 7, 0, 0), K(2.8f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.5f, -10, 0, 6), K(1.4f, -10, 0, -6), K(2.3f, -10, 0, 6), K(2.8f, 0, 0, 0)});
  // The belly is keyed by its full path. It swells and shrinks by a few percent while the paws
  // circle, and is back to 1 at the end.
  c->Scale("Hips/Torso/Belly", {K(0, 1, 1, 1), K(0.8f, 1.04f, 0.97f, 1.05f), K(1.1f, 0.98f, 1.02f, 0.98f), K(1.4f, 1.03f, 0.98f, 1.04f),
                                K(1.7f, 0.99f, 1.01f, 0.99f), K(2.0f, 1.03f, 0.98f, 1.03f), K(2.8f, 1, 1, 1)});
  return c;
}

// Humming to himself: a slow sway from side to side, eyes half up, arms swinging loose.
ClipPtr HumSway() {
  auto c = NewClip("idle_hum", 2.8f, false);
  // Each swing takes 0.7 s. The small one at 2.41 s lets the sway run out, so he does not stop
  // dead from a full lean.
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.47f, 0, 0, 5), K(1.17f, 0, 0, -5), K(1.87f, 0, 0, 5), K(2.41f, 0, 0, -2), K(2.8f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.54f, 6, 0, -9), K(1.24f, 6, 0, 9), K(1.94f, 6, 0, -9), K(2.41f, 3, 0, 3), K(2.8f, 0, 0, 0)});
  // The arms swing in turn: the left is at 12 when the right is at -8, and they swap at 1.17 s.
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.47f, 12, 0, kArmRestZ + 10), K(1.17f, -8, 0, kArmRestZ + 4),
                      K(1.87f, 12, 0, kArmRestZ + 10), K(2.8f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.47f, -8, 0, -kArmRestZ - 4), K(1.17f, 12, 0, -kArmRestZ - 10),
                      K(1.87f, -8, 0, -kArmRestZ - 4), K(2.8f, 0, 0, -kArmRestZ)});
  c->Rotation(kTail, {K(0, 0, 0, 0), K(0.47f, 0, 18, 0), K(1.17f, 0, -18, 0), K(1.87f, 0, 18, 0), K(2.8f, 0, 0, 0)});
  return c;
}

// Up on his toes, a paw over his eyes, peering at the window (on the screen's left).
ClipPtr PeekWindow() {
  auto c = NewClip("idle_peek", 2.8f, false);
  const float h = kHipsHeight;
  // The head drifts between 27 and 31 degrees instead of holding one angle, so he seems to search.
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.52f, 10, 28, 4), K(1.31f, 12, 31, 0), K(2.01f, 10, 27, 5), K(2.8f, 0, 0, 0)});
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.52f, 4, 12, 0), K(2.1f, 4, 12, 0), K(2.8f, 0, 0, 0)});
  c->Position(kHips, {K(0, 0, h, 0), K(0.52f, 0, h + 0.06f, 0), K(2.1f, 0, h + 0.06f, 0), K(2.8f, 0, h, 0)});
  // Both feet tilt over the same time as the hips rise by 0.06; with one track changed alone, the
  // feet would no longer match the height.
  c->Rotation(kFootL, {K(0, 0, 0, 0), K(0.52f, -14, 0, 0), K(2.1f, -14, 0, 0), K(2.8f, 0, 0, 0)});
  c->Rotation(kFootR, {K(0, 0, 0, 0), K(0.52f, -14, 0, 0), K(2.1f, -14, 0, 0), K(2.8f, 0, 0, 0)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.52f, -25, 0, -152), K(2.1f, -25, 0, -152), K(2.8f, 0, 0, -kArmRestZ)});
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(0.61f, 0, 0, -24), K(2.01f, 0, 0, -24), K(2.8f, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(0.61f, 0, 0, 24), K(2.01f, 0, 0, 24), K(2.8f, 0, 0, 15)});
  return c;
}

// "Who knows?": shoulders up, paws out, head cocked.
ClipPtr Shrug() {
  auto c = NewClip("idle_shrug", 1.8f, false);
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.35f, 35, 0, 55), K(1.2f, 35, 0, 55), K(1.8f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.35f, 35, 0, -55), K(1.2f, 35, 0, -55), K(1.8f, 0, 0, -kArmRestZ)});
  // Raising the shoulders is done by lowering the head 0.05 between them. Its resting position is
  // zero, unlike that of the hips, which rest at kHipsHeight.
  c->Position(kHead, {K(0, 0, 0, 0), K(0.35f, 0, -0.05f, 0), K(1.2f, 0, -0.05f, 0), K(1.8f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.35f, 0, 0, 12), K(1.2f, 0, 0, 12), K(1.8f, 0, 0, 0)});
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.35f, 1.03f, 0.97f, 1.03f), K(1.2f, 1.03f, 0.97f, 1.03f), K(1.8f, 1, 1, 1)});
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(0.35f, 0, 0, -28), K(1.2f, 0, 0, -28), K(1.8f, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(0.35f, 0, 0, 28), K(1.2f, 0, 0, 28), K(1.8f, 0, 0, 15)});
  return c;
}

// The ears flick one after the other, then both; he blinks up at them.
ClipPtr EarWiggle() {
  auto c = NewClip("idle_ears", 1.7f, false);
  // The left ear flicks at 0.15 s and the right at 0.65 s. From 1.0 s on both tracks share their
  // key times, which makes the last two flicks one movement.
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(0.15f, 0, 0, -40), K(0.3f, 0, 0, -5), K(0.45f, 0, 0, -15), K(1.0f, 0, 0, -15),
                      K(1.12f, 0, 0, -38), K(1.26f, 0, 0, -8), K(1.4f, 0, 0, -34), K(1.7f, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(0.5f, 0, 0, 15), K(0.65f, 0, 0, 40), K(0.8f, 0, 0, 5), K(0.95f, 0, 0, 15),
                      K(1.12f, 0, 0, 38), K(1.26f, 0, 0, 8), K(1.4f, 0, 0, 34), K(1.7f, 0, 0, 15)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.3f, 8, 0, -4), K(0.8f, 8, 0, 4), K(1.3f, 6, 0, 0), K(1.7f, 0, 0, 0)});
  return c;
}

// The knock lands within 0.07 s, swings back past the middle at 0.3 s and dies out by 0.8 s. The
// clip is named like its state, and the free test lists that name, so something new may start
// during it.
ClipPtr PunchHead() {
  auto c = NewClip("8_punchHead", 0.8f, false);
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.07f, 16, -6, 14), K(0.3f, -5, 2, -5), K(0.55f, 2, 0, 2), K(0.8f, 0, 0, 0)});
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.1f, 4, 0, 7), K(0.45f, 0, 0, -2), K(0.8f, 0, 0, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.1f, 0, 0, 40), K(0.8f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.1f, 0, 0, -40), K(0.8f, 0, 0, -kArmRestZ)});
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(0.1f, 0, 0, -40), K(0.4f, 0, 0, -5), K(0.8f, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(0.1f, 0, 0, 40), K(0.4f, 0, 0, 5), K(0.8f, 0, 0, 15)});
  return c;
}

// He folds up in 0.1 s and takes 0.8 s to straighten, so the blow is sudden and the recovery slow.
ClipPtr PunchStomach() {
  auto c = NewClip("9_punchStoma", 0.9f, false);
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.1f, -24, 0, 0), K(0.35f, -22, 0, 0), K(0.9f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.1f, -10, 0, 0), K(0.4f, -8, 0, 0), K(0.9f, 0, 0, 0)});
  // The hips sink by 0.03 and shift by 0.08 in z with the blow, then come back to exactly
  // kHipsHeight for the blend to stay.
  c->Position(kHips, {K(0, 0, kHipsHeight, 0), K(0.1f, 0, kHipsHeight - 0.03f, 0.08f), K(0.9f, 0, kHipsHeight, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.12f, 45, 0, 28), K(0.4f, 45, 0, 28), K(0.9f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.12f, 45, 0, -28), K(0.4f, 45, 0, -28), K(0.9f, 0, 0, -kArmRestZ)});
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.1f, 1.06f, 0.94f, 1.06f), K(0.35f, 0.98f, 1.02f, 0.98f), K(0.9f, 1, 1, 1)});
  return c;
}

// A loop that does not start from the standing pose: the hips are at 0.3 from the first key.
// Getting down and up again is left to the blend times of the Sit and Stand transitions.
ClipPtr Sitting() {
  auto c = NewClip("sitting", 3, true);
  const float h = 0.3f;
  c->Position(kHips, {K(0, 0, h, 0), K(3, 0, h, 0)});
  c->Rotation(kLegL, {K(0, 82, 0, 6), K(3, 82, 0, 6)});
  c->Rotation(kLegR, {K(0, 82, 0, -6), K(3, 82, 0, -6)});
  // The feet move in opposite directions: at 1.5 s this one is at -60 and the other at -80, and
  // both are back at -70 for the seam.
  c->Rotation(kFootL, {K(0, -70, 0, 0), K(1.5f, -60, 0, 0), K(3, -70, 0, 0)});
  c->Rotation(kFootR, {K(0, -70, 0, 0), K(1.5f, -80, 0, 0), K(3, -70, 0, 0)});
  c->Rotation(kTorso, {K(0, 6, 0, 0), K(1.5f, 6, 0, 2), K(3, 6, 0, 0)});
  c->Rotation(kArmL, {K(0, 20, 0, 28), K(3, 20, 0, 28)});
  c->Rotation(kArmR, {K(0, 20, 0, -28), K(3, 20, 0, -28)});
  c->Rotation(kHead, {K(0, -4, 0, 0), K(1.5f, -4, 0, 5), K(3, -4, 0, 0)});
  return c;
}

// One round is two beats of 0.6 s. The hips dip on each beat, at 0.3 and 0.9 s, while the lean
// goes once from side to side.
ClipPtr Dancing() {
  auto c = NewClip("dancing", 1.2f, true);
  const float h = kHipsHeight;
  c->Position(kHips, {K(0, 0, h, 0), K(0.3f, 0, h - 0.07f, 0), K(0.6f, 0, h, 0), K(0.9f, 0, h - 0.07f, 0), K(1.2f, 0, h, 0)});
  c->Rotation(kHips, {K(0, 0, 0, 8), K(0.6f, 0, 0, -8), K(1.2f, 0, 0, 8)});
  c->Rotation(kTorso, {K(0, 0, 10, -5), K(0.6f, 0, -10, 5), K(1.2f, 0, 10, -5)});
  c->Rotation(kHead, {K(0, 0, 0, 8), K(0.6f, 0, 0, -8), K(1.2f, 0, 0, 8)});
  // The arms trade places halfway: the left goes from 140 to 30 as the right goes from -30 to
  // -140. The last key equals the first for the loop.
  c->Rotation(kArmL, {K(0, 0, 0, 140), K(0.3f, 0, 0, 110), K(0.6f, 0, 0, 30), K(0.9f, 0, 0, 60), K(1.2f, 0, 0, 140)});
  c->Rotation(kArmR, {K(0, 0, 0, -30), K(0.3f, 0, 0, -60), K(0.6f, 0, 0, -140), K(0.9f, 0, 0, -110), K(1.2f, 0, 0, -30)});
  // The left leg lifts with the first dip and the right one with the second, at 0.9 s.
  c->Rotation(kLegL, {K(0, 0, 0, 0), K(0.3f, 18, 0, 5), K(0.6f, 0, 0, 0), K(1.2f, 0, 0, 0)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.6f, 0, 0, 0), K(0.9f, 18, 0, -5), K(1.2f, 0, 0, 0)});
  c->Rotation(kTail, {K(0, 0, 25, 0), K(0.6f, 0, -25, 0), K(1.2f, 0, 25, 0)});
  return c;
}

// A crouch of 0.12, a leap of 0.75 at 0.6 s, a landing that gives by 0.1 and a small rebound of
// 0.03 before he stands still.
ClipPtr Jump() {
  auto c = NewClip("trick_jump", 1.4f, false);
  const float h = kHipsHeight;
  c->Position(kHips, {K(0, 0, h, 0), K(0.25f, 0, h - 0.12f, 0), K(0.6f, 0, h + 0.75f, 0), K(0.95f, 0, h - 0.1f, 0),
                      K(1.15f, 0, h + 0.03f, 0), K(1.4f, 0, h, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.25f, -30, 0, 20), K(0.6f, 0, 0, 160), K(0.95f, 0, 0, 50),
                      K(1.4f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.25f, -30, 0, -20), K(0.6f, 0, 0, -160), K(0.95f, 0, 0, -50),
                      K(1.4f, 0, 0, -kArmRestZ)});
  c->Rotation(kLegL, {K(0, 0, 0, 0), K(0.6f, 25, 0, 10), K(0.95f, 0, 0, 0), K(1.4f, 0, 0, 0)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.6f, 25, 0, -10), K(0.95f, 0, 0, 0), K(1.4f, 0, 0, 0)});
  // The body is squashed at the crouch and the landing (0.25 and 0.95 s) and stretched at the top,
  // on the same times as the hips' height.
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.25f, 1.08f, 0.9f, 1.08f), K(0.6f, 0.95f, 1.08f, 0.95f), K(0.95f, 1.08f, 0.9f, 1.08f),
                    K(1.4f, 1, 1, 1)});
  return c;
}

ClipPtr Spin() {
  auto c = NewClip("trick_spin", 1.6f, false);
  // Linear keeps the turn even, 120 degrees every 0.35 s; easing at each key would make it pulse.
  // It ends on 360, the same facing as 0, since a last key of 0 would turn him all the way back.
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.2f, 0, 0, 0), K(0.55f, 0, 120, 0), K(0.9f, 0, 240, 0), K(1.25f, 0, 360, 0),
                      K(1.6f, 0, 360, 0)},
              KeyInterp::Linear);
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.2f, 0, 0, 85), K(1.25f, 0, 0, 85), K(1.6f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.2f, 0, 0, -85), K(1.25f, 0, 0, -85), K(1.6f, 0, 0, -kArmRestZ)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.3f, 8, 0, 0), K(1.25f, 8, 0, 0), K(1.6f, 0, 0, 0)});
  return c;
}

ClipPtr Bow() {
  auto c = NewClip("trick_bow", 1.8f, false);
  // Body, head and both arms share the times 0.5 and 1.2 s, so the bow is held as one pose for 0.7
  // s.
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.5f, -40, 0, 0), K(1.2f, -40, 0, 0), K(1.8f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.5f, -12, 0, 0), K(1.2f, -12, 0, 0), K(1.8f, 0, 0, 0)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.5f, 60, 0, -25), K(1.2f, 60, 0, -25), K(1.8f, 0, 0, -kArmRestZ)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.5f, -10, 0, 55), K(1.2f, -10, 0, 55), K(1.8f, 0, 0, kArmRestZ)});
  return c;
}

ClipPtr Wiggle() {
  auto c = NewClip("trick_wiggle", 2.4f, false);
  // Half a turn, five swings of 14 degrees to alternate sides 0.2 s apart, and then on to 360 in
  // the same direction instead of back to 0.
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.45f, 0, 180, 0), K(0.65f, 0, 180, 14), K(0.85f, 0, 180, -14), K(1.05f, 0, 180, 14),
                      K(1.25f, 0, 180, -14), K(1.45f, 0, 180, 14), K(1.65f, 0, 180, 0), K(2.1f, 0, 360, 0),
                      K(2.4f, 0, 360, 0)});
  // The tail swings on the same beats as the hips, from 0.65 to 1.45 s, and is still while he
  // turns.
  c->Rotation(kTail, {K(0, 0, 0, 0), K(0.65f, 0, 35, 0), K(0.85f, 0, -35, 0), K(1.05f, 0, 35, 0), K(1.25f, 0, -35, 0),
                      K(1.45f, 0, 35, 0), K(1.65f, 0, 0, 0), K(2.4f, 0, 0, 0)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.65f, 0, -40, 0), K(1.65f, 0, -40, 0), K(2.1f, 0, 0, 0), K(2.4f, 0, 0, 0)});
  return c;
}

// --- the tricks the player buys. Each loops a short move; the state machine lets it run for a
// few rounds, about as long as its tune.

ClipPtr Twist() {
  // Already crouched in the first key, as the loop repeats: standing up between rounds would break
  // the dance. The blends in and out cover the way to the standing pose.
  auto c = NewClip("trick_twist", 1.0f, true);
  const float h = kHipsHeight;
  c->Position(kHips, {K(0, 0, h - 0.06f, 0), K(0.25f, 0, h - 0.12f, 0), K(0.5f, 0, h - 0.06f, 0), K(0.75f, 0, h - 0.12f, 0),
                      K(1, 0, h - 0.06f, 0)});
  c->Rotation(kHips, {K(0, 0, 28, 0), K(0.5f, 0, -28, 0), K(1, 0, 28, 0)});
  // The torso turns against the hips that carry it: 28 and -22 leave only 6 degrees, so the
  // shoulders stay almost still above the twisting hips.
  c->Rotation(kTorso, {K(0, 0, -22, 0), K(0.5f, 0, 22, 0), K(1, 0, -22, 0)});
  c->Rotation(kHead, {K(0, 0, -10, 6), K(0.5f, 0, 10, -6), K(1, 0, -10, 6)});
  // The arms mirror each other half a round apart: the left starts at (0, 55) in y and z and the
  // right reaches (0, -55) at 0.5 s.
  c->Rotation(kArmL, {K(0, -50, 0, 55), K(0.5f, -50, -30, 35), K(1, -50, 0, 55)});
  c->Rotation(kArmR, {K(0, -50, 30, -35), K(0.5f, -50, 0, -55), K(1, -50, 30, -35)});
  c->Rotation(kLegL, {K(0, 10, 20, 0), K(0.5f, 10, -20, 0), K(1, 10, 20, 0)});
  c->Rotation(kLegR, {K(0, 10, 20, 0), K(0.5f, 10, -20, 0), K(1, 10, 20, 0)});
  c->Rotation(kTail, {K(0, 0, 30, 0), K(0.5f, 0, -30, 0), K(1, 0, 30, 0)});
  return c;
}

ClipPtr Robot() {
  auto c = NewClip("trick_robot", 2.0f, true);
  // Sharp moves held still: two keys close together make each snap.
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.4f, 0, 0, 0), K(0.45f, 0, 35, 0), K(0.9f, 0, 35, 0), K(0.95f, 0, 0, 0),
                      K(1.4f, 0, 0, 0), K(1.45f, 0, -35, 0), K(1.9f, 0, -35, 0), K(1.95f, 0, 0, 0), K(2, 0, 0, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, 90), K(0.4f, 0, 0, 90), K(0.45f, -90, 0, 90), K(0.9f, -90, 0, 90), K(0.95f, 0, 0, 90),
                      K(1.4f, 0, 0, 90), K(1.45f, 0, 0, 10), K(1.9f, 0, 0, 10), K(1.95f, 0, 0, 90), K(2, 0, 0, 90)});
  c->Rotation(kArmR, {K(0, 0, 0, -10), K(0.4f, 0, 0, -10), K(0.45f, 0, 0, -90), K(0.9f, 0, 0, -90), K(0.95f, -90, 0, -90),
                      K(1.4f, -90, 0, -90), K(1.45f, 0, 0, -90), K(1.9f, 0, 0, -90), K(1.95f, 0, 0, -10), K(2, 0, 0, -10)});
  // All parts snap at the same times, so each pose is held for 0.45 s. The opening pose gets this
  // too: 0.05 s at the end of the loop and 0.4 s at the start of the next.
  c->Rotation(kTorso, {K(0, 0, 0, 0), K(0.9f, 0, 0, 0), K(0.95f, 0, 15, 0), K(1.4f, 0, 15, 0), K(1.45f, 0, -15, 0),
                       K(1.9f, 0, -15, 0), K(1.95f, 0, 0, 0), K(2, 0, 0, 0)});
  c->Position(kHips, {K(0, 0, kHipsHeight, 0), K(0.9f, 0, kHipsHeight, 0), K(0.95f, 0, kHipsHeight - 0.06f, 0),
                      K(1.9f, 0, kHipsHeight - 0.06f, 0), K(1.95f, 0, kHipsHeight, 0), K(2, 0, kHipsHeight, 0)});
  return c;
}

ClipPtr Cartwheel() {
  auto c = NewClip("trick_cartwheel", 1.8f, false);
  const float h = kHipsHeight;
  // The middle keys are heights from the floor, not offsets from h. He travels 0.9 to the side and
  // comes back, so he ends where he started; the highest point meets the upside-down key at 0.95
  // s.
  c->Position(kHips, {K(0, 0, h, 0), K(0.25f, 0, h - 0.1f, 0), K(0.6f, 0.5f, 1.2f, 0), K(0.95f, 0.9f, 1.45f, 0),
                      K(1.3f, 0.5f, 1.2f, 0), K(1.6f, 0, h - 0.05f, 0), K(1.8f, 0, h, 0)});
  // One full turn in a single direction. The middle is slower, 60 and 70 degrees per 0.35 s
  // against 120 before, so he hangs for a moment on top.
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.25f, 0, 0, 0), K(0.6f, 0, 0, -120), K(0.95f, 0, 0, -180), K(1.3f, 0, 0, -250),
                      K(1.6f, 0, 0, -360), K(1.8f, 0, 0, -360)},
              KeyInterp::Linear);
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.25f, 0, 0, 165), K(1.5f, 0, 0, 165), K(1.8f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.25f, 0, 0, -165), K(1.5f, 0, 0, -165), K(1.8f, 0, 0, -kArmRestZ)});
  c->Rotation(kLegL, {K(0, 0, 0, 0), K(0.6f, 0, 0, 35), K(1.3f, 0, 0, 35), K(1.8f, 0, 0, 0)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.6f, 0, 0, -35), K(1.3f, 0, 0, -35), K(1.8f, 0, 0, 0)});
  return c;
}

ClipPtr DuckDance() {
  auto c = NewClip("trick_duck", 1.2f, true);
  const float h = kHipsHeight;
  // The whole dance stays 0.14 to 0.2 below standing height.
  c->Position(kHips, {K(0, 0, h - 0.14f, 0), K(0.3f, 0, h - 0.2f, 0), K(0.6f, 0, h - 0.14f, 0), K(0.9f, 0, h - 0.2f, 0),
                      K(1.2f, 0, h - 0.14f, 0)});
  // One set of keys serves both arms, with the sign mirroring the outward angle. They switch
  // between 25 and 70 every 0.15 s, which is four flaps a round for two dips of the hips.
  for (auto [bone, sign] : {std::pair{kArmL, 1.0f}, std::pair{kArmR, -1.0f}})
    c->Rotation(bone, {K(0, 10, 0, sign * 25), K(0.15f, 10, 0, sign * 70), K(0.3f, 10, 0, sign * 25), K(0.45f, 10, 0, sign * 70),
                       K(0.6f, 10, 0, sign * 25), K(0.75f, 10, 0, sign * 70), K(0.9f, 10, 0, sign * 25),
                       K(1.05f, 10, 0, sign * 70), K(1.2f, 10, 0, sign * 25)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.3f, 18, 0, 0), K(0.6f, 0, 0, 0), K(0.9f, 18, 0, 0), K(1.2f, 0, 0, 0)});
  c->Rotation(kTorso, {K(0, 10, 0, 0), K(0.6f, 14, 0, 0), K(1.2f, 10, 0, 0)});
  c->Rotation(kLegL, {K(0, -20, 0, 12), K(1.2f, -20, 0, 12)});
  c->Rotation(kLegR, {K(0, -20, 0, -12), K(1.2f, -20, 0, -12)});
  c->Rotation(kTail, {K(0, 0, 40, 0), K(0.15f, 0, -40, 0), K(0.3f, 0, 40, 0), K(0.45f, 0, -40, 0), K(0.6f, 0, 40, 0),
                      K(0.75f, 0, -40, 0), K(0.9f, 0, 40, 0), K(1.05f, 0, -40, 0), K(1.2f, 0, 40, 0)});
  return c;
}

ClipPtr Helicopter() {
  auto c = NewClip("trick_helicopter", 1.4f, true);
  const float h = kHipsHeight;
  // A quarter turn every 0.35 s at an even rate. A round ends on 360, which looks the same as 0,
  // so the rounds join into one long spin.
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.35f, 0, 90, 0), K(0.7f, 0, 180, 0), K(1.05f, 0, 270, 0), K(1.4f, 0, 360, 0)},
              KeyInterp::Linear);
  // He floats up by 0.12 and comes down once per turn; the equal first and last heights keep the
  // seam hidden.
  c->Position(kHips, {K(0, 0, h, 0), K(0.7f, 0, h + 0.12f, 0), K(1.4f, 0, h, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, 95), K(0.7f, 0, 0, 85), K(1.4f, 0, 0, 95)});
  c->Rotation(kArmR, {K(0, 0, 0, -95), K(0.7f, 0, 0, -85), K(1.4f, 0, 0, -95)});
  c->Rotation(kHead, {K(0, 8, 0, 0), K(1.4f, 8, 0, 0)});
  c->Rotation(kEarL, {K(0, 0, 0, -35), K(1.4f, 0, 0, -35)});
  c->Rotation(kEarR, {K(0, 0, 0, 35), K(1.4f, 0, 0, 35)});
  return c;
}

ClipPtr Squat() {
  auto c = NewClip("trick_squat", 0.9f, true);
  // An absolute hip height, not an offset from kHipsHeight: changing the standing height leaves
  // this squat where it is.
  const float low = 0.34f;
  c->Position(kHips, {K(0, 0, low, 0), K(0.22f, 0, low + 0.06f, 0), K(0.45f, 0, low, 0), K(0.67f, 0, low + 0.06f, 0),
                      K(0.9f, 0, low, 0)});
  // One leg kicks out front while the other folds under him, then they swap.
  c->Rotation(kLegL, {K(0, -85, 0, 4), K(0.22f, 70, 0, 4), K(0.45f, 70, 0, 4), K(0.67f, -85, 0, 4), K(0.9f, -85, 0, 4)});
  // The same keys as the left leg with the two poses swapped. Each swap takes about 0.22 s and the
  // pose then holds about as long.
  c->Rotation(kLegR, {K(0, 70, 0, -4), K(0.22f, -85, 0, -4), K(0.45f, -85, 0, -4), K(0.67f, 70, 0, -4), K(0.9f, 70, 0, -4)});
  // A foot bends to -70 just when its own leg is at 70, so the foot keys have to follow the leg
  // keys.
  c->Rotation(kFootL, {K(0, 0, 0, 0), K(0.22f, -70, 0, 0), K(0.45f, -70, 0, 0), K(0.67f, 0, 0, 0), K(0.9f, 0, 0, 0)});
  c->Rotation(kFootR, {K(0, -70, 0, 0), K(0.22f, 0, 0, 0), K(0.45f, 0, 0, 0), K(0.67f, -70, 0, 0), K(0.9f, -70, 0, 0)});
  c->Rotation(kArmL, {K(0, -80, -40, 30), K(0.9f, -80, -40, 30)});
  c->Rotation(kArmR, {K(0, -80, 40, -30), K(0.9f, -80, 40, -30)});
  c->Rotation(kTorso, {K(0, 4, 0, 0), K(0.45f, 4, 0, 0), K(0.9f, 4, 0, 0)});
  c->Rotation(kHead, {K(0, -6, 0, 5), K(0.45f, -6, 0, -5), K(0.9f, -6, 0, 5)});
  return c;
}

ClipPtr Backflip() {
  auto c = NewClip("trick_flip", 1.6f, false);
  const float h = kHipsHeight;
  // The crouch at 0.3 s and the landing at 1.3 s frame the flight, with its top 1.25 above
  // standing at 0.85 s.
  c->Position(kHips, {K(0, 0, h, 0), K(0.3f, 0, h - 0.2f, 0), K(0.55f, 0, h + 0.9f, 0), K(0.85f, 0, h + 1.25f, 0),
                      K(1.15f, 0, h + 0.5f, 0), K(1.3f, 0, h - 0.15f, 0), K(1.6f, 0, h, 0)});
  // The turn starts at 0.4 s, after he has left the crouch, and is complete at 1.2 s, before the
  // landing at 1.3 s. Stretching it beyond that would have him land still tilted.
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.4f, 0, 0, 0), K(0.7f, -120, 0, 0), K(0.95f, -240, 0, 0), K(1.2f, -360, 0, 0),
                      K(1.6f, -360, 0, 0)},
              KeyInterp::Linear);
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.3f, 30, 0, 20), K(0.5f, 0, 0, 170), K(0.75f, -60, 0, 40),
                      K(1.25f, -60, 0, 40), K(1.35f, 0, 0, 120), K(1.6f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.3f, 30, 0, -20), K(0.5f, 0, 0, -170), K(0.75f, -60, 0, -40),
                      K(1.25f, -60, 0, -40), K(1.35f, 0, 0, -120), K(1.6f, 0, 0, -kArmRestZ)});
  // The legs are tucked from 0.75 to 1.15 s, inside the turn, and straight again for the landing.
  c->Rotation(kLegL, {K(0, 0, 0, 0), K(0.6f, 0, 0, 0), K(0.75f, -80, 0, 0), K(1.15f, -80, 0, 0), K(1.3f, 0, 0, 0),
                      K(1.6f, 0, 0, 0)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.6f, 0, 0, 0), K(0.75f, -80, 0, 0), K(1.15f, -80, 0, 0), K(1.3f, 0, 0, 0),
                      K(1.6f, 0, 0, 0)});
  c->Scale(kTorso, {K(0, 1, 1, 1), K(0.3f, 1.07f, 0.9f, 1.07f), K(0.55f, 0.96f, 1.06f, 0.96f), K(1.3f, 1.08f, 0.9f, 1.08f),
                    K(1.6f, 1, 1, 1)});
  return c;
}

ClipPtr Disco() {
  auto c = NewClip("trick_disco", 1.5f, true);
  const float h = kHipsHeight;
  // Up to the sky, down across the hips: the disco point.
  c->Rotation(kArmR, {K(0, 0, 0, -150), K(0.3f, 0, 0, -150), K(0.75f, -40, 0, -25), K(1.05f, -40, 0, -25), K(1.5f, 0, 0, -150)});
  // The other arm only moves between 40 and 60 degrees, so the pointing arm stays the one to
  // watch.
  c->Rotation(kArmL, {K(0, -30, 0, 40), K(0.75f, -30, 0, 60), K(1.5f, -30, 0, 40)});
  c->Rotation(kHips, {K(0, 0, 0, 10), K(0.75f, 0, 0, -10), K(1.5f, 0, 0, 10)});
  c->Position(kHips, {K(0, 0, h, 0), K(0.37f, 0, h - 0.07f, 0), K(0.75f, 0, h, 0), K(1.12f, 0, h - 0.07f, 0), K(1.5f, 0, h, 0)});
  // The head keeps the pointing arm's key times (0.3, 0.75 and 1.05 s), so he looks after his own
  // paw.
  c->Rotation(kHead, {K(0, 0, -20, -12), K(0.3f, 0, -20, -12), K(0.75f, 12, 15, 8), K(1.05f, 12, 15, 8), K(1.5f, 0, -20, -12)});
  c->Rotation(kLegR, {K(0, 0, 0, -14), K(0.75f, 0, 0, -4), K(1.5f, 0, 0, -14)});
  c->Rotation(kTail, {K(0, 0, 20, 0), K(0.75f, 0, -20, 0), K(1.5f, 0, 20, 0)});
  return c;
}

// --- additive, under everything he does: breathing (the chest rises, head and arms ride along),
// ears that never quite hold still, a soft belly jiggle and a slow shift of his weight. The
// periods are unlike (3.2, 2.1 and 1.3 s, 12.8 s for the weight), so the sum never looks looped.
ClipPtr Breathe() {
  // It has to be constexpr: the helper below captures nothing and can read it only as a constant.
  // Each period used must also fit into it a whole number of times, or the loop would jump at its
  // end.
  constexpr float kLength = 12.8f;
  auto c = NewClip("breathe", kLength, true);
  // Samples a sine over the whole loop and hands each time and value to make, which shapes them
  // into a key for the track at hand.
  auto wave = [](float period, float amplitude, float phase, auto&& make) {
    std::vector<Keyframe> keys;
    // Four keys per period: 3.2 s gives 16 steps, 2.1333 s gives 24, 1.28 s gives 40. Rounding
    // matters, as 12.8 / 2.1333 * 4 is not exactly whole in floating point.
    const int steps = static_cast<int>(std::lround(kLength / period * 4));
    for (int i = 0; i <= steps; ++i) {
      // The time comes from the step number and is not summed up, so the last key falls on the
      // loop's end without a growing error.
      const float t = kLength * static_cast<float>(i) / static_cast<float>(steps);
      keys.push_back(make(t, amplitude * std::sin(2 * pk::kPi * t / period + phase)));
    }
    return keys;
  };
  // Breath: 4 breaths a loop.
  c->Scale(kTorso, wave(3.2f, 1, -1.5708f, [](float t, float v) {
    // The phase of -1.5708 starts the wave at its lowest value. This maps -1..1 to 0..1, so the
    // chest only grows from its resting size, up to 1.03 wide and 1.035 high.
    const float b = (v + 1) * 0.5f;
    return K(t, 1 + 0.03f * b, 1 + 0.035f * b, 1 + 0.03f * b);
  }));
  // Adding the amplitude keeps the offset between 0 and 0.018: the head rises with the chest and
  // never sinks below its rest.
  c->Position(kHead, wave(3.2f, 0.009f, -1.5708f, [](float t, float v) { return K(t, 0, v + 0.009f, 0); }));
  // Between 0 and 2 degrees outwards, in step with the breath; the right arm gets the same with
  // the sign turned.
  c->Rotation(kArmL, wave(3.2f, 1, -1.5708f, [](float t, float v) { return K(t, 0, 0, 1 + v); }));
  c->Rotation(kArmR, wave(3.2f, 1, -1.5708f, [](float t, float v) { return K(t, 0, 0, -1 - v); }));
  // Ears: small unequal wobbles, out of step with each other.
  c->Rotation(kEarL, wave(2.1333f, 3, 0, [](float t, float v) { return K(t, v * 0.4f, 0, v); }));
  // A shorter period than the left ear's, eight wobbles a loop against six, and a phase of 1.2, so
  // the two do not start together.
  c->Rotation(kEarR, wave(1.6f, 2.5f, 1.2f, [](float t, float v) { return K(t, v * 0.4f, 0, v); }));
  // Belly: a soft jiggle riding on the breath.
  c->Scale("Hips/Torso/Belly", wave(1.28f, 0.018f, 0, [](float t, float v) { return K(t, 1 + v, 1 - v, 1 + v * 0.6f); }));
  // Weight: once a loop from one leg to the other.
  c->Rotation(kHips, wave(kLength, 1.4f, 0, [](float t, float v) { return K(t, 0, v * 0.8f, v); }));
  // Offsets around zero, not absolute heights as in the base clips. He moves 0.012 to each side,
  // and the absolute value lowers him at both ends by up to 0.0036.
  c->Position(kHips, wave(kLength, 0.012f, 0, [](float t, float v) { return K(t, v, -std::abs(v) * 0.3f, 0); }));
  return c;
}

// The layer is added before the state that goes on it. The free test reads layer 0, so breathing
// never makes him look busy.
void AddBreathing(pk::AnimatorController& c) {
  c.AddLayer("Breath", pk::LayerBlending::Additive, 1);
  c.AddState("breathe", Breathe(), 1, 1);
}

}  // namespace

// These names must match the triggers of the idle table in RoomAnimatorController; a new move
// needs an entry in both places.
std::vector<std::string> IdleTriggers() {
  return {"Wave",     "LookAround", "ScratchHead", "Yawn",       "Stretch", "Bounce",   "ShiftWeight",
          "TapFoot", "RubBelly",   "HumSway",     "PeekWindow", "Shrug",   "EarWiggle"};
}

// Covers the dance, sit and stand triggers, the four short tricks and the eight bought ones. The
// two punch triggers are left out, although the room controller knows them.
std::vector<std::string> TrickTriggers() {
  return {"Dance", "Sit", "Stand", "Jump", "Spin", "Bow", "Zhopa", "Twist", "Robot", "Cartwheel", "DuckDance",
          "Helicopter", "Squat", "Backflip", "Disco"};
}

pk::AnimatorControllerPtr RoomAnimatorController() {
  // The static is filled by the lambda on the first call, which builds all clips once; later calls
  // only copy the shared pointer.
  static const pk::AnimatorControllerPtr kController = [] {
    auto c = std::make_shared<pk::AnimatorController>("PufkinRoom");
    c->AddState("stay", Stay());
    const std::pair<const char*, ClipPtr> idles[] = {
        {"Wave", Wave()},         {"LookAround", LookAround()}, {"ScratchHead", ScratchHead()},
        {"Yawn", Yawn()},         {"Stretch", Stretch()},       {"Bounce", Bounce()},
        {"ShiftWeight", ShiftWeight()}, {"TapFoot", TapFoot()}, {"RubBelly", RubBelly()},
        {"HumSway", HumSway()},   {"PeekWindow", PeekWindow()}, {"Shrug", Shrug()},
        {"EarWiggle", EarWiggle()}};
    // Each idle leads out of stay and back to it. None of their state names is in the free list,
    // so no other idle starts until this one has returned.
    for (const auto& [trigger, clip] : idles) {
      c->AddState(clip->name, clip);
      c->AddTriggerTransition("stay", clip->name, trigger, 0.25f);
      // One round of the clip, then a blend of 0.3 s back to standing.
      c->AddExitTransition(clip->name, "stay", 1, 0.3f);
    }
    c->AddState("sitting", Sitting());
    c->AddState("dancing", Dancing());
    c->AddTriggerTransition("stay", "sitting", "Sit", 0.45f);
    c->AddTriggerTransition("sitting", "stay", "Stand", 0.45f);
    c->AddTriggerTransition("stay", "dancing", "Dance", 0.25f);
    // Sitting and dancing lead directly into each other, so he need not stand up in between.
    c->AddTriggerTransition("sitting", "dancing", "Dance", 0.4f);
    c->AddTriggerTransition("dancing", "stay", "Stand", 0.3f);
    c->AddTriggerTransition("dancing", "sitting", "Sit", 0.4f);
    c->AddExitTransition("dancing", "stay", 4, 0.3f);  // four rounds, then back to standing
    const std::pair<const char*, ClipPtr> tricks[] = {
        {"Jump", Jump()}, {"Spin", Spin()}, {"Bow", Bow()}, {"Zhopa", Wiggle()}};
    for (const auto& [trigger, clip] : tricks) {
      c->AddState(clip->name, clip);
      c->AddTriggerTransition("stay", clip->name, trigger, 0.2f);
      // Short tricks may start from a seat too, with a longer blend as the poses are further
      // apart. They end in stay, so he does not sit down again.
      c->AddTriggerTransition("sitting", clip->name, trigger, 0.35f);
      c->AddExitTransition(clip->name, "stay", 1, 0.3f);
    }
    // The bought tricks: the loops run some rounds, about the length of their tunes.
    const std::tuple<const char*, ClipPtr, float> bought[] = {
        {"Twist", Twist(), 6},   {"Robot", Robot(), 4},    {"Cartwheel", Cartwheel(), 1}, {"DuckDance", DuckDance(), 6},
        {"Helicopter", Helicopter(), 5}, {"Squat", Squat(), 7}, {"Backflip", Backflip(), 1}, {"Disco", Disco(), 5}};
    for (const auto& [trigger, clip, rounds] : bought) {
      c->AddState(clip->name, clip);
      c->AddTriggerTransition("stay", clip->name, trigger, 0.2f);
      c->AddTriggerTransition("sitting", clip->name, trigger, 0.35f);
      // Unlike the short tricks above, these can also interrupt the dance.
      c->AddTriggerTransition("dancing", clip->name, trigger, 0.25f);
      c->AddExitTransition(clip->name, "stay", rounds, 0.3f);
    }
    c->AddState("8_punchHead", PunchHead());
    c->AddState("9_punchStoma", PunchStomach());
    // A punch cuts into whatever he is doing, and a second one restarts the reaction while it
    // still plays. The blend of 0.05 s is over before the head's hardest key at 0.07 s.
    c->AddAnyStateTransition("8_punchHead", "PunchHead", 0.05f).canTransitionToSelf = true;
    c->AddAnyStateTransition("9_punchStoma", "PunchStomach", 0.05f).canTransitionToSelf = true;
    // Both reactions end in stay, so a punch also ends sitting, dancing or a trick.
    c->AddExitTransition("8_punchHead", "stay", 1, 0.25f);
    c->AddExitTransition("9_punchStoma", "stay", 1, 0.25f);
    AddBreathing(*c);
    return c;
  }();
  return kController;
}

// Standing and breathing only. There are no transitions here, so the room's triggers lead nowhere
// on this controller.
pk::AnimatorControllerPtr DollAnimatorController() {
  static const pk::AnimatorControllerPtr kController = [] {
    auto c = std::make_shared<pk::AnimatorController>("PufkinDoll");
    c->AddState("stay", Stay());
    AddBreathing(*c);
    return c;
  }();
  return kController;
}

namespace {

ClipPtr Run() {
  auto c = NewClip("run", 0.5f, true);
  const float h = kHipsHeight;
  // Two bounces per loop, one for each step: he is highest at 0.125 and 0.375 s, when the legs
  // pass each other.
  c->Position(kHips, {K(0, 0, h, 0), K(0.125f, 0, h + 0.08f, 0), K(0.25f, 0, h, 0), K(0.375f, 0, h + 0.08f, 0), K(0.5f, 0, h, 0)});
  c->Rotation(kTorso, {K(0, 10, 0, 0), K(0.5f, 10, 0, 0)});
  c->Rotation(kLegL, {K(0, 40, 0, 0), K(0.25f, -40, 0, 0), K(0.5f, 40, 0, 0)});
  c->Rotation(kLegR, {K(0, -40, 0, 0), K(0.25f, 40, 0, 0), K(0.5f, -40, 0, 0)});
  // Each arm swings against the leg on its own side: the left arm is at -45 when the left leg is
  // at 40.
  c->Rotation(kArmL, {K(0, -45, 0, kArmRestZ), K(0.25f, 45, 0, kArmRestZ), K(0.5f, -45, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 45, 0, -kArmRestZ), K(0.25f, -45, 0, -kArmRestZ), K(0.5f, 45, 0, -kArmRestZ)});
  c->Rotation(kEarL, {K(0, 0, 0, -15), K(0.25f, 0, 0, -25), K(0.5f, 0, 0, -15)});
  c->Rotation(kEarR, {K(0, 0, 0, 15), K(0.25f, 0, 0, 25), K(0.5f, 0, 0, 15)});
  return c;
}

ClipPtr RunJump() {
  auto c = NewClip("jump", 0.7f, false);
  const float h = kHipsHeight;
  // The height is held constant, so this clip gives only the pose of the jump and no rise of its
  // own.
  c->Position(kHips, {K(0, 0, h, 0), K(0.7f, 0, h, 0)});
  c->Rotation(kLegL, {K(0, 0, 0, 0), K(0.15f, 60, 0, 0), K(0.55f, 60, 0, 0), K(0.7f, 0, 0, 0)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.15f, 50, 0, 0), K(0.55f, 50, 0, 0), K(0.7f, 0, 0, 0)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.15f, 0, 0, 150), K(0.55f, 0, 0, 140), K(0.7f, 0, 0, kArmRestZ)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.15f, 0, 0, -150), K(0.55f, 0, 0, -140), K(0.7f, 0, 0, -kArmRestZ)});
  return c;
}

// Sliding on his back along the ground, feet first: he is half as tall.
ClipPtr Slide() {
  // Apart from a slight nod the pose stands still, so the loop can last for as long as the slide
  // does.
  auto c = NewClip("slide", 1, true);
  c->Position(kHips, {K(0, 0, 0.3f, 0), K(1, 0, 0.3f, 0)});
  c->Rotation(kHips, {K(0, 0, 0, 70), K(1, 0, 0, 70)});
  c->Rotation(kHead, {K(0, 0, 0, -35), K(0.5f, 0, 0, -30), K(1, 0, 0, -35)});
  c->Rotation(kArmL, {K(0, 0, 0, 60), K(1, 0, 0, 60)});
  c->Rotation(kArmR, {K(0, 0, 0, -60), K(1, 0, 0, -60)});
  return c;
}

// He tips over 80 degrees while the hips sink to 0.35. It does not loop and does not return to the
// standing pose, as nothing follows it in its controller.
ClipPtr Fall() {
  auto c = NewClip("fall", 0.6f, false);
  c->Position(kHips, {K(0, 0, kHipsHeight, 0), K(0.6f, 0, 0.35f, 0)});
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.6f, 0, 0, -80)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.6f, 0, 0, 160)});
  c->Rotation(kArmR, {K(0, 0, 0, -kArmRestZ), K(0.6f, 0, 0, -160)});
  return c;
}

ClipPtr Sing() {
  auto c = NewClip("sing", 1.6f, true);
  // One sway to each side per round, with the head tilting the other way; the left arm beats twice
  // in that time.
  c->Rotation(kHips, {K(0, 0, 0, 4), K(0.8f, 0, 0, -4), K(1.6f, 0, 0, 4)});
  c->Rotation(kHead, {K(0, 0, 0, -6), K(0.8f, -6, 0, 6), K(1.6f, 0, 0, -6)});
  // His right arm holds the microphone to his mouth; the left one keeps the beat.
  c->Rotation(kArmR, {K(0, -70, 0, -60), K(1.6f, -70, 0, -60)});
  c->Rotation(kArmL, {K(0, 0, 0, 30), K(0.4f, 0, 0, 60), K(0.8f, 0, 0, 30), K(1.2f, 0, 0, 60), K(1.6f, 0, 0, 30)});
  return c;
}

// One function for both directions: side is -1 or 1 and only turns the sign of the 14 degree lean,
// reached at 0.12 s.
ClipPtr Lean(const char* name, float side) {
  auto c = NewClip(name, 0.3f, false);
  c->Rotation(kHips, {K(0, 0, 0, 0), K(0.12f, 0, 0, side * 14), K(0.3f, 0, 0, 0)});
  // The same arm pose as in Sing, so the microphone stays at his mouth while he moves.
  c->Rotation(kArmR, {K(0, -70, 0, -60), K(0.3f, -70, 0, -60)});
  return c;
}

ClipPtr Slump() {
  auto c = NewClip("GameOver", 0.8f, false);
  c->Position(kHips, {K(0, 0, kHipsHeight, 0), K(0.8f, 0, 0.32f, 0)});
  c->Rotation(kLegL, {K(0, 0, 0, 0), K(0.8f, 82, 0, 6)});
  c->Rotation(kLegR, {K(0, 0, 0, 0), K(0.8f, 82, 0, -6)});
  c->Rotation(kHead, {K(0, 0, 0, 0), K(0.8f, 20, 0, 8)});
  c->Rotation(kArmL, {K(0, 0, 0, kArmRestZ), K(0.8f, 0, 0, 5)});
  // This arm starts from the singing pose and not from rest, because the clip follows singing or a
  // lean.
  c->Rotation(kArmR, {K(0, -70, 0, -60), K(0.8f, 0, 0, -5)});
  return c;
}

}  // namespace

pk::AnimatorControllerPtr RunnerAnimatorController() {
  static const pk::AnimatorControllerPtr kController = [] {
    auto c = std::make_shared<pk::AnimatorController>("PufkinRunner");
    c->AddState("run", Run());
    c->AddState("jump", RunJump());
    c->AddState("slide", Slide());
    c->AddState("fall", Fall());
    c->AddTriggerTransition("run", "jump", "jump", 0.05f);
    // The jump ends by itself after one round, 0.7 s, while a slide lasts until its own trigger.
    c->AddExitTransition("jump", "run", 1, 0.1f);
    c->AddTriggerTransition("run", "slide", "slide_start", 0.08f);
    // A slide can cut a jump short without going through run first.
    c->AddTriggerTransition("jump", "slide", "slide_start", 0.08f);
    c->AddTriggerTransition("slide", "run", "slide_end", 0.1f);
    // He can fall out of any other state. Nothing leads out of fall, so this controller cannot
    // start him running again.
    for (const char* from : {"run", "jump", "slide"}) c->AddTriggerTransition(from, "fall", "fall", 0.05f);
    return c;
  }();
  return kController;
}

pk::AnimatorControllerPtr CatchAnimatorController() {
  static const pk::AnimatorControllerPtr kController = [] {
    auto c = std::make_shared<pk::AnimatorController>("PufkinCatch");
    c->AddState("sing", Sing());
    c->AddState("moveLeft", Lean("moveLeft", -1));
    c->AddState("moveRight", Lean("moveRight", 1));
    c->AddState("GameOver", Slump());
    // All three states get the same exits, including a lean to itself, so quick changes of
    // direction need not wait for the way back to sing. GameOver is not in the list and so has no
    // way out.
    for (const char* from : {"sing", "moveLeft", "moveRight"}) {
      c->AddTriggerTransition(from, "moveLeft", "moveLeft", 0.05f);
      c->AddTriggerTransition(from, "moveRight", "moveRight", 0.05f);
      c->AddTriggerTransition(from, "GameOver", "GameOver", 0.1f);
    }
    // A lean lasts one round of 0.3 s and then the song goes on.
    c->AddExitTransition("moveLeft", "sing", 1, 0.1f);
    c->AddExitTransition("moveRight", "sing", 1, 0.1f);
    return c;
  }();
  return kController;
}

pk::AnimatorControllerPtr EyesAnimatorController() {
  static const pk::AnimatorControllerPtr kController = [] {
    auto c = std::make_shared<pk::AnimatorController>("PufkinEyes");
    auto up = NewClip("up", 1.1f, false);
    // The empty path means the clip moves no named child. The eyes rise in 0.18 s, stay up until
    // 0.8 s and sink back, flattened to 0.92 for as long as they are up.
    up->Position("", {K(0, 0, 0, 0), K(0.18f, 0, 0.045f, -0.004f), K(0.8f, 0, 0.045f, -0.004f), K(1.1f, 0, 0, 0)});
    up->Scale("", {K(0, 1, 1, 1), K(0.18f, 1, 0.92f, 1), K(0.8f, 1, 0.92f, 1), K(1.1f, 1, 1, 1)});
    // A state without a clip: between movements this controller has no keys to play.
    c->AddState("idle", nullptr);
    c->AddState("up", up);
    // The trigger has the state's name, and callers pass it as plain text to MoveEyes, so a change
    // here must reach them too.
    c->AddTriggerTransition("idle", "up", "up", 0.05f);
    c->AddExitTransition("up", "idle", 1, 0.1f);
    return c;
  }();
  return kController;
}

pk::AnimationClipPtr TalkingClip() {
  static const pk::AnimationClipPtr kClip = [] {
    auto c = NewClip("talking", 0.56f, true);
    // Openings of unlike height (1, 0.85) and partial closings (0.45, 0.35) keep the mouth from
    // looking mechanical. The first and last keys match, so it can loop for as long as a voice
    // clip lasts.
    c->Scale("", {K(0, 0.8f, 0.25f, 1), K(0.1f, 1, 1, 1), K(0.2f, 0.85f, 0.45f, 1), K(0.32f, 1.05f, 0.85f, 1),
                  K(0.44f, 0.9f, 0.35f, 1), K(0.56f, 0.8f, 0.25f, 1)});
    return c;
  }();
  return kClip;
}

pk::AnimationClipPtr ShutUpClip() {
  static const pk::AnimationClipPtr kClip = [] {
    auto c = NewClip("shutUp", 0.1f, false);
    // A single key of scale zero, so whatever plays this clip is shrunk to nothing at once, with
    // no closing movement.
    c->Scale("", {K(0, 0, 0, 0)}, KeyInterp::Step);
    return c;
  }();
  return kClip;
}

}  // namespace pufkin
