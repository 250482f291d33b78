/*
 * Turns meshes and textures into GL objects and caches them by address, beside the fixed programs,
 * vertex arrays and shadow map that Init makes. TextureFor and MeshFor build or refresh an entry
 * when its source or version differs, and stamp it with the current frame. Prune uses that stamp
 * and a weak reference to drop entries. The GL calls need a current context and a loaded entry
 * point table.
 */
#include "platform/render/gpu_resources.h"

#include <cmath>
#include <cstddef>

#include "platform/render/shaders.h"

namespace sb {

// Red goes in the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b,
// a, the order the colour attribute reads. For example (1, 0.5, 0, 1) gives 255, 128, 0, 255,
// packed as 0xff0080ff.
uint32_t PackColor(Color c) {
  auto b = [](float v) { return static_cast<uint32_t>(std::lround(mathf::Clamp01(v) * 255.0f)); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// Caches the location per name, including the -1 GL returns for a name the program does not use;
// GL ignores uniform writes to -1.
GLint Program::operator[](const char* name) {
  auto it = locs.find(name);
  if (it != locs.end()) return it->second;
  GLint l = gl::GetUniformLocation(id, name);
  locs.emplace(name, l);
  return l;
}

void SetMatrix(GLint loc, const Matrix4x4& m) { gl::UniformMatrix4fv(loc, 1, GL_FALSE, &m.m[0][0]); }

// The inverse transpose keeps normals perpendicular under uneven scaling. With x scaled by 2,
// normal (1,1,0) becomes (0.5,1,0), still at right angles to the stretched edge (2,-1,0). The
// model's translation ends up in the bottom row, so only the upper 3x3 part is meant for normals.
Matrix4x4 NormalMatrix(const Matrix4x4& model) {
  Matrix4x4 inv = model.Inverse(), t;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t.m[c][r] = inv.m[r][c];
  return t;
}

// Stored normals count only when there is one per vertex. Otherwise they are computed on a copy,
// leaving the mesh itself unchanged.
std::vector<Vector3> NormalsFor(const Mesh& m) {
  if (m.normals.size() == m.vertices.size()) return m.normals;
  Mesh copy;
  copy.vertices = m.vertices;
  copy.triangles = m.triangles;
  copy.RecalculateNormals();
  return copy.normals;
}

namespace {

// The WorldVertex attributes (locations 0-3) of the bound vertex array, from the bound buffer.
void WorldVertexLayout() {
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, position));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, normal));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, uv));
  gl::EnableVertexAttribArray(3);
  // GL_TRUE maps bytes 0-255 back to 0.0-1.0, the reverse of PackColor.
  gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(WorldVertex), (void*)offsetof(WorldVertex, rgba));
}

}  // namespace

bool Renderer::Gpu::Init(std::string* error) {
  lit.id = shaders::Link(shaders::kLitVS, shaders::kLitFS, error);
  if (!lit.id) return false;
  depth.id = shaders::Link(shaders::kDepthVS, shaders::kDepthFS, error);
  if (!depth.id) return false;
  simple.id = shaders::Link(shaders::kSimpleVS, shaders::kSimpleFS, error);
  if (!simple.id) return false;

  gl::GenVertexArrays(1, &batchVao);
  gl::BindVertexArray(batchVao);
  gl::GenBuffers(1, &batchVbo);
  gl::GenBuffers(1, &batchIbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, batchVbo);
  // The vertex array stores this element buffer binding itself, but takes the vertex buffer from
  // each VertexAttribPointer call. Both buffers must therefore be bound, with the array, before
  // the layout is set.
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIbo);
  WorldVertexLayout();

  gl::GenVertexArrays(1, &simpleVao);
  gl::BindVertexArray(simpleVao);
  gl::GenBuffers(1, &simpleVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, simpleVbo);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SimpleVertex), (void*)offsetof(SimpleVertex, x));
  // Location 1, the normal in the world layout, stays off; uv and colour keep the same locations
  // in both layouts.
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
  // Sampling now returns the result of comparing a reference depth with the stored one, passing
  // when it is less or equal. Linear filtering can then blend neighbouring results, which softens
  // shadow edges.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::GenFramebuffers(1, &shadowFbo);
  gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
  // There is no colour attachment, and OpenGL 3.3 calls a framebuffer incomplete when its draw or
  // read buffer names a missing one.
  GLenum none = GL_NONE;
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
  // Unbound before the status is tested, so a failure also leaves the default framebuffer bound.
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
  // The white texture must itself be present and non-empty, or this call would recurse without
  // end.
  if (!t || t->width() == 0 || t->height() == 0) return TextureFor(white);
  GpuTexture& g = textures[t.get()];
  // An address alone does not identify a texture, as a new one may reuse a freed one's address.
  // The old weak reference then no longer locks, which forces a full upload.
  auto src = g.source.lock();
  if (g.id && src.get() == t.get() && g.version != t->Version() && g.width == t->width() &&
      g.height == t->height() && g.format == t->format()) {
    PixelRect r;
    if (t->changes().ChangedSince(g.version, &r)) {
      // Only rectangles changed: rewrite those rows of the storage in place.
      r = Clip(r, t->width(), t->height());
      // Recorded even when the clipped rectangle is empty, so the full upload below is skipped
      // either way.
      g.version = t->Version();
      if (!r.empty()) {
        const bool alpha = t->format() == Texture::Format::Alpha8;
        const int channels = t->channels();
        gl::BindTexture(GL_TEXTURE_2D, g.id);
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The source rows are as wide as the whole texture, not the rectangle. For a 64 pixel wide
        // RGBA texture and a rectangle at x 8, y 2, the data starts at (2 * 64 + 8) * 4 = 544
        // bytes and GL steps 64 pixels per row.
        gl::PixelStorei(GL_UNPACK_ROW_LENGTH, t->width());
        const uint8_t* first = t->pixels().data() + (static_cast<size_t>(r.y) * t->width() + r.x) * channels;
        gl::TexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, alpha ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                          first);
        // This is context state, not texture state: left set, it would skew later uploads.
        gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Only level 0 was rewritten, so the smaller levels must be rebuilt from it.
        if (t->mipmaps && !alpha) gl::GenerateMipmap(GL_TEXTURE_2D);
        ++textureUpdates;
        textureBytes += static_cast<int64_t>(r.width) * r.height * channels;
      }
    }
  }
  // Reached for a new or replaced source, a changed size or format, or a change not known as a
  // rectangle. Filter and wrap are applied on this path only.
  if (!g.id || src.get() != t.get() || g.version != t->Version()) {
    if (!g.id) gl::GenTextures(1, &g.id);
    g.source = t;
    g.version = t->Version();
    g.width = t->width();
    g.height = t->height();
    g.format = t->format();
    gl::BindTexture(GL_TEXTURE_2D, g.id);
    // Rows are tightly packed: a 5 pixel wide Alpha8 row takes 5 bytes, where GL's default
    // alignment of 4 would expect 8.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool alpha = t->format() == Texture::Format::Alpha8;
    gl::TexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_R8 : GL_RGBA8, t->width(), t->height(), 0, alpha ? GL_RED : GL_RGBA,
                   GL_UNSIGNED_BYTE, t->pixels().data());
    ++textureUploads;
    textureBytes += static_cast<int64_t>(t->pixels().size());
    bool point = t->filter == Texture::Filter::Point;
    bool mips = t->mipmaps && !alpha;
    if (mips) gl::GenerateMipmap(GL_TEXTURE_2D);
    // The minifying filter may name mipmaps only when they were generated; otherwise GL treats the
    // texture as incomplete.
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

// Needs a non-null mesh. The result points into the cache, so do not keep it across Prune or
// Destroy.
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
      // Vertices without a colour become opaque white.
      v[i].rgba = i < m->colors.size() ? PackColor(m->colors[i]) : 0xffffffffu;
    }
    std::vector<uint32_t> idx;
    const int n = m->VertexCount();
    // An index out of range becomes 0: with 4 vertices, the triangle 0, 1, 7 turns into 0, 1, 0,
    // which has no area and draws nothing.
    for (int t : m->triangles) idx.push_back(t >= 0 && t < n ? static_cast<uint32_t>(t) : 0u);
    // Drops an unfinished last triangle: 8 indices become 6.
    idx.resize(idx.size() - idx.size() % 3);
    gl::BindVertexArray(g.vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, v.size() * sizeof(WorldVertex), v.data(), GL_STATIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STATIC_DRAW);
    WorldVertexLayout();
    // Unbound so that a later element buffer binding cannot replace this mesh's own.
    gl::BindVertexArray(0);
    g.indexCount = static_cast<int>(idx.size());
  }
  g.lastUsed = frame;
  return &g;
}

void Renderer::Gpu::Prune() {
  // Buffers of meshes and textures that are gone or unused for a while.
  for (auto it = meshes.begin(); it != meshes.end();) {
    // An entry last used in frame 100 survives through frame 700 and goes at 701. Dropping one
    // whose source still lives costs only a rebuild at its next use.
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

}  // namespace sb
