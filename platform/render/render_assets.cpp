/*
 * Teaches the asset registry to load meshes, materials and textures and to tell the path each came
 * from. The loaders turn a placeholder result into an error and record the asset path on success,
 * which is what the path callbacks later return. Meshes also get a lookup for built-in names and a
 * store step, which sends a mesh without a file of its own to StoreGeneratedMesh(). That function
 * names the file after its content, so equal content under an equal name lands on the same path.
 */
#include "platform/render/render_assets.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/render/material.h"
#include "platform/render/mesh_io.h"
#include "platform/render/texture.h"
#include "platform/scene/assets.h"

namespace sb {

namespace {

constexpr std::string_view kBuiltinPrefix = "builtin:";

// Null for a name without the prefix or one BuiltinMesh() does not know. The full name, prefix
// included, becomes the asset path, so HasOwnFile() recognises it on saving.
MeshPtr Builtin(std::string_view name) {
  if (name.substr(0, kBuiltinPrefix.size()) != kBuiltinPrefix) return nullptr;
  MeshPtr m = BuiltinMesh(name.substr(kBuiltinPrefix.size()));
  if (m) m->assetPath = std::string(name);
  return m;
}

bool IsGenerated(std::string_view path) { return path.substr(0, kGeneratedMeshFolder.size()) == kGeneratedMeshFolder; }

// A path that names a file of the mesh's own (or a built-in), which saving keeps.
bool HasOwnFile(const std::string& path) {
  // A generated path does not count as the mesh's own, so each save formats and hashes the mesh
  // again and an edited one gets a new file.
  if (path.empty() || IsGenerated(path)) return false;
  if (path.substr(0, kBuiltinPrefix.size()) == kBuiltinPrefix) return BuiltinMesh(path.substr(kBuiltinPrefix.size())) != nullptr;
  std::filesystem::path file;
  std::error_code ec;
  return ResolveAssetPath(path, &file, nullptr) && std::filesystem::is_regular_file(file, ec);
}

uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The mesh's name as a file name part: letters, digits, '_' and '-'.
std::string FileStem(const std::string& name) {
  // A run of other characters becomes one '_', and none is kept at either end added by this rule:
  // "Road (left) #2" gives "Road_left_2". The stem stops at 40 characters, and a name with nothing
  // usable becomes "mesh".
  std::string out;
  for (char c : name) {
    if (out.size() >= 40) break;
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    if (ok) out += c;
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? std::string("mesh") : out;
}

// Compares bytes, hence the binary mode. A file that cannot be opened counts as different, so the
// caller writes it.
bool SameContent(const std::filesystem::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str() == text;
}

// A reader's "mesh /full/path/x.obj: reason" without the kind and the path: the registry names the
// asset by its asset path, and the real path (perhaps reached through a link) is not shown.
std::string Reason(const std::string& why, const std::filesystem::path& file) {
  const std::string named = file.string() + ": ";
  // A message that does not contain the path followed by ": " is passed on whole.
  const size_t at = why.find(named);
  return at == std::string::npos ? why : why.substr(at + named.size());
}

// Returns the empty string that means failure, so callers can report and return in one statement;
// error may be null.
std::string Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return {};
}

}  // namespace

std::string StoreGeneratedMesh(Mesh& mesh, std::string* error) {
  if (HasOwnFile(mesh.assetPath)) return mesh.assetPath;
  std::string why;
  // Formatted before anything touches the disk: the text decides the file name and is what an
  // existing file is compared with.
  const std::string text = FormatMeshAsset(mesh, &why);
  if (text.empty()) return Fail(error, why);
  // Sixteen hex digits and the terminating zero.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(text)));
  const std::string asset = std::string(kGeneratedMeshFolder) + FileStem(mesh.name) + "-" + hash + ".obj";
  std::filesystem::path file;
  // Resolving comes before create_directories, so a refused path leaves no folder behind.
  if (!ResolveAssetPath(asset, &file, &why)) return Fail(error, "cannot store mesh \"" + mesh.name + "\": " + why);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Fail(error, "cannot store mesh \"" + mesh.name + "\": cannot create " + file.parent_path().string());
  // Same name, same content: the file is already there.
  if (!SameContent(file, text)) {
    if (!WriteMeshAsset(mesh, file.string(), &why)) return Fail(error, "cannot store mesh \"" + mesh.name + "\": " + why);
  }
  // Set only once the content is on disk; a failed store returns earlier and leaves the path as it
  // was.
  mesh.assetPath = asset;
  return asset;
}

void RegisterRenderAssetKinds() {
  AssetRegistry& assets = AssetRegistry::Get();
  assets.Register<Mesh>(
      [](const std::filesystem::path& file, const std::string& assetPath, std::string* error) -> MeshPtr {
        std::string why;
        MeshPtr m = LoadMeshFile(file.string(), &why);
        // A placeholder counts as a failure here, so the scene's loader gets an error instead of a
        // mesh that is not the file's.
        if (!m || IsPlaceholder(*m)) {
          if (error) *error = why.empty() ? "not a readable mesh" : Reason(why, file);
          return nullptr;
        }
        m->assetPath = assetPath;
        return m;
      },
      [](const Mesh& m) { return m.assetPath; }, Builtin,
      [](Mesh& m, const std::string& path, std::string* error) -> std::string {
        // Checks the path handed in, while StoreGeneratedMesh() checks the one in the mesh.
        if (HasOwnFile(path)) return path;
        if (m.triangles.empty() && m.vertices.empty()) return {};  // nothing to keep: saved as null
        return StoreGeneratedMesh(m, error);
      });
  assets.Register<Material>(
      [](const std::filesystem::path& file, const std::string& assetPath, std::string* error) -> MaterialPtr {
        std::string why;
        MaterialPtr m = LoadMaterialFile(file.string(), AssetsDir().string(), &why);
        if (!m || m->isPlaceholder) {
          if (error) *error = why.empty() ? "not a readable material" : Reason(why, file);
          return nullptr;
        }
        // A texture without an asset path has nothing to check. The folder test comes before the
        // placeholder test, so a path that leads outside is reported as that and not as an
        // unreadable picture.
        if (const TexturePtr& t = m->mainTexture; t && !t->assetPath.empty()) {
          // The material reader checks the path's words; the folder check also follows links.
          if (!ResolveAssetPath(t->assetPath, nullptr, &why)) {
            if (error) *error = "mainTexture: " + why;
            return nullptr;
          }
          if (t->isPlaceholder) {
            if (error) *error = "mainTexture \"" + t->assetPath + "\" cannot be read";
            return nullptr;
          }
        }
        m->assetPath = assetPath;
        return m;
      },
      [](const Material& m) { return m.assetPath; });
  // Like materials, textures register only a loader and a path callback; only meshes have a store
  // step.
  assets.Register<Texture>(
      [](const std::filesystem::path& file, const std::string& assetPath, std::string* error) -> TexturePtr {
        std::string why;
        TexturePtr t = LoadTextureFile(file.string(), &why);
        if (!t || t->isPlaceholder) {
          if (error) *error = why.empty() ? "not a readable picture" : Reason(why, file);
          return nullptr;
        }
        t->assetPath = assetPath;
        return t;
      },
      [](const Texture& t) { return t.assetPath; });
}

}  // namespace sb
