// The assets folder and the asset kinds that scene files refer to by path.
//
// An asset path in a file is relative to the assets folder ("meshes/crate.obj"), uses '/', and must
// resolve inside that folder: absolute paths, ".." that climbs out, and symbolic links leading
// out are refused. Each asset class registers its kind once under the name its AssetKind<T>
// gives ("mesh", "material", "sprite"), with a load function; the registry caches what it loaded
// by path, so every user of one path shares one asset (a change to a material shows everywhere).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/reflect.h"

namespace sb {

// SB_ASSETS_DIR from the environment when set, else the source tree's assets folder, unless
// SetAssetsDir chose another.
std::filesystem::path AssetsDir();
void SetAssetsDir(const std::filesystem::path& dir);

// Checks an asset path and gives the file it names. False, with *why, when the path is empty,
// absolute, has a backslash or NUL, or leads outside the assets folder.
bool ResolveAssetPath(std::string_view assetPath, std::filesystem::path* file, std::string* why);

struct AssetKindOps {
  // Reads the asset at file (assetPath is the path as written). Null with *error on failure.
  std::function<std::shared_ptr<void>(const std::filesystem::path& file, const std::string& assetPath,
                                      std::string* error)>
      load;
  // The asset path an asset was loaded from or saved to; empty when it has none.
  std::function<std::string(const void* asset)> pathOf;
  // Names not taken as paths (built-in meshes like "builtin:Cube"): returns the asset or null.
  std::function<std::shared_ptr<void>(std::string_view name)> builtin;
  // Scene saving, for each asset a field holds, with the path PathOf gives (empty for an asset
  // built in memory): the path to write. An asset with a file of its own keeps its path; one
  // without (or changed since it was written) is written as a file inside the assets folder
  // first. Empty with *error empty: the field is saved as null; with *error set: the save fails.
  // Kinds without it save assets that have no path as null.
  std::function<std::string(const std::shared_ptr<void>& asset, const std::string& path, std::string* error)> store;
};

class AssetRegistry {
 public:
  static AssetRegistry& Get();

  // Registers the kind of T under AssetKind<T>::name. Registering again replaces the functions.
  template <class T>
  void Register(std::function<std::shared_ptr<T>(const std::filesystem::path&, const std::string&, std::string*)> load,
                std::function<std::string(const T&)> pathOf,
                std::function<std::shared_ptr<T>(std::string_view)> builtin = {},
                std::function<std::string(T&, const std::string&, std::string*)> store = {}) {
    AssetKindOps ops;
    ops.load = [load](const std::filesystem::path& f, const std::string& a, std::string* e) -> std::shared_ptr<void> {
      return load(f, a, e);
    };
    ops.pathOf = [pathOf](const void* p) { return pathOf(*static_cast<const T*>(p)); };
    if (builtin) ops.builtin = [builtin](std::string_view n) -> std::shared_ptr<void> { return builtin(n); };
    if (store)
      ops.store = [store](const std::shared_ptr<void>& a, const std::string& path, std::string* e) {
        return store(*static_cast<T*>(a.get()), path, e);
      };
    RegisterKind(std::string(AssetKind<T>::name), std::move(ops));
  }
  void RegisterKind(const std::string& kind, AssetKindOps ops);
  bool HasKind(std::string_view kind) const;

  // Loads (or returns the cached) asset of a kind by asset path or built-in name.
  // Null with *error naming the problem.
  std::shared_ptr<void> Load(std::string_view kind, std::string_view assetPath, std::string* error);
  // The path to write in a file for an asset: the one it was loaded from, else the kind's pathOf.
  std::string PathOf(std::string_view kind, const std::shared_ptr<void>& asset) const;
  // The path scene saving writes for an asset (see AssetKindOps::store); for kinds without a store
  // function, PathOf. Empty for a null asset, or (with *error set) when it cannot be written.
  std::string Store(std::string_view kind, const std::shared_ptr<void>& asset, std::string* error);
  // Forgets cached assets (after files changed on disk, and between tests).
  void ClearCache();
  // Forgets the cached assets of a kind that nothing but the cache holds any more, so that a run
  // through many levels keeps the meshes of the levels in use only. Returns how many went. A
  // later Load reads the file again.
  int ReleaseUnused(std::string_view kind);

 private:
  std::map<std::string, AssetKindOps, std::less<>> kinds_;
  std::map<std::string, std::shared_ptr<void>, std::less<>> cache_;  // "kind:path"
  std::map<const void*, std::string> paths_;                         // asset -> path
};

}  // namespace sb
