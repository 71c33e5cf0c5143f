#pragma once
// Small components of the character template that other features look up by type.
#include "engine/core/component.h"
#include "engine/core/handle.h"

namespace pufkin {

// Publishes the character when it is created; nothing else.
class PufkinController final : public pk::Component {
 public:
  static inline pk::Handle<PufkinController> Instance;

 protected:
  void Awake() override { Instance = this; }
};

// The mouth's old talking hook; the face's clip player does the talking now.
class Mouth final : public pk::Component {
 public:
  void Say(float /*clipLength*/) {}
};

class ModelController final : public pk::Component {};

}  // namespace pufkin
