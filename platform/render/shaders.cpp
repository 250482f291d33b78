/*
 * Keeps the GLSL bodies of the renderer's programs as strings without a version line, and builds a
 * vertex and fragment pair into a GL program. Link passes both bodies through Compile, which puts
 * the prefix for the running GL flavour in front, then attaches and links them. Data goes from the
 * vertex to the fragment body through the v_ variables, so their names and types must match within
 * a pair.
 */
#include "platform/render/shaders.h"

namespace sb::shaders {

const char* const kLitVS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform mat4 u_model;
uniform mat4 u_normalMat;
uniform mat4 u_viewProj;
uniform mat4 u_lightVP;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
uniform vec4 u_texST;
uniform vec3 u_camPos;
out vec3 v_diffuse;
out vec3 v_ambient;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shadow;
out float v_dist;
void main() {
  vec4 wp = u_model * vec4(a_pos, 1.0);
  vec3 n = mat3(u_normalMat) * a_normal;
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
  float ndl = max(dot(n, -u_lightDir), 0.0);
  v_ambient = u_ambient * (0.8 + 0.2 * n.y);
  v_diffuse = u_lightColor * ndl;
  v_uv = a_uv * u_texST.xy + u_texST.zw;
  v_color = a_color;
  // Pushed along the normal a little, against shadow acne on lit faces.
  v_shadow = u_lightVP * vec4(wp.xyz + n * 0.03, 1.0);
  v_dist = length(wp.xyz - u_camPos);
  gl_Position = u_viewProj * wp;
}
)";

// LeftOut compares a pixel's rank in its 4x4 cell with u_seeThrough: at 0.5, ranks 0 to 7 pass the
// test (7.5 / 16 is below 0.5, 8.5 / 16 is not), so 8 of 16 pixels are dropped. ShadowTerm treats
// points outside the map as lit; the 0.0015 taken off the depth keeps a surface from shadowing
// itself. u_fog holds start distance, end distance and an on switch, and the 0.001 floor avoids
// dividing by zero when the two distances are equal.
const char* const kLitFS = R"(
in vec3 v_diffuse;
in vec3 v_ambient;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shadow;
in float v_dist;
uniform sampler2D u_tex;
uniform sampler2DShadow u_shadowMap;
uniform vec4 u_color;
uniform float u_unlit;
uniform float u_shadowOn;
uniform float u_shadowStrength;
uniform vec2 u_shadowTexel;
uniform vec3 u_fogColor;
uniform vec3 u_fog;
uniform float u_seeThrough;
out vec4 o_color;
// The share u_seeThrough of the pixels is left out in a 4x4 ordered pattern: what is behind
// shows through with no sorting or blending, and the pixels drawn keep their depth.
bool LeftOut() {
  if (u_seeThrough <= 0.0) return false;
  const float order[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
  ivec2 p = ivec2(gl_FragCoord.xy) & 3;
  return (order[p.y * 4 + p.x] + 0.5) / 16.0 < u_seeThrough;
}
float ShadowTerm() {
  vec3 p = v_shadow.xyz / v_shadow.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float z = p.z - 0.0015;
  float s = 0.0;
  s += texture(u_shadowMap, vec3(p.xy + vec2(-0.5, -0.5) * u_shadowTexel, z));
  s += texture(u_shadowMap, vec3(p.xy + vec2(0.5, -0.5) * u_shadowTexel, z));
  s += texture(u_shadowMap, vec3(p.xy + vec2(-0.5, 0.5) * u_shadowTexel, z));
  s += texture(u_shadowMap, vec3(p.xy + vec2(0.5, 0.5) * u_shadowTexel, z));
  return s * 0.25;
}
void main() {
  if (LeftOut()) discard;
  vec4 albedo = u_color * v_color * texture(u_tex, v_uv);
  vec3 lit = albedo.rgb;
  if (u_unlit < 0.5) {
    float sh = u_shadowOn > 0.5 ? ShadowTerm() : 1.0;
    sh = mix(1.0, sh, u_shadowStrength);
    lit = albedo.rgb * (v_ambient + v_diffuse * sh);
  }
  if (u_fog.z > 0.5) {
    float f = clamp((v_dist - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
    lit = mix(lit, u_fogColor, f);
  }
  o_color = vec4(lit, albedo.a);
}
)";

// u_lightVP must be the same matrix the lit program receives, because ShadowTerm compares its own
// projected depth with the depth stored by this pass.
const char* const kDepthVS = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_model;
uniform mat4 u_lightVP;
void main() { gl_Position = u_lightVP * (u_model * vec4(a_pos, 1.0)); }
)";

// Depth is written from gl_Position without help from this stage; the lit pass samples depth, not
// this colour.
const char* const kDepthFS = R"(
out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// Particles, lines and the 2D overlay share one vertex layout.
const char* const kSimpleVS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
uniform mat4 u_viewProj;
uniform vec2 u_screen;
uniform float u_pixels;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  if (u_pixels > 0.5)
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
  else
    gl_Position = u_viewProj * vec4(a_pos, 1.0);
}
)";

// u_mode: 0 plain colour, 1 RGBA texture, 2 alpha texture, 3 soft round particle, 4 lit drop
// (a sphere's normal made up from the quad's uv, u_light the direction toward the light in the
// camera's frame: shaded colour, a white highlight, a see-through middle and a denser rim).
const char* const kSimpleFS = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
uniform float u_mode;
uniform vec3 u_light;
out vec4 o_color;
void main() {
  if (u_mode > 3.5) {
    vec2 q = v_uv * 2.0 - 1.0;
    float d2 = dot(q, q);
    if (d2 >= 1.0) discard;
    vec3 n = vec3(q.x, q.y, sqrt(1.0 - d2));
    float diffuse = max(dot(n, u_light), 0.0);
    vec3 h = normalize(u_light + vec3(0.0, 0.0, 1.0));
    float highlight = pow(max(dot(n, h), 0.0), 28.0);
    vec3 c = v_color.rgb * (0.55 + 0.5 * diffuse) + vec3(highlight);
    float a = v_color.a * (0.35 + 0.65 * d2) + highlight * 0.6;
    float edge = 1.0 - smoothstep(0.8, 1.0, d2);
    o_color = vec4(c, clamp(a, 0.0, 1.0) * edge);
  } else if (u_mode < 0.5) {
    o_color = v_color;
  } else if (u_mode < 1.5) {
    o_color = v_color * texture(u_tex, v_uv);
  } else if (u_mode < 2.5) {
    o_color = vec4(v_color.rgb, v_color.a * texture(u_tex, v_uv).r);
  } else {
    float d = length(v_uv * 2.0 - 1.0);
    float a = 1.0 - smoothstep(0.55, 1.0, d);
    if (a <= 0.0) discard;
    o_color = vec4(v_color.rgb, v_color.a * a);
  }
}
)";

namespace {

GLuint Compile(GLenum type, const char* body, std::string* error) {
  // The version line has to precede all other code, so it cannot be added later. GLES sets no
  // default precision for fragment floats or for sampler2DShadow, so both are declared.
  std::string src = gl::IsES() ? "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n"
                               : "#version 330 core\n";
  src += body;
  GLuint s = gl::CreateShader(type);
  const char* p = src.c_str();
  gl::ShaderSource(s, 1, &p, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
    *error = log;
    gl::DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

// A failing stage ends the call at once, so *error holds the log of a single step. error must not
// be null. The caller owns the returned program.
GLuint Link(const char* vs, const char* fs, std::string* error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    gl::DeleteShader(v);
    return 0;
  }
  GLuint p = gl::CreateProgram();
  gl::AttachShader(p, v);
  gl::AttachShader(p, f);
  gl::LinkProgram(p);
  // Deleting an attached shader only flags it: it lives on until the program is deleted, which
  // leaves one object to free.
  gl::DeleteShader(v);
  gl::DeleteShader(f);
  GLint ok = 0;
  gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl::GetProgramInfoLog(p, sizeof log, nullptr, log);
    *error = log;
    gl::DeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace sb::shaders
