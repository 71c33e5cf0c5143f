/*
 * Turns a vertex and a fragment source into a linked GL program. BuildProgram compiles both stages
 * through Compile, links them and drops the shader objects, so the caller is left with just the
 * program name. A compile or link failure logs the driver's message under the given name and
 * returns 0; without GL it returns 0 silently.
 */
#include "engine/render/shader.h"

#include "engine/core/log.h"
#include "engine/render/gl.h"

namespace pk {

namespace {

unsigned Compile(const std::string& name, GLenum type, const char* body) {
  auto& g = gl::f;
  // Passed as the first of two strings that GL joins, so a body must not carry its own #version
  // line.
  const std::string header = "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n";
  const char* parts[2] = {header.c_str(), body};
  unsigned shader = g.CreateShader(type);
  g.ShaderSource(shader, 2, parts, nullptr);
  g.CompileShader(shader);
  GLint ok = 0;
  g.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    g.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    Log::Error("Shader ", name, (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)"), " failed: ", log);
    g.DeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned BuildProgram(const std::string& name, const char* vertexSource, const char* fragmentSource) {
  if (!gl::Available()) return 0;
  auto& g = gl::f;
  unsigned vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
  unsigned fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  // Both stages were compiled before this check, so one call logs the errors of both; a stage that
  // succeeded is freed here.
  if (!vs || !fs) {
    if (vs) g.DeleteShader(vs);
    if (fs) g.DeleteShader(fs);
    return 0;
  }
  unsigned program = g.CreateProgram();
  g.AttachShader(program, vs);
  g.AttachShader(program, fs);
  g.LinkProgram(program);
  // Detached, the shader objects go at once: attached, GL keeps each one's compiled form (megabytes
  // on Mesa) for as long as the program lives, though nothing links it again.
  g.DetachShader(program, vs);
  g.DetachShader(program, fs);
  g.DeleteShader(vs);
  g.DeleteShader(fs);
  GLint ok = 0;
  g.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    g.GetProgramInfoLog(program, sizeof log, nullptr, log);
    Log::Error("Shader ", name, " failed to link: ", log);
    g.DeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace pk
