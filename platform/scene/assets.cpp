/*
 * Finds the assets folder, maps asset paths to files inside it and shares one copy of each loaded
 * asset. Load needs the kind to be registered first; it then tries the cache, the kind's built-in
 * names and finally the file. cache_ owns the assets by kind and path, while paths_ maps their
 * addresses back to paths. Both are filled and emptied together, because an address left behind
 * could later belong to a different asset.
 */
#include "platform/scene/assets.h"

#include <cstdlib>
#include <system_error>

namespace sb {

namespace {
std::filesystem::path& ChosenDir() {
  static std::filesystem::path d;
  return d;
}
}  // namespace

std::filesystem::path AssetsDir() {
  if (!ChosenDir().empty()) return ChosenDir();
  // A variable that is set but empty counts as not set.
  if (const char* e = std::getenv("SB_ASSETS_DIR"); e && *e) return e;
#ifdef SB_SOURCE_ASSETS_DIR
  return SB_SOURCE_ASSETS_DIR;
#else
  return "assets";
#endif
}

// An empty dir brings back the default lookup. Assets already cached stay cached, since their keys
// do not contain the folder.
void SetAssetsDir(const std::filesystem::path& dir) { ChosenDir() = dir; }

bool ResolveAssetPath(std::string_view assetPath, std::filesystem::path* file, std::string* why) {
  auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  if (assetPath.empty()) return fail("empty asset path");
  if (assetPath.find('\0') != std::string_view::npos || assetPath.find('\\') != std::string_view::npos)
    return fail("asset path \"" + std::string(assetPath) + "\" has a backslash or NUL; use '/'");
  std::filesystem::path rel(std::string{assetPath});
  if (rel.is_absolute() || rel.has_root_name() || assetPath.front() == '/')
    return fail("asset path \"" + std::string(assetPath) + "\" is absolute; paths are relative to the assets folder");
  // Lexically first: "a/../../x" is refused whatever is on disk.
  std::filesystem::path norm = rel.lexically_normal();
  // After normalising, a climb out shows as a leading "..": "a/../../x" becomes "../x" and is
  // refused, while "a/../b" becomes "b" and passes. A plain "." would name the folder itself.
  if (norm.empty() || *norm.begin() == ".." || norm == ".")
    return fail("asset path \"" + std::string(assetPath) + "\" leaves the assets folder");
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist, so a missing file passes here
  // and is reported by Load.
  std::filesystem::path root = std::filesystem::weakly_canonical(AssetsDir(), ec);
  if (ec) return fail("the assets folder " + AssetsDir().string() + " cannot be read: " + ec.message());
  // Then through symbolic links: the real file must still be inside the real assets folder.
  std::filesystem::path real = std::filesystem::weakly_canonical(root / norm, ec);
  if (ec) return fail("asset path \"" + std::string(assetPath) + "\": " + ec.message());
  auto r = real.begin();
  // Compares whole path components, not text, so a root of /data/assets does not match
  // /data/assets2/x.
  for (auto it = root.begin(); it != root.end(); ++it, ++r)
    if (r == real.end() || *r != *it)
      return fail("asset path \"" + std::string(assetPath) + "\" leads outside the assets folder");
  if (file) *file = real;
  return true;
}

AssetRegistry& AssetRegistry::Get() {
  static AssetRegistry r;
  return r;
}

void AssetRegistry::RegisterKind(const std::string& kind, AssetKindOps ops) { kinds_[kind] = std::move(ops); }

bool AssetRegistry::HasKind(std::string_view kind) const { return kinds_.find(kind) != kinds_.end(); }

std::shared_ptr<void> AssetRegistry::Load(std::string_view kind, std::string_view assetPath, std::string* error) {
  auto k = kinds_.find(kind);
  if (k == kinds_.end()) {
    if (error) *error = "no loader for assets of kind \"" + std::string(kind) + "\"";
    return nullptr;
  }
  std::string key = std::string(kind) + ":" + std::string(assetPath);
  if (auto c = cache_.find(key); c != cache_.end()) return c->second;
  std::shared_ptr<void> asset;
  // Built-in names are tried before any path check, so they need not be valid paths. A null result
  // falls through to the file.
  if (k->second.builtin) asset = k->second.builtin(assetPath);
  if (!asset) {
    std::filesystem::path file;
    std::string why;
    if (!ResolveAssetPath(assetPath, &file, &why)) {
      if (error) *error = why;
      return nullptr;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      if (error) *error = std::string(kind) + " \"" + std::string(assetPath) + "\" does not exist";
      return nullptr;
    }
    std::string why2;
    asset = k->second.load(file, std::string(assetPath), &why2);
    if (!asset) {
      if (error) *error = std::string(kind) + " \"" + std::string(assetPath) + "\" cannot be read: " + why2;
      return nullptr;
    }
  }
  // Failures have returned by now and are not cached, so a later Load tries again.
  cache_[key] = asset;
  paths_[asset.get()] = std::string(assetPath);
  return asset;
}

std::string AssetRegistry::PathOf(std::string_view kind, const std::shared_ptr<void>& asset) const {
  if (!asset) return {};
  // The path recorded at loading wins over the one the kind would work out from the asset.
  if (auto p = paths_.find(asset.get()); p != paths_.end()) return p->second;
  auto k = kinds_.find(kind);
  if (k == kinds_.end() || !k->second.pathOf) return {};
  return k->second.pathOf(asset.get());
}

std::string AssetRegistry::Store(std::string_view kind, const std::shared_ptr<void>& asset, std::string* error) {
  if (!asset) return {};
  std::string path = PathOf(kind, asset);
  auto k = kinds_.find(kind);
  if (k == kinds_.end() || !k->second.store) return path;
  return k->second.store(asset, path, error);
}

int AssetRegistry::ReleaseUnused(std::string_view kind) {
  const std::string prefix = std::string(kind) + ":";
  int released = 0;
  // The map is sorted, so the keys of one kind lie together from lower_bound on. The colon in the
  // prefix keeps "mesh" from matching a kind such as "meshes".
  for (auto it = cache_.lower_bound(prefix); it != cache_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    if (it->second.use_count() == 1) {
      // Must come before the cache entry is erased, which frees the asset and invalidates the
      // iterator that gives its address.
      paths_.erase(it->second.get());
      it = cache_.erase(it);
      ++released;
    } else {
      ++it;
    }
  }
  return released;
}

void AssetRegistry::ClearCache() {
  // Assets still held elsewhere live on, but PathOf then has to ask their kind for the path.
  cache_.clear();
  paths_.clear();
}

}  // namespace sb
