#include "platform/render/renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/core/time.h"
#include "platform/render/gl.h"
#include "platform/render/overlay.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"

namespace sb {

// ---------------------------------------------------------------------------------------------
// Visibility (no GL)

bool BoundsInFrustum(const Bounds& box, const Matrix4x4& vp) {
  // Planes from the rows of the clip matrix (Gribb and Hartmann): row3 +- row_i.
  auto row = [&](int r) { return std::array<float, 4>{vp.m[0][r], vp.m[1][r], vp.m[2][r], vp.m[3][r]}; };
  auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  std::array<std::array<float, 4>, 6> planes;
  for (int i = 0; i < 4; ++i) {
    planes[0][i] = r3[i] + r0[i];
    planes[1][i] = r3[i] - r0[i];
    planes[2][i] = r3[i] + r1[i];
    planes[3][i] = r3[i] - r1[i];
    planes[4][i] = r3[i] + r2[i];
    planes[5][i] = r3[i] - r2[i];
  }
  Vector3 c = box.center, e = box.extents;
  for (auto& p : planes) {
    float d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
    float r = std::fabs(p[0]) * e.x + std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z;
    if (d + r < 0) return false;
  }
  return true;
}

namespace {

bool InCurrentScene(const Component* c) {
  return Engine::Exists() && c->gameObject() && c->gameObject()->scene() == &Engine::Get().scene();
}

std::vector<Camera*> ActiveCameras() {
  std::vector<Camera*> out;
  for (Camera* c : Camera::All())
    if (c->isActiveAndEnabled() && InCurrentScene(c)) out.push_back(c);
  return out;
}

}  // namespace

void Renderer::UpdateVisibility() {
  std::vector<Matrix4x4> frusta;
  for (Camera* c : ActiveCameras()) frusta.push_back(c->viewProjectionMatrix());

  struct Change {
    Ref<GameObject> object;
    bool visible;
  };
  std::vector<Change> changes;
  for (MeshRenderer* r : MeshRenderer::All()) {
    if (r->IsDestroyed() || !InCurrentScene(r)) continue;
    GameObject* go = r->gameObject();
    if (!go->activeInHierarchy() || go->IsDestroyed()) {
      r->SetVisibleState(false);  // its components get no callbacks while inactive
      continue;
    }
    bool now = false;
    Bounds b;
    if (r->enabled() && r->GetWorldBounds(&b))
      for (const Matrix4x4& f : frusta)
        if (BoundsInFrustum(b, f)) {
          now = true;
          break;
        }
    if (now != r->isVisible()) {
      r->SetVisibleState(now);
      changes.push_back({Ref<GameObject>(go), now});
    }
  }
  // Callbacks after the pass: they may switch objects off, destroy or add renderers.
  for (const Change& ch : changes) {
    GameObject* go = ch.object.Get();
    if (!go || go->IsDestroyed() || !go->activeInHierarchy()) continue;
    std::vector<Component*> comps;
    for (auto& c : go->components()) comps.push_back(c.get());
    for (Component* c : comps) {
      if (!c->isActiveAndEnabled()) continue;
      LogScope scope(c->TypeName());
      if (ch.visible) c->OnBecameVisible();
      else c->OnBecameInvisible();
      if (!go->activeInHierarchy()) break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// GL

namespace {

struct SimpleVertex {
  float x, y, z;
  float u, v;
  uint32_t rgba;
};

uint32_t PackColor(Color c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::lround(mathf::Clamp01(v) * 255.0f)); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

const char* kLitVS = R"(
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

const char* kLitFS = R"(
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
out vec4 o_color;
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

const char* kDepthVS = R"(
layout(location = 0) in vec3 a_pos;
uniform mat4 u_model;
uniform mat4 u_lightVP;
void main() { gl_Position = u_lightVP * (u_model * vec4(a_pos, 1.0)); }
)";

const char* kDepthFS = R"(
out vec4 o_color;
void main() { o_color = vec4(1.0); }
)";

// Particles, lines and the 2D overlay share one vertex layout.
const char* kSimpleVS = R"(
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
const char* kSimpleFS = R"(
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

GLuint Compile(GLenum type, const char* body, std::string* error) {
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

struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locs;
  GLint operator[](const char* name) {
    auto it = locs.find(name);
    if (it != locs.end()) return it->second;
    GLint l = gl::GetUniformLocation(id, name);
    locs.emplace(name, l);
    return l;
  }
};

void SetMatrix(GLint loc, const Matrix4x4& m) { gl::UniformMatrix4fv(loc, 1, GL_FALSE, &m.m[0][0]); }

struct GpuMesh {
  std::weak_ptr<Mesh> source;
  uint64_t version = 0;
  GLuint vao = 0, vbo = 0, ibo = 0;
  int indexCount = 0;
  int64_t lastUsed = 0;
};

struct GpuTexture {
  std::weak_ptr<Texture> source;
  uint64_t version = 0;
  GLuint id = 0;
  int64_t lastUsed = 0;
};

// Meshes up to this many vertices are copied into the per-material batches in world space;
// bigger ones keep their own buffers and draw with a model matrix.
constexpr int kBatchMaxVertices = 512;
constexpr int kShadowSize = 2048;

// Fills normals for a mesh without them (face normals, area-weighted).
std::vector<Vector3> NormalsFor(const Mesh& m) {
  if (m.normals.size() == m.vertices.size()) return m.normals;
  Mesh copy;
  copy.vertices = m.vertices;
  copy.triangles = m.triangles;
  copy.RecalculateNormals();
  return copy.normals;
}

}  // namespace

struct Renderer::Gpu {
  Program lit, depth, simple;
  GLuint batchVao = 0, batchVbo = 0, batchIbo = 0;
  GLuint simpleVao = 0, simpleVbo = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  std::shared_ptr<Texture> white = Texture::White();
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::string description;
  int64_t frame = 0;

  // Per-frame scratch, kept to avoid reallocating.
  std::vector<WorldVertex> batchVerts;
  std::vector<uint32_t> batchIdx;
  std::vector<SimpleVertex> simpleVerts;

  bool Init(std::string* error);
  void Destroy();
  GLuint TextureFor(const TexturePtr& t);
  GpuMesh* MeshFor(const std::shared_ptr<Mesh>& m);
  void Prune();
};

bool Renderer::Gpu::Init(std::string* error) {
  lit.id = Link(kLitVS, kLitFS, error);
  if (!lit.id) return false;
  depth.id = Link(kDepthVS, kDepthFS, error);
  if (!depth.id) return false;
  simple.id = Link(kSimpleVS, kSimpleFS, error);
  if (!simple.id) return false;

  auto worldLayout = [] {
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, position));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, normal));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, uv));
    gl::EnableVertexAttribArray(3);
    gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, rgba));
  };
  gl::GenVertexArrays(1, &batchVao);
  gl::BindVertexArray(batchVao);
  gl::GenBuffers(1, &batchVbo);
  gl::GenBuffers(1, &batchIbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, batchVbo);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIbo);
  worldLayout();

  gl::GenVertexArrays(1, &simpleVao);
  gl::BindVertexArray(simpleVao);
  gl::GenBuffers(1, &simpleVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, simpleVbo);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SimpleVertex), (void*)offsetof(SimpleVertex, x));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SimpleVertex), (void*)offsetof(SimpleVertex, u));
  gl::EnableVertexAttribArray(3);
  gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SimpleVertex), (void*)offsetof(SimpleVertex, rgba));
  gl::BindVertexArray(0);

  gl::GenTextures(1, &shadowTex);
  gl::BindTexture(GL_TEXTURE_2D, shadowTex);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::GenFramebuffers(1, &shadowFbo);
  gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
  GLenum none = GL_NONE;
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    *error = "shadow framebuffer incomplete";
    return false;
  }
  return true;
}

void Renderer::Gpu::Destroy() {
  for (auto& [k, m] : meshes) {
    gl::DeleteVertexArrays(1, &m.vao);
    gl::DeleteBuffers(1, &m.vbo);
    gl::DeleteBuffers(1, &m.ibo);
  }
  meshes.clear();
  for (auto& [k, t] : textures) gl::DeleteTextures(1, &t.id);
  textures.clear();
  gl::DeleteVertexArrays(1, &batchVao);
  gl::DeleteVertexArrays(1, &simpleVao);
  gl::DeleteBuffers(1, &batchVbo);
  gl::DeleteBuffers(1, &batchIbo);
  gl::DeleteBuffers(1, &simpleVbo);
  gl::DeleteFramebuffers(1, &shadowFbo);
  gl::DeleteTextures(1, &shadowTex);
  gl::DeleteProgram(lit.id);
  gl::DeleteProgram(depth.id);
  gl::DeleteProgram(simple.id);
}

GLuint Renderer::Gpu::TextureFor(const TexturePtr& t) {
  if (!t || t->width() == 0 || t->height() == 0) return TextureFor(white);
  GpuTexture& g = textures[t.get()];
  auto src = g.source.lock();
  if (!g.id || src.get() != t.get() || g.version != t->Version()) {
    if (!g.id) gl::GenTextures(1, &g.id);
    g.source = t;
    g.version = t->Version();
    gl::BindTexture(GL_TEXTURE_2D, g.id);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool alpha = t->format() == Texture::Format::Alpha8;
    gl::TexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, t->width(), t->height(), 0, alpha ? GL_RED : GL_RGBA,
                   GL_UNSIGNED_BYTE, t->pixels().data());
    bool point = t->filter == Texture::Filter::Point;
    bool mips = t->mipmaps && !alpha;
    if (mips) gl::GenerateMipmap(GL_TEXTURE_2D);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      point ? (mips ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST) : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    GLint wrap = t->wrap == Texture::Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }
  g.lastUsed = frame;
  return g.id;
}

GpuMesh* Renderer::Gpu::MeshFor(const std::shared_ptr<Mesh>& m) {
  GpuMesh& g = meshes[m.get()];
  auto src = g.source.lock();
  if (!g.vao || src.get() != m.get() || g.version != m->Version()) {
    if (!g.vao) {
      gl::GenVertexArrays(1, &g.vao);
      gl::GenBuffers(1, &g.vbo);
      gl::GenBuffers(1, &g.ibo);
    }
    g.source = m;
    g.version = m->Version();
    std::vector<WorldVertex> v(m->vertices.size());
    std::vector<Vector3> normals = NormalsFor(*m);
    for (size_t i = 0; i < v.size(); ++i) {
      v[i].position = m->vertices[i];
      v[i].normal = normals[i];
      v[i].uv = i < m->uv.size() ? m->uv[i] : Vector2{};
      v[i].rgba = i < m->colors.size() ? PackColor(m->colors[i]) : 0xffffffffu;
    }
    std::vector<uint32_t> idx;
    const int n = m->VertexCount();
    for (int t : m->triangles) idx.push_back(t >= 0 && t < n ? static_cast<uint32_t>(t) : 0u);
    idx.resize(idx.size() - idx.size() % 3);
    gl::BindVertexArray(g.vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, v.size() * sizeof(WorldVertex), v.data(), GL_STATIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, position));
    gl::EnableVertexAttribArray(1);
    gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, normal));
    gl::EnableVertexAttribArray(2);
    gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, uv));
    gl::EnableVertexAttribArray(3);
    gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, rgba));
    gl::BindVertexArray(0);
    g.indexCount = static_cast<int>(idx.size());
  }
  g.lastUsed = frame;
  return &g;
}

void Renderer::Gpu::Prune() {
  // Buffers of meshes and textures that are gone or unused for a while.
  for (auto it = meshes.begin(); it != meshes.end();) {
    if (it->second.source.expired() || frame - it->second.lastUsed > 600) {
      gl::DeleteVertexArrays(1, &it->second.vao);
      gl::DeleteBuffers(1, &it->second.vbo);
      gl::DeleteBuffers(1, &it->second.ibo);
      it = meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures.begin(); it != textures.end();) {
    if (it->second.source.expired() || frame - it->second.lastUsed > 600) {
      gl::DeleteTextures(1, &it->second.id);
      it = textures.erase(it);
    } else {
      ++it;
    }
  }
}

// ---------------------------------------------------------------------------------------------

Renderer::Renderer() = default;

Renderer::~Renderer() {
  if (gpu_ && gl::Loaded()) gpu_->Destroy();
}

bool Renderer::AttachGL(ProcLoader loader) {
  std::string why;
  if (!loader || !gl::Load(loader, &why)) {
    Log::Line("renderer: no GL context (" + (loader ? "missing " + why : std::string("no loader")) +
              "); running without pictures");
    return false;
  }
  auto gpu = std::make_unique<Gpu>();
  if (!gpu->Init(&why)) {
    Log::Line("renderer: GL set-up failed (" + why + "); running without pictures");
    return false;
  }
  auto str = [](GLenum e) {
    const char* s = reinterpret_cast<const char*>(gl::GetString(e));
    return std::string(s ? s : "?");
  };
  gpu->description = "OpenGL " + str(GL_VERSION) + " / " + str(GL_RENDERER);
  gpu_ = std::move(gpu);
  return true;
}

void Renderer::DetachGL() {
  if (gpu_) gpu_->Destroy();
  gpu_.reset();
}

std::string Renderer::glDescription() const { return gpu_ ? gpu_->description : std::string(); }

int Renderer::AddPostDrawHook(std::function<void()> hook) {
  hooks_.emplace_back(nextHook_, std::move(hook));
  return nextHook_++;
}

void Renderer::RemovePostDrawHook(int id) {
  std::erase_if(hooks_, [id](auto& h) { return h.first == id; });
}

void Renderer::SceneUnloading(Scene&) {
  if (gpu_) gpu_->Prune();
}

void Renderer::BeginFrame() {
  OverlayLines::Clear();
  Overlay2D::Clear();
}

void Renderer::Render() {
  UpdateVisibility();
  if (gpu_ && (drawEveryFrame_ || drawRequested_)) DrawFrame();
  drawRequested_ = false;
}

namespace {

struct LargeItem {
  std::shared_ptr<Mesh> mesh;
  Matrix4x4 model;
};

struct Group {
  Material* material = nullptr;
  std::shared_ptr<Material> keep;
  std::vector<uint32_t> indices;  // into the frame's batch vertices
  std::vector<LargeItem> large;
  uint32_t firstIndex = 0;
  bool castShadows = true;
};

// Copies a renderer's mesh into world space, reusing the cached copy when neither the transform
// nor the mesh changed.
const std::vector<WorldVertex>& WorldCopy(MeshRenderer& r, Mesh& m) {
  MeshRenderer::Cache& c = r.cache();
  uint64_t change = r.transform()->changeCount();
  if (c.batchMesh == &m && c.batchVersion == m.Version() && c.batchChange == change) return c.world;
  c.batchMesh = &m;
  c.batchVersion = m.Version();
  c.batchChange = change;
  const Matrix4x4& M = r.transform()->localToWorldMatrix();
  Matrix4x4 N = M.Inverse();  // normals go through the inverse transpose
  const bool hasNormals = m.normals.size() == m.vertices.size();
  std::vector<Vector3> computed;
  if (!hasNormals) computed = NormalsFor(m);
  const std::vector<Vector3>& normals = hasNormals ? m.normals : computed;
  c.world.resize(m.vertices.size());
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    WorldVertex& w = c.world[i];
    w.position = M.MultiplyPoint3x4(m.vertices[i]);
    Vector3 n = normals[i];
    w.normal = Vector3{N.m[0][0] * n.x + N.m[0][1] * n.y + N.m[0][2] * n.z,
                       N.m[1][0] * n.x + N.m[1][1] * n.y + N.m[1][2] * n.z,
                       N.m[2][0] * n.x + N.m[2][1] * n.y + N.m[2][2] * n.z}
                   .Normalized();
    w.uv = i < m.uv.size() ? m.uv[i] : Vector2{};
    w.rgba = i < m.colors.size() ? PackColor(m.colors[i]) : 0xffffffffu;
  }
  return c.world;
}

Matrix4x4 NormalMatrix(const Matrix4x4& model) {
  Matrix4x4 inv = model.Inverse(), t;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t.m[c][r] = inv.m[r][c];
  return t;
}

}  // namespace

bool Renderer::DrawFrame() {
  if (!gpu_) return false;
  auto t0 = std::chrono::steady_clock::now();
  Gpu& g = *gpu_;
  ++g.frame;
  RenderStats st;
  const int W = Screen::width(), H = Screen::height();

  Camera* cam = Camera::main();
  if (cam && !InCurrentScene(cam)) cam = nullptr;
  Light* light = Light::main();
  if (light && !InCurrentScene(light)) light = nullptr;

  Color clear = cam ? cam->backgroundColor : Color(0.05f, 0.05f, 0.08f);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::Viewport(0, 0, W, H);
  gl::Disable(GL_SCISSOR_TEST);
  gl::DepthMask(GL_TRUE);
  gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::ClearColor(clear.r, clear.g, clear.b, 1);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  Matrix4x4 viewProj;
  if (cam) {
    viewProj = cam->viewProjectionMatrix();
    Vector3 camPos = cam->transform()->position();
    Vector3 camFwd = cam->transform()->forward();

    // Light space: an orthographic box around the part of the view within shadowDistance.
    Vector3 lightDir = light ? light->transform()->forward().Normalized() : Vector3(0.3f, -1, 0.4f).Normalized();
    if (lightDir == Vector3::Zero()) lightDir = Vector3::Down();
    bool shadows = light && light->shadows && light->shadowStrength > 0;
    float radius = std::fmax(1.0f, RenderSettings::shadowDistance * 0.5f);
    Vector3 center = camPos + camFwd * radius;
    Quaternion lrot = Quaternion::LookRotation(lightDir, std::fabs(lightDir.y) > 0.99f ? Vector3::Forward() : Vector3::Up());
    // Snap the centre to shadow texels so the shadows do not shimmer as the camera moves.
    float texel = 2 * radius / kShadowSize;
    Vector3 lc = lrot.Inverse() * center;
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    center = lrot * lc;
    const float back = radius + 80;  // casters well above or behind the view still shadow it
    Matrix4x4 lightView = Matrix4x4::View(center - lightDir * back, lrot);
    Matrix4x4 lightProj = Matrix4x4::Orthographic(-radius, radius, -radius, radius, 0.1f, back + radius);
    Matrix4x4 lightVP = lightProj * lightView;

    // Collect what to draw: visible to the camera, or inside the shadow box.
    std::vector<Group> groups;
    std::unordered_map<Material*, size_t> groupOf;
    g.batchVerts.clear();
    for (MeshRenderer* r : MeshRenderer::All()) {
      if (!r->isActiveAndEnabled() || !InCurrentScene(r)) continue;
      auto* filter = r->gameObject()->GetComponent<MeshFilter>();
      if (!filter || !filter->sharedMesh || filter->sharedMesh->vertices.empty()) continue;
      Bounds b;
      if (!r->GetWorldBounds(&b)) continue;
      bool seen = BoundsInFrustum(b, viewProj);
      bool casts = shadows && r->castShadows && BoundsInFrustum(b, lightVP);
      if (!seen && !casts) continue;
      if (seen) ++st.visibleRenderers;
      std::shared_ptr<Material> mat = r->sharedMaterial ? r->sharedMaterial : Material::Default();
      auto [it, fresh] = groupOf.emplace(mat.get(), groups.size());
      if (fresh) {
        groups.emplace_back();
        groups.back().material = mat.get();
        groups.back().keep = mat;
        groups.back().castShadows = mat->castShadows;
      }
      Group& grp = groups[it->second];
      Mesh& m = *filter->sharedMesh;
      if (m.VertexCount() <= kBatchMaxVertices) {
        const std::vector<WorldVertex>& wv = WorldCopy(*r, m);
        uint32_t base = static_cast<uint32_t>(g.batchVerts.size());
        g.batchVerts.insert(g.batchVerts.end(), wv.begin(), wv.end());
        const int n = m.VertexCount();
        size_t tri = m.triangles.size() - m.triangles.size() % 3;
        for (size_t i = 0; i < tri; ++i) {
          int v = m.triangles[i];
          grp.indices.push_back(base + static_cast<uint32_t>(v >= 0 && v < n ? v : 0));
        }
        st.triangles += static_cast<int>(tri / 3);
        ++st.batchedRenderers;
      } else {
        grp.large.push_back({filter->sharedMesh, r->transform()->localToWorldMatrix()});
        st.triangles += m.TriangleCount();
      }
    }
    g.batchIdx.clear();
    for (Group& grp : groups) {
      grp.firstIndex = static_cast<uint32_t>(g.batchIdx.size());
      g.batchIdx.insert(g.batchIdx.end(), grp.indices.begin(), grp.indices.end());
    }
    st.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    gl::BindVertexArray(g.batchVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, g.batchVbo);
    gl::BufferData(GL_ARRAY_BUFFER, g.batchVerts.size() * sizeof(WorldVertex), g.batchVerts.data(), GL_STREAM_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.batchIbo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, g.batchIdx.size() * 4, g.batchIdx.data(), GL_STREAM_DRAW);

    Matrix4x4 identity;
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);

    // Shadow pass.
    if (shadows) {
      gl::BindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
      gl::Viewport(0, 0, kShadowSize, kShadowSize);
      gl::Clear(GL_DEPTH_BUFFER_BIT);
      gl::Disable(GL_CULL_FACE);
      gl::Enable(GL_POLYGON_OFFSET_FILL);
      gl::PolygonOffset(2.0f, 4.0f);
      gl::UseProgram(g.depth.id);
      SetMatrix(g.depth["u_lightVP"], lightVP);
      for (Group& grp : groups) {
        if (!grp.castShadows) continue;
        SetMatrix(g.depth["u_model"], identity);
        if (!grp.indices.empty()) {
          gl::BindVertexArray(g.batchVao);
          gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(grp.indices.size()), GL_UNSIGNED_INT,
                           (void*)(uintptr_t)(grp.firstIndex * 4));
          ++st.drawCalls;
        }
        for (LargeItem& li : grp.large) {
          GpuMesh* gm = g.MeshFor(li.mesh);
          SetMatrix(g.depth["u_model"], li.model);
          gl::BindVertexArray(gm->vao);
          gl::DrawElements(GL_TRIANGLES, gm->indexCount, GL_UNSIGNED_INT, nullptr);
          ++st.drawCalls;
        }
      }
      gl::Disable(GL_POLYGON_OFFSET_FILL);
      gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
      gl::Viewport(0, 0, W, H);
    }

    // Lit pass.
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    gl::FrontFace(GL_CW);  // left-handed world: a triangle facing the viewer winds clockwise on screen
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Program& p = g.lit;
    gl::UseProgram(p.id);
    SetMatrix(p["u_viewProj"], viewProj);
    SetMatrix(p["u_lightVP"], lightVP);
    gl::Uniform3f(p["u_lightDir"], lightDir.x, lightDir.y, lightDir.z);
    Color lc3 = light ? light->color : Color(0, 0, 0);
    float li = light ? light->intensity : 0;
    gl::Uniform3f(p["u_lightColor"], lc3.r * li, lc3.g * li, lc3.b * li);
    Color amb = RenderSettings::ambientLight;
    gl::Uniform3f(p["u_ambient"], amb.r, amb.g, amb.b);
    gl::Uniform3f(p["u_camPos"], camPos.x, camPos.y, camPos.z);
    gl::Uniform1f(p["u_shadowOn"], shadows ? 1.0f : 0.0f);
    gl::Uniform1f(p["u_shadowStrength"], light ? mathf::Clamp01(light->shadowStrength) : 0.0f);
    gl::Uniform2f(p["u_shadowTexel"], 1.0f / kShadowSize, 1.0f / kShadowSize);
    Color fc = RenderSettings::fogColor;
    gl::Uniform3f(p["u_fogColor"], fc.r, fc.g, fc.b);
    gl::Uniform3f(p["u_fog"], RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                  RenderSettings::fog ? 1.0f : 0.0f);
    gl::Uniform1i(p["u_tex"], 0);
    gl::Uniform1i(p["u_shadowMap"], 1);
    gl::ActiveTexture(GL_TEXTURE1);
    gl::BindTexture(GL_TEXTURE_2D, g.shadowTex);
    gl::ActiveTexture(GL_TEXTURE0);
    // Opaque groups first, then the translucent ones.
    std::vector<Group*> order;
    for (Group& grp : groups)
      if (grp.material->color.a >= 1) order.push_back(&grp);
    for (Group& grp : groups)
      if (grp.material->color.a < 1) order.push_back(&grp);
    for (Group* grp : order) {
      Material& m = *grp->material;
      gl::BindTexture(GL_TEXTURE_2D, g.TextureFor(m.mainTexture));
      gl::Uniform4f(p["u_color"], m.color.r, m.color.g, m.color.b, m.color.a);
      gl::Uniform4f(p["u_texST"], m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                    m.mainTextureOffset.y);
      gl::Uniform1f(p["u_unlit"], m.unlit ? 1.0f : 0.0f);
      gl::DepthMask(m.color.a >= 1 ? GL_TRUE : GL_FALSE);
      if (!grp->indices.empty()) {
        SetMatrix(p["u_model"], identity);
        SetMatrix(p["u_normalMat"], identity);
        gl::BindVertexArray(g.batchVao);
        gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(grp->indices.size()), GL_UNSIGNED_INT,
                         (void*)(uintptr_t)(grp->firstIndex * 4));
        ++st.drawCalls;
      }
      for (LargeItem& item : grp->large) {
        GpuMesh* gm = g.MeshFor(item.mesh);
        SetMatrix(p["u_model"], item.model);
        SetMatrix(p["u_normalMat"], NormalMatrix(item.model));
        gl::BindVertexArray(gm->vao);
        gl::DrawElements(GL_TRIANGLES, gm->indexCount, GL_UNSIGNED_INT, nullptr);
        ++st.drawCalls;
      }
    }
    gl::DepthMask(GL_TRUE);

    // Particles: camera-facing quads, blended, not writing depth.
    Vector3 right = cam->transform()->right(), up = cam->transform()->up();
    // Soft discs first, then the lit drops, each one draw call.
    g.simpleVerts.clear();
    size_t softCount = 0;
    for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) softCount = g.simpleVerts.size();
    for (ParticleSystem* ps : ParticleSystem::All()) {
      if (!ps->isActiveAndEnabled() || !InCurrentScene(ps) || ps->lit != (pass == 1)) continue;
      for (const Particle& pt : ps->particles()) {
        float s = ps->SizeOf(pt) * 0.5f;
        uint32_t c = PackColor(ps->ColorOf(pt));
        Vector3 a = pt.position - right * s - up * s, b = pt.position + right * s - up * s;
        Vector3 cc = pt.position + right * s + up * s, d = pt.position - right * s + up * s;
        SimpleVertex q[6] = {{a.x, a.y, a.z, 0, 0, c},    {b.x, b.y, b.z, 1, 0, c}, {cc.x, cc.y, cc.z, 1, 1, c},
                             {a.x, a.y, a.z, 0, 0, c},    {cc.x, cc.y, cc.z, 1, 1, c}, {d.x, d.y, d.z, 0, 1, c}};
        g.simpleVerts.insert(g.simpleVerts.end(), q, q + 6);
        ++st.particles;
      }
    }
    }
    gl::Disable(GL_CULL_FACE);
    Program& sp = g.simple;
    gl::UseProgram(sp.id);
    SetMatrix(sp["u_viewProj"], viewProj);
    gl::Uniform2f(sp["u_screen"], static_cast<float>(W), static_cast<float>(H));
    gl::Uniform1i(sp["u_tex"], 0);
    gl::Uniform1f(sp["u_pixels"], 0);
    gl::BindVertexArray(g.simpleVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, g.simpleVbo);
    if (!g.simpleVerts.empty()) {
      gl::DepthMask(GL_FALSE);
      gl::BufferData(GL_ARRAY_BUFFER, g.simpleVerts.size() * sizeof(SimpleVertex), g.simpleVerts.data(), GL_STREAM_DRAW);
      if (softCount > 0) {
        gl::Uniform1f(sp["u_mode"], 3);
        gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(softCount));
        ++st.drawCalls;
      }
      if (g.simpleVerts.size() > softCount) {
        // Toward the light, in the camera's frame (x right, y up, z toward the viewer).
        const Vector3 toLight = lightDir * -1.0f, fwd = cam->transform()->forward();
        gl::Uniform3f(sp["u_light"], Vector3::Dot(toLight, right), Vector3::Dot(toLight, up), -Vector3::Dot(toLight, fwd));
        gl::Uniform1f(sp["u_mode"], 4);
        gl::DrawArrays(GL_TRIANGLES, static_cast<GLint>(softCount), static_cast<GLsizei>(g.simpleVerts.size() - softCount));
        ++st.drawCalls;
      }
      gl::DepthMask(GL_TRUE);
    }

    // Overlay lines, over the scene.
    const auto& lines = OverlayLines::Lines();
    if (!lines.empty()) {
      g.simpleVerts.clear();
      for (const OverlayLine& l : lines) {
        uint32_t c = PackColor(l.color);
        g.simpleVerts.push_back({l.a.x, l.a.y, l.a.z, 0, 0, c});
        g.simpleVerts.push_back({l.b.x, l.b.y, l.b.z, 0, 0, c});
      }
      gl::Disable(GL_DEPTH_TEST);
      gl::Uniform1f(sp["u_mode"], 0);
      gl::BufferData(GL_ARRAY_BUFFER, g.simpleVerts.size() * sizeof(SimpleVertex), g.simpleVerts.data(), GL_STREAM_DRAW);
      gl::DrawArrays(GL_LINES, 0, static_cast<GLsizei>(g.simpleVerts.size()));
      ++st.drawCalls;
    }
  }

  // 2D overlay in screen pixels.
  const auto& batches = Overlay2D::Batches();
  if (!batches.empty()) {
    const auto& ov = Overlay2D::Vertices();
    g.simpleVerts.resize(ov.size());
    for (size_t i = 0; i < ov.size(); ++i)
      g.simpleVerts[i] = {ov[i].position.x, ov[i].position.y, 0, ov[i].uv.x, ov[i].uv.y, PackColor(ov[i].color)};
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Program& sp = g.simple;
    gl::UseProgram(sp.id);
    gl::Uniform2f(sp["u_screen"], static_cast<float>(W), static_cast<float>(H));
    gl::Uniform1f(sp["u_pixels"], 1);
    gl::Uniform1i(sp["u_tex"], 0);
    gl::BindVertexArray(g.simpleVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, g.simpleVbo);
    gl::BufferData(GL_ARRAY_BUFFER, g.simpleVerts.size() * sizeof(SimpleVertex), g.simpleVerts.data(), GL_STREAM_DRAW);
    for (const OverlayBatch& b : batches) {
      if (b.scissor) {
        gl::Enable(GL_SCISSOR_TEST);
        gl::Scissor(b.rect.x, H - b.rect.y - b.rect.height, b.rect.width, b.rect.height);
      } else {
        gl::Disable(GL_SCISSOR_TEST);
      }
      float mode = 0;
      if (b.texture) {
        gl::BindTexture(GL_TEXTURE_2D, g.TextureFor(b.keepAlive));
        mode = b.texture->format() == Texture::Format::Alpha8 ? 2 : 1;
      }
      gl::Uniform1f(sp["u_mode"], mode);
      gl::DrawArrays(GL_TRIANGLES, b.firstVertex, b.vertexCount);
      ++st.drawCalls;
    }
    gl::Disable(GL_SCISSOR_TEST);
  }
  gl::BindVertexArray(0);
  gl::Enable(GL_DEPTH_TEST);

  auto t1 = std::chrono::steady_clock::now();
  for (auto& [id, hook] : hooks_) hook();

  if (g.frame % 300 == 0) g.Prune();
  st.submitMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  st.framesDrawn = stats_.framesDrawn + 1;
  stats_ = st;
  lastDrawnFrame_ = Engine::Exists() ? Engine::Get().frameCount() : -1;
  return true;
}

bool Renderer::ReadPixels(std::vector<uint8_t>* rgba, int* width, int* height) {
  if (!gpu_) return false;
  const int W = Screen::width(), H = Screen::height();
  std::vector<uint8_t> raw(static_cast<size_t>(W) * H * 4);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL rows run bottom-up; pictures top-down.
  rgba->resize(raw.size());
  const size_t row = static_cast<size_t>(W) * 4;
  for (int y = 0; y < H; ++y) std::memcpy(rgba->data() + y * row, raw.data() + (H - 1 - y) * row, row);
  for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
  *width = W;
  *height = H;
  return true;
}

bool Renderer::SaveScreenshot(const std::string& path) {
  if (!gpu_) {
    Log::Error("screenshot " + path + ": no GL context, nothing was drawn");
    return false;
  }
  int64_t frame = Engine::Exists() ? Engine::Get().frameCount() : -2;
  if (lastDrawnFrame_ != frame || frame < 0) DrawFrame();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ReadPixels(&px, &w, &h);
  if (!WritePng(path, w, h, px.data())) {
    Log::Error("screenshot " + path + ": cannot write the file");
    return false;
  }
  return true;
}

}  // namespace sb
