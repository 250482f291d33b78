// The renderer's GLSL programs (internal to platform/render), written once for GL 3.3 core and
// GLES 3 / WebGL2: Link adds the version line and the precisions. Attribute locations are shared
// by every program: 0 position, 1 normal, 2 uv, 3 colour (normalised bytes).
//   lit     the scene's meshes: per-vertex light, a 2x2 PCF shadow lookup, distance fog
//   depth   the shadow map (position only)
//   simple  particles, overlay lines and the 2D overlay; u_mode picks plain colour, RGBA
//           texture, alpha texture, soft round particle or lit drop
#pragma once

#include <string>

#include "platform/render/gl.h"

namespace sb::shaders {

extern const char* const kLitVS;
extern const char* const kLitFS;
extern const char* const kDepthVS;
extern const char* const kDepthFS;
extern const char* const kSimpleVS;
extern const char* const kSimpleFS;

// Compiles and links a program from the two bodies; 0 with *error set (the driver's log) when
// either stage or the link fails. Needs a current context.
GLuint Link(const char* vs, const char* fs, std::string* error);

}  // namespace sb::shaders
