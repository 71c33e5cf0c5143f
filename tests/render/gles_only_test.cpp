// The renderer speaks OpenGL ES 3.0 and nothing else, so what runs on a desktop runs on a phone:
// every entry point it loads is an ES 3.0 core function, no source anywhere includes another GL
// header, names a desktop-only function or asks for a desktop context or desktop GLSL, and the
// window's context really is ES 3.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/platform/sdl_platform.h"
#include "engine/render/gl.h"
#include "tests/support/test_support.h"

// gl.h's table takes its pointer types from <GLES3/gl3.h>: had anything pulled in desktop GL or a
// later ES header, these would show it.
#if !defined(GL_ES_VERSION_3_0) || defined(GL_VERSION_1_1) || defined(GL_ES_VERSION_3_1)
#error "engine/render/gl.h must see GL ES 3.0's header and no other GL header"
#endif

namespace pk {
namespace {

struct EntryPoint {
  std::string typeName;  // the upper-case part of PFNGL<...>PROC, from the ES 3.0 header
  std::string name;      // what is loaded by name
};

const std::vector<EntryPoint>& Table() {
  static const std::vector<EntryPoint> table = {
#define PK_GL_ENTRY(upper, name) {#upper, "gl" #name},
      PK_GL_FUNCTIONS(PK_GL_ENTRY)
#undef PK_GL_ENTRY
  };
  return table;
}

std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const auto& e : Table()) names.insert(e.name);
  return names;
}

// What in one source file would put desktop GL in the game; empty when nothing.
std::vector<std::string> DesktopGlIn(const std::string& text, const std::string& file) {
  std::vector<std::string> found;
  static const std::regex include(R"(#\s*include\s*[<"]([^">]+)[">])");
  static const std::regex glHeader(R"(^(GL|GLES|GLES2|GLES3|EGL|KHR)/|SDL_opengl|glad|glew|epoxy)");
  for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
    const std::string header = (*it)[1];
    if (!std::regex_search(header, glHeader)) continue;
    if (header == "GLES3/gl3.h" && file == "engine/render/gl.h") continue;
    found.push_back("includes <" + header + ">");
  }
  // A function is only ever reached through the table; a call of a name outside it, or the name
  // in a string (handed to getProcAddress), is a function the table does not vouch for.
  static const std::set<std::string> known = TableNames();
  static const std::regex glName(R"((")?\b(gl[A-Z][A-Za-z0-9]*)\b(\s*\()?)");
  for (std::sregex_iterator it(text.begin(), text.end(), glName), end; it != end; ++it)
    if (((*it)[1].matched || (*it)[3].matched) && !known.count((*it)[2])) found.push_back("names " + (*it)[2].str());
  static const std::regex desktopContext(R"(SDL_GL_CONTEXT_PROFILE_(CORE|COMPATIBILITY))");
  for (std::sregex_iterator it(text.begin(), text.end(), desktopContext), end; it != end; ++it)
    found.push_back("asks for " + it->str());
  static const std::regex version(R"(#version[ \t]+([0-9]+)([ \t]+[a-z]+)?)");
  for (std::sregex_iterator it(text.begin(), text.end(), version), end; it != end; ++it)
    if ((*it)[1] != "300" || (*it)[2].str().find("es") == std::string::npos) found.push_back("uses GLSL " + it->str());
  return found;
}

TEST(GlesOnly, EveryEntryPointIsTheEs30FunctionItsTypeNames) {
  ASSERT_FALSE(Table().empty());
  for (const auto& e : Table()) {
    std::string upper;
    for (char c : e.name.substr(2)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper, e.typeName) << e.name << " is loaded under the ES type PFNGL" << e.typeName << "PROC";
  }
}

TEST(GlesOnly, TheScanCatchesDesktopGl) {
  struct Case {
    const char* text;
    const char* file;
    size_t problems;
  } cases[] = {
      {"#include <GLES3/gl3.h>\n", "engine/render/gl.h", 0},
      {"g.DrawArrays(GL_TRIANGLES, 0, 3); // glDrawArrays\n", "engine/render/mesh.cpp", 0},
      {"const char* h = \"#version 300 es\\n\";", "engine/render/shader.cpp", 0},
      {"#include <GLES3/gl3.h>\n", "game/room/room.cpp", 1},
      {"#include <GL/gl.h>\n#include \"SDL_opengl.h\"\n", "engine/render/gl.h", 2},
      {"glBegin(GL_QUADS); glEnd();", "engine/render/draw2d.cpp", 2},
      {"getProcAddress(\"glPolygonMode\")", "engine/render/renderer.cpp", 1},
      {"SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);", "engine/platform/x.cpp", 1},
      {"\"#version 330 core\\n\" \"#version 300\\n\"", "engine/render/shader.cpp", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopGlIn(c.text, c.file).size(), c.problems) << c.text;
}

TEST(GlesOnly, NoSourceUsesDesktopGl) {
  namespace fs = std::filesystem;
  const fs::path root = test::SourceDir();
  const std::set<std::string> exts = {".h", ".hpp", ".c", ".cc", ".cpp", ".inl", ".glsl", ".vert", ".frag"};
  int files = 0;
  for (const char* top : {"engine", "game", "app", "tools", "common", "tests", "fuzz", "bench"}) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || !exts.count(entry.path().extension().string())) continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      if (rel == "tests/render/gles_only_test.cpp") continue;  // its cases are desktop GL on purpose
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      ++files;
      for (const auto& problem : DesktopGlIn(text.str(), rel)) ADD_FAILURE() << rel << " " << problem;
    }
  }
  EXPECT_GT(files, 100);
}

TEST(GlesOnly, TheWindowsContextIsGles3) {
  World world;
  PlatformOptions options;
  options.width = 64;
  options.height = 64;
  options.offscreen = true;
  auto platform = CreateSdlPlatform(world, options);
  if (!platform) GTEST_SKIP() << "no GL context can be made here";
  ASSERT_TRUE(gl::Available());
  const std::string version = reinterpret_cast<const char*>(gl::f.GetString(GL_VERSION));
  const std::string glsl = reinterpret_cast<const char*>(gl::f.GetString(GL_SHADING_LANGUAGE_VERSION));
  EXPECT_EQ(version.rfind("OpenGL ES 3", 0), 0u) << version;
  EXPECT_EQ(glsl.rfind("OpenGL ES GLSL ES 3", 0), 0u) << glsl;
}

}  // namespace
}  // namespace pk
