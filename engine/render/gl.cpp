/*
 * Fills a table of GL entry points through a lookup function the caller supplies, then publishes
 * it together with an availability flag and a generation count. Mesh compares that count with the
 * one stored beside its buffers, so calls through f have to wait until Load has returned true.
 */
#include "engine/render/gl.h"

#include <cstring>

#include "engine/core/log.h"

namespace pk::gl {

Functions f;

namespace {
uint64_t generation = 0;
bool available = false;
}  // namespace

uint64_t Generation() { return generation; }
bool Available() { return available; }

bool Load(void* (*getProcAddress)(const char*), bool isGles) {
  if (!isGles) {
    Log::Error("The renderer runs on an OpenGL ES 3 context only");
    return false;
  }
  // Filled locally, so a failed load leaves f, the flag and the count untouched.
  Functions loaded;
  bool ok = true;
#define PK_GL_LOAD(upper, name)                                                       \
  loaded.name = reinterpret_cast<PFNGL##upper##PROC>(getProcAddress("gl" #name));     \
  if (!loaded.name) {                                                                 \
    Log::Error("GL entry point missing: gl" #name);                                   \
    ok = false;                                                                       \
  }
  PK_GL_FUNCTIONS(PK_GL_LOAD)
#undef PK_GL_LOAD
  if (!ok) return false;
  // A context that says ES but is not (or is ES 2) would take our ES 3 shaders and calls badly.
  const char* version = reinterpret_cast<const char*>(loaded.GetString(GL_VERSION));
  if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
    Log::Error("Not an OpenGL ES 3 context: ", version ? version : "(no version)");
    return false;
  }
  f = loaded;
  available = true;
  ++generation;
  return true;
}

void Unload() {
  f = Functions{};
  available = false;
  // Counted here too, so GL objects of the closed context already fail a generation check.
  ++generation;
}

}  // namespace pk::gl
