#pragma once
// Box2D-side records behind the 2D components. Only engine/physics includes this.
#include <box2d/box2d.h>

#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigid_body2d.h"

namespace pk::detail {

inline float Angle2D(Quat q) {
  Vec3 r = q * Vec3{1, 0, 0};
  return std::atan2(r.y, r.x);
}

struct Body2DRec {
  Physics2D* physics = nullptr;
  RigidBody2D* rb = nullptr;
  uint64_t id = 0;
  b2Body* body = nullptr;
  bool propsValid = false;
  bool kinematic = false;
  float gravityScale = 1, mass = 1, linearDamping = 0, angularDamping = 0;
  bool freezeRotation = false;
  bool massDirty = true;
  int depth = 0;
  // The object's pose right after physics last placed it: anything else means a script moved it.
  Vec3 lastPos;
  Quat lastRot;
  float angleAtSync = 0;
  bool poseValid = false;
  b2Vec2 preVel{0, 0};
};

struct Collider2DRec {
  Physics2D* physics = nullptr;
  Collider2D* collider = nullptr;
  uint64_t id = 0;
  Body2DRec* owner = nullptr;
  b2Body* ownBody = nullptr;  // static holder while no body carries the shape
  b2Body* holder = nullptr;   // where the fixtures are
  std::vector<b2Fixture*> fixtures;
  std::vector<float> geometry;  // holder-local, as built
  // A polygon's inputs when its geometry was last worked out: while they stay the same its shape
  // needs no splitting again (a resting polygon costs no allocation each step).
  std::vector<Vec2> polygonPoints;
  Vec2 polygonOffset;
  Mat4 polygonMatrix;
  b2Transform polygonXf;
  bool built = false;
  bool trigger = false;
  float friction = 0, bounciness = 0;
  Vec2 placedPos;
  float placedAngle = 0;
  bool placedValid = false;
};

}  // namespace pk::detail
