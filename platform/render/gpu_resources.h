// The renderer's GL resources (internal to platform/render): the programs, the shared batch and
// overlay buffers, the shadow map, and the GPU copies of meshes and textures, uploaded on first
// use and again when their version moves, dropped when their source is gone or unused for 600
// drawn frames (Prune). Everything here needs the renderer's context current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/gl.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"

namespace sb {

// Particles, lines and the 2D overlay share this vertex layout (locations 0, 2 and 3).
struct SimpleVertex {
  float x, y, z;
  float u, v;
  uint32_t rgba;
};

// RGBA bytes, red in the lowest byte (the vertex colour attribute's order).
uint32_t PackColor(Color c);

// A linked program with its uniform locations looked up once by name.
struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locs;
  GLint operator[](const char* name);
};

void SetMatrix(GLint loc, const Matrix4x4& m);
// Inverse transpose of model, for normals.
Matrix4x4 NormalMatrix(const Matrix4x4& model);
// The mesh's normals, or area-weighted face normals when it has none.
std::vector<Vector3> NormalsFor(const Mesh& m);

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
  int width = 0, height = 0;  // of the storage, for updating it in place
  Texture::Format format = Texture::Format::RGBA8;
  int64_t lastUsed = 0;
};

// Meshes up to this many vertices are copied into the per-material batches in world space;
// bigger ones keep their own buffers and draw with a model matrix.
constexpr int kBatchMaxVertices = 512;
constexpr int kShadowSize = 1024;

struct Renderer::Gpu {
  Program lit, depth, simple;
  GLuint batchVao = 0, batchVbo = 0, batchIbo = 0;
  GLuint simpleVao = 0, simpleVbo = 0;
  GLuint shadowFbo = 0, shadowTex = 0;
  std::shared_ptr<Texture> white = Texture::White();
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Texture*, GpuTexture> textures;
  std::string description;
  int64_t frame = 0;  // frames drawn, for Prune's age
  // Texture traffic of the frame being drawn (DrawFrame copies it into the stats).
  int textureUploads = 0, textureUpdates = 0;
  int64_t textureBytes = 0;

  // Per-frame scratch, kept to avoid reallocating.
  std::vector<WorldVertex> batchVerts;
  std::vector<uint32_t> batchIdx;
  std::vector<SimpleVertex> simpleVerts;

  bool Init(std::string* error);
  void Destroy();
  // The GL texture of t (the white texture for null or empty), uploaded in full when new, resized
  // or wholly changed, and updated in place when only rectangles of it changed.
  GLuint TextureFor(const TexturePtr& t);
  GpuMesh* MeshFor(const std::shared_ptr<Mesh>& m);
  void Prune();
};

}  // namespace sb
