/*
 * Steps a test world in fixed 60 Hz frames and turns what happens into values a test can compare:
 * text and event copies from callbacks, and a hash of raw floats. The recorder fills while frames
 * run, so attach it before running them.
 */
#pragma once
// Small scene builders and recorders shared by the physics tests.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/world.h"

namespace pk::test {

constexpr int64_t kFrameMicros = 16667;

inline void RunFrames(World& w, int frames) {
  for (int i = 0; i < frames; ++i) w.Frame(kFrameMicros);
}
// Rounds to the nearest whole frame: 0.33 s gives 19.8 + 0.5, cut to 20 frames.
inline void RunSeconds(World& w, float seconds) { RunFrames(w, static_cast<int>(seconds * 60 + 0.5f)); }

// Records every contact and pointer callback its object gets, as "kind:otherTag".
class ContactRecorder final : public Component {
 public:
  std::vector<std::string> log;
  std::vector<ContactEvent> collisions;  // `other` cleared: valid during the callback only
  int pointerDowns = 0;
  int Count(const std::string& entry) const {
    int n = 0;
    for (auto& e : log) n += e == entry;
    return n;
  }

 protected:
  void OnTriggerEnter(const ContactEvent& e) override { Add("enter", e); }
  void OnTriggerExit(const ContactEvent& e) override { Add("exit", e); }
  void OnCollisionEnter(const ContactEvent& e) override {
    Add("hit", e);
    ContactEvent copy = e;
    copy.other = nullptr;
    // The tag is dropped from the copy too; read it from the text in log.
    copy.otherTag = {};
    collisions.push_back(copy);
  }
  void OnPointerDown(const PointerEvent&) override { ++pointerDowns; }

 private:
  // A 2D hit on something tagged Wall logs "hit2d:Wall", a 3D one "hit:Wall"; Count matches the
  // whole string.
  void Add(const char* kind, const ContactEvent& e) {
    log.push_back(std::string(kind) + (e.is2D ? "2d:" : ":") + std::string(e.otherTag));
  }
};

inline Object* MakeCamera(World& w, Vec3 pos, bool orthographic = false) {
  Object* cam = w.CreateObject("Camera");
  cam->SetTag("MainCamera");
  cam->localPosition = pos;
  auto* c = cam->AddComponent<Camera>();
  c->orthographic = orthographic;
  return cam;
}

inline uint64_t HashFloats(uint64_t h, const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

}  // namespace pk::test
