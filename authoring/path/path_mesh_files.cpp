/*
 * Encodes meshes as binary glTF or OBJ and saves a path's two meshes as assets. WriteMeshGlb
 * assembles the whole file in memory: vertex and index bytes first, then the JSON that describes
 * where they lie, then the header and both chunks around them. SavePathMeshes checks the names,
 * writes each mesh through it and sets the asset paths last. Failures travel back as false, with a
 * reason when the caller passed an error string.
 */
#include "authoring/path/path_mesh_files.h"

#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "platform/core/file_replace.h"
#include "platform/render/mesh_io.h"

namespace sb {

namespace {

using nlohmann::json;

bool Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// Writes beside the target and renames over it.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes, std::string* error) {
  if (ReplaceFileContent(file, bytes, ".writing") != FileReplaceFailure::None)
    return Fail(error, "cannot write " + file.string());
  return true;
}

template <class T>
void Append(std::string& bin, const T* data, size_t count) {
  bin.append(reinterpret_cast<const char*>(data), count * sizeof(T));
}

bool CheckWritable(const Mesh& mesh, std::string* error) {
  std::string why;
  if (!mesh.IsValid(&why)) return Fail(error, "mesh " + mesh.name + ": " + why);
  if (mesh.vertices.empty() || mesh.triangles.empty()) return Fail(error, "mesh " + mesh.name + " is empty");
  return true;
}

}  // namespace

bool WriteMeshGlb(const Mesh& mesh, const std::filesystem::path& file, std::string* error) {
  if (!CheckWritable(mesh, error)) return false;
  const size_t n = mesh.vertices.size();
  // Right-handed file: mirror x, reverse the winding.
  std::vector<float> pos(n * 3), nrm;
  // Bounds start inside out so that the first vertex replaces both. They are taken from the
  // mirrored positions because glTF bounds must describe the stored values: x from 1 to 3 gives -3
  // to -1.
  Vector3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (size_t i = 0; i < n; ++i) {
    const Vector3 v(-mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z);
    pos[i * 3] = v.x, pos[i * 3 + 1] = v.y, pos[i * 3 + 2] = v.z;
    mn = Vector3::Min(mn, v);
    mx = Vector3::Max(mx, v);
  }
  if (!mesh.normals.empty()) {
    nrm.resize(n * 3);
    for (size_t i = 0; i < n; ++i)
      nrm[i * 3] = -mesh.normals[i].x, nrm[i * 3 + 1] = mesh.normals[i].y, nrm[i * 3 + 2] = mesh.normals[i].z;
  }
  std::vector<uint32_t> idx(mesh.triangles.size());
  // Mirroring alone would turn each face inside out, so the last two corners swap: 0, 1, 2 is
  // written as 0, 2, 1.
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    idx[t] = static_cast<uint32_t>(mesh.triangles[t]);
    idx[t + 1] = static_cast<uint32_t>(mesh.triangles[t + 2]);
    idx[t + 2] = static_cast<uint32_t>(mesh.triangles[t + 1]);
  }

  std::string bin;
  json views = json::array(), accessors = json::array(), attributes = json::object();
  // The offset is taken before the bytes go in, and byteLength leaves out padding. With three
  // vertices the positions fill 36 bytes at offset 0 and the normals start at 36.
  auto addView = [&](const void* data, size_t bytes, int target) {
    views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}, {"target", target}});
    bin.append(static_cast<const char*>(data), bytes);
    while (bin.size() % 4) bin.push_back('\0');
    return static_cast<int>(views.size()) - 1;
  };
  auto addAccessor = [&](int view, int componentType, size_t count, const char* type) {
    accessors.push_back({{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
    return static_cast<int>(accessors.size()) - 1;
  };
  attributes["POSITION"] = addAccessor(addView(pos.data(), pos.size() * 4, 34962), 5126, n, "VEC3");
  // back() is the position accessor only until the next one is added, so the bounds go in here.
  accessors.back()["min"] = {mn.x, mn.y, mn.z};
  accessors.back()["max"] = {mx.x, mx.y, mx.z};
  if (!nrm.empty()) attributes["NORMAL"] = addAccessor(addView(nrm.data(), nrm.size() * 4, 34962), 5126, n, "VEC3");
  if (!mesh.uv.empty())
    attributes["TEXCOORD_0"] = addAccessor(addView(mesh.uv.data(), n * sizeof(Vector2), 34962), 5126, n, "VEC2");
  const int indices = addAccessor(addView(idx.data(), idx.size() * 4, 34963), 5125, idx.size(), "SCALAR");

  json doc = {
      {"asset", {{"version", "2.0"}, {"generator", "splashbreak path tool"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"mesh", 0}, {"name", mesh.name}}}},
      {"meshes", {{{"name", mesh.name}, {"primitives", {{{"attributes", attributes}, {"indices", indices}, {"mode", 4}}}}}}},
      {"buffers", {{{"byteLength", bin.size()}}}},
      {"bufferViews", views},
      {"accessors", accessors},
  };
  // glTF chunks must end on a multiple of 4 bytes; trailing spaces are legal JSON, and the length
  // written below counts them. 701 characters become 704.
  std::string text = doc.dump();
  while (text.size() % 4) text.push_back(' ');

  std::string out;
  auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  out.append("glTF", 4);
  u32(2);
  // 12 bytes of file header plus 8 before each chunk: text of 704 and a buffer of 96 give 828.
  u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  u32(static_cast<uint32_t>(text.size()));
  u32(0x4E4F534A);  // JSON
  out += text;
  u32(static_cast<uint32_t>(bin.size()));
  u32(0x004E4942);  // BIN
  out += bin;
  return WriteFileAtomically(file, out, error);
}

constexpr std::string_view kObjHeader = "# written by splashbreak-tool extrude";

bool WriteMeshObj(const Mesh& mesh, const std::filesystem::path& file, std::string* error) {
  return WriteMeshObjFile(mesh, file.string(), kObjHeader, error);
}

std::string FormatPathMeshObj(const Mesh& mesh, std::string* error) { return FormatMeshObj(mesh, kObjHeader, error); }

namespace {
// Refusing a leading dot also refuses "..", and the slash is not an accepted character. The cast
// matters: isalnum is undefined for a negative char.
bool SafeName(const std::string& s) {
  if (s.empty() || s[0] == '.' || s.size() > 100) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Each part between slashes must pass SafeName, so "a/../b" and "a//b" fail. The loop runs while
// start <= size so that a trailing slash yields an empty last part: for "a/" start reaches 2, the
// size, and the folder is refused.
bool SafeDir(const std::string& dir) {
  if (dir.empty() || dir.front() == '/' || dir.find('\\') != std::string::npos) return false;
  size_t start = 0;
  while (start <= dir.size()) {
    const size_t slash = dir.find('/', start);
    const std::string part = dir.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!SafeName(part)) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}
}  // namespace

bool SavePathMeshes(PathExtrusion& path, const std::filesystem::path& assetsRoot, const std::string& assetDir,
                    const std::string& baseName, std::string* error) {
  if (!SafeDir(assetDir)) return Fail(error, "mesh folder \"" + assetDir + "\" must be a relative path inside the assets folder");
  if (!SafeName(baseName)) return Fail(error, "mesh name \"" + baseName + "\" may hold letters, digits, '_', '-' and '.' only");
  std::error_code ec;
  const std::filesystem::path dir = assetsRoot / assetDir;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Fail(error, "cannot create " + dir.string());
  struct Item {
    MeshPtr mesh;
    std::string asset;
  };
  const Item items[] = {{path.generatedMesh, assetDir + "/" + baseName + ".glb"},
                        {path.collisionMesh, assetDir + "/" + baseName + "_collider.glb"}};
  for (const Item& it : items) {
    // WriteMeshGlb refuses an empty mesh, so one is skipped here to keep the whole save from
    // failing.
    if (!it.mesh || it.mesh->vertices.empty()) continue;
    if (!WriteMeshGlb(*it.mesh, assetsRoot / it.asset, error)) return false;
  }
  // Paths are set in a second pass: when the collider cannot be written, the generated mesh keeps
  // its old path too, though its file may already have been replaced.
  for (const Item& it : items)
    if (it.mesh && !it.mesh->vertices.empty()) it.mesh->assetPath = it.asset;
  return true;
}

}  // namespace sb
