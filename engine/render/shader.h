#pragma once
// Compiling our GLSL for either GL ES 3.x or desktop GL 3.3 core: the sources are written once in
// the common subset and only the version line differs. engine/render only.
#include <string>

namespace pk {

// 0 (and the compiler's log as an error line) on failure. `name` only labels log lines.
unsigned BuildProgram(const std::string& name, const char* vertexSource, const char* fragmentSource);

}  // namespace pk
