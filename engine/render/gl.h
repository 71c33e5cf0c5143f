#pragma once
// The GL entry points the renderer uses, loaded at run time through the platform's
// getProcAddress (SDL_GL_GetProcAddress). Every entry point is a GL ES 3.0 core function (its
// pointer type comes from <GLES3/gl3.h>, the only GL header anywhere; tests/render checks the
// sources), and nothing links against libGL, so a headless build never needs a GL driver.
// engine/render only.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <cstdint>

#define PK_GL_FUNCTIONS(X)                                                                  \
  X(ACTIVETEXTURE, ActiveTexture) X(ATTACHSHADER, AttachShader)                             \
  X(BINDATTRIBLOCATION, BindAttribLocation) X(BINDBUFFER, BindBuffer)                       \
  X(BINDTEXTURE, BindTexture) X(BINDVERTEXARRAY, BindVertexArray)                           \
  X(BLENDFUNCSEPARATE, BlendFuncSeparate) X(BUFFERDATA, BufferData)                         \
  X(BUFFERSUBDATA, BufferSubData) X(CLEAR, Clear) X(CLEARCOLOR, ClearColor)                 \
  X(CLEARDEPTHF, ClearDepthf) X(COMPILESHADER, CompileShader) X(CREATEPROGRAM, CreateProgram) \
  X(CREATESHADER, CreateShader) X(CULLFACE, CullFace) X(DELETEBUFFERS, DeleteBuffers)       \
  X(DELETEPROGRAM, DeleteProgram) X(DELETESHADER, DeleteShader)                             \
  X(DELETETEXTURES, DeleteTextures) X(DELETEVERTEXARRAYS, DeleteVertexArrays)               \
  X(DEPTHFUNC, DepthFunc) X(DEPTHMASK, DepthMask) X(DISABLE, Disable)                       \
  X(DISABLEVERTEXATTRIBARRAY, DisableVertexAttribArray) X(DRAWARRAYS, DrawArrays)           \
  X(DRAWELEMENTS, DrawElements) X(ENABLE, Enable) X(ENABLEVERTEXATTRIBARRAY, EnableVertexAttribArray) \
  X(FINISH, Finish) X(FLUSH, Flush) X(FRONTFACE, FrontFace) X(GENBUFFERS, GenBuffers) X(GENTEXTURES, GenTextures) \
  X(GENVERTEXARRAYS, GenVertexArrays) X(GETERROR, GetError) X(GETINTEGERV, GetIntegerv)     \
  X(GETPROGRAMINFOLOG, GetProgramInfoLog) X(GETPROGRAMIV, GetProgramiv)                     \
  X(GETSHADERINFOLOG, GetShaderInfoLog) X(GETSHADERIV, GetShaderiv) X(GETSTRING, GetString) \
  X(GETUNIFORMLOCATION, GetUniformLocation) X(LINKPROGRAM, LinkProgram)                     \
  X(PIXELSTOREI, PixelStorei) X(READPIXELS, ReadPixels) X(SCISSOR, Scissor)                 \
  X(SHADERSOURCE, ShaderSource) X(TEXIMAGE2D, TexImage2D) X(TEXPARAMETERI, TexParameteri)   \
  X(TEXSUBIMAGE2D, TexSubImage2D) X(UNIFORM1F, Uniform1f) X(UNIFORM1I, Uniform1i)           \
  X(UNIFORM2F, Uniform2f) X(UNIFORM3F, Uniform3f) X(UNIFORM4F, Uniform4f)                   \
  X(UNIFORMMATRIX4FV, UniformMatrix4fv) X(USEPROGRAM, UseProgram)                           \
  X(VERTEXATTRIBPOINTER, VertexAttribPointer) X(VIEWPORT, Viewport)                         \
  X(COLORMASK, ColorMask)                                                                 \
  X(FENCESYNC, FenceSync) X(CLIENTWAITSYNC, ClientWaitSync) X(DELETESYNC, DeleteSync)        \
  X(GENFRAMEBUFFERS, GenFramebuffers) X(DELETEFRAMEBUFFERS, DeleteFramebuffers)             \
  X(BINDFRAMEBUFFER, BindFramebuffer) X(FRAMEBUFFERTEXTURE2D, FramebufferTexture2D)         \
  X(CHECKFRAMEBUFFERSTATUS, CheckFramebufferStatus) X(UNIFORM4FV, Uniform4fv)            \
  X(DRAWBUFFERS, DrawBuffers) X(UNIFORM2FV, Uniform2fv) X(DETACHSHADER, DetachShader)

namespace pk::gl {

struct Functions {
#define PK_GL_DECLARE(upper, name) PFNGL##upper##PROC name = nullptr;
  PK_GL_FUNCTIONS(PK_GL_DECLARE)
#undef PK_GL_DECLARE
};

// The table of the current context; all members null while no context is attached.
extern Functions f;
// Bumped whenever a context is attached, so objects made in an older (destroyed) context are
// recreated rather than used with stale names.
uint64_t Generation();
bool Available();
// Loads every entry point; false (logged) when one is missing or the context is not GL ES 3.
bool Load(void* (*getProcAddress)(const char*), bool gles);
void Unload();

}  // namespace pk::gl
