#include "engine/render/gl.h"

#include "engine/core/log.h"

namespace pk::gl {

Functions f;

namespace {
uint64_t generation = 0;
bool available = false;
bool gles = true;
}  // namespace

uint64_t Generation() { return generation; }
bool Available() { return available; }
bool IsGles() { return gles; }

bool Load(void* (*getProcAddress)(const char*), bool isGles) {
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
  f = loaded;
  gles = isGles;
  available = true;
  ++generation;
  return true;
}

void Unload() {
  f = Functions{};
  available = false;
  ++generation;
}

}  // namespace pk::gl
