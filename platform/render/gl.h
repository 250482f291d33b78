// Our own table of OpenGL entry points, filled through the context's GetProcAddress (SDL's), so
// nothing links against the system GL library and no loader library is needed. Only the renderer
// and the window include this; game code never does.
//
// Calls read gl::Clear(GL_COLOR_BUFFER_BIT) and so on. The set is the common subset of OpenGL 3.3
// core and OpenGL ES 3.0, so the same calls run on desktop, on EGL offscreen and on WebGL2.
#pragma once

#include <GL/glcorearb.h>

#include <string>

namespace sb::gl {

#define SB_GL_FUNCTIONS(X)                                                                     \
  X(PFNGLGETERRORPROC, GetError) X(PFNGLGETSTRINGPROC, GetString)                             \
  X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLVIEWPORTPROC, Viewport)                         \
  X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)      \
  X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCPROC, BlendFunc)                               \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) X(PFNGLDEPTHFUNCPROC, DepthFunc)           \
  X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLCULLFACEPROC, CullFace)                             \
  X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLSCISSORPROC, Scissor)                               \
  X(PFNGLCOLORMASKPROC, ColorMask) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                   \
  X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLREADPIXELSPROC, ReadPixels)                     \
  X(PFNGLFINISHPROC, Finish) X(PFNGLFLUSHPROC, Flush)                                         \
  X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                 \
  X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                       \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                    \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                          \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                        \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                                  \
  X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)               \
  X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)               \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)       \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)             \
  X(PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                 \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)   \
  X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)       \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i)         \
  X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f)                           \
  X(PFNGLUNIFORM3FPROC, Uniform3f) X(PFNGLUNIFORM4FPROC, Uniform4f)                           \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                              \
  X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)             \
  X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                     \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri)           \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)         \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                          \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                      \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                  \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                              \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                        \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                              \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                                        \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers) X(PFNGLREADBUFFERPROC, ReadBuffer)                     \
  X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLDRAWELEMENTSPROC, DrawElements)

#define SB_GL_DECLARE(type, name) extern type name;
SB_GL_FUNCTIONS(SB_GL_DECLARE)
#undef SB_GL_DECLARE

using ProcLoader = void* (*)(const char* name);

// Fills the table from the current context. False (with the first missing name in *missing) when
// an entry point is absent; the table must not be used then.
bool Load(ProcLoader loader, std::string* missing = nullptr);
bool Loaded();
// True when the current context is OpenGL ES (shaders then use "#version 300 es").
bool IsES();

}  // namespace sb::gl
