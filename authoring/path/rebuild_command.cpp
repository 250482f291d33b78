/*
 * Regenerates mesh files from the data saved in scenes, or compares a fresh rebuild with the files
 * in place. The command reads its arguments, registers the component types, gathers the scene
 * files and passes each to RebuildScene, which handles path meshes first and collider optimizers
 * second. One Totals and one OptimizedColliderRebuild serve the whole run, so the summary covers
 * all its scenes. A scene that fails to rebuild makes the exit code 2 without stopping the later
 * ones.
 */
#include "authoring/path/rebuild_command.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/collider/collider_rebuild.h"
#include "authoring/collider/mesh_collider_optimizer.h"
#include "authoring/path/path_mesh_files.h"
#include "authoring/path/path_object.h"
#include "platform/core/log.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "platform/scene/scene_manager.h"

namespace sb {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: splashbreak-tool rebuild-meshes [--assets DIR] [--check] [SCENE...]\n"
    "Rebuilds every generated mesh from what the scene saved: the path tool's meshes (and collision\n"
    "meshes) of every PathObject from its path, and the collision mesh of every\n"
    "MeshColliderOptimizer from its initial mesh and settings (mp.*), into the mesh files the\n"
    "scene refers to. Without SCENE: scenes/Gameplay.json and every course it lists. --check\n"
    "writes nothing, names each mesh whose file differs from its rebuild and exits 2 when any does.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "rebuild-meshes: %s\n", message.c_str());
  return 2;
}

// Binary mode keeps line endings untouched. A file that cannot be opened reads as empty and so
// differs from a built mesh.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh folder under the system's temporary folder, removed with the object.
struct ScratchDir {
  ScratchDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("sb_rebuild_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Counts path mesh files only; the collider rebuild keeps its own counts. differ moves only under
// --check.
struct Totals {
  int meshes = 0;
  int differ = 0;
};

// Rebuilds every PathObject of one scene file, then the optimizers' collision meshes (which may
// start from a path's mesh). False (with a message printed) on a file or mesh that cannot be read
// or written.
bool RebuildScene(const std::string& label, const fs::path& file, bool check, const fs::path& scratch, Totals& t,
                  OptimizedColliderRebuild& colliders) {
  SceneLoadResult r = LoadSceneFile(file);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.errors.empty() ? (label + ": cannot be loaded").c_str() : r.errors[0].Text().c_str());
    return false;
  }
  bool ok = true;
  r.scene->ForEachObject([&](GameObject& o) {
    auto* p = o.GetComponent<PathObject>();
    // A failure cannot stop the walk, so later objects drop out here.
    if (!p || !ok) return;
    auto* filter = o.GetComponent<MeshFilter>();
    // Read before UpdateNewMesh, which puts a new mesh on the filter. The saved path fixes the
    // output names: paths/a.glb gives folder paths and base a, hence a.glb and a_collider.glb.
    const std::string meshPath = filter ? AssetRegistry::Get().PathOf("mesh", filter->sharedMesh) : "";
    if (meshPath.empty()) return;  // nothing saved for this path yet
    const fs::path asset(meshPath);
    const std::string dir = asset.parent_path().generic_string(), base = asset.stem().string();
    std::string why;
    {
      // What the path tool logs comes out here once, with the place it belongs to.
      LogCapture quiet;
      // With the echo off, captured warnings are printed once, below, with scene and object in
      // front; the echo comes back on before that.
      Log::SetEchoToStderr(false);
      p->UpdateNewMesh();
      Log::SetEchoToStderr(true);
      for (const LogLine& l : quiet.Lines()) {
        if (l.level == LogLevel::Warning)
          std::fprintf(stderr, "%s: %s: warning: %s\n", label.c_str(), o.name.c_str(), l.text.c_str());
        // Only the first error is kept; together with a missing mesh it is how a failed update is
        // recognised.
        if (l.level == LogLevel::Error && why.empty()) why = l.text;
      }
    }
    if (!why.empty() || !p->generatedMesh) {
      std::fprintf(stderr, "%s: %s: %s\n", label.c_str(), o.name.c_str(), why.empty() ? "no mesh built" : why.c_str());
      ok = false;
      return;
    }
    // A check builds the same relative paths under the scratch folder, so the path meshes in the
    // assets folder stay as they are.
    const fs::path root = check ? scratch : AssetsDir();
    if (!SavePathMeshes(*p, root, dir, base, &why)) {
      std::fprintf(stderr, "%s: %s: %s\n", label.c_str(), o.name.c_str(), why.c_str());
      ok = false;
      return;
    }
    for (const std::string& name : {base + ".glb", base + "_collider.glb"}) {
      const fs::path built = root / dir / name;
      // SavePathMeshes skips an empty mesh, so either file may be absent.
      if (!fs::exists(built)) continue;
      ++t.meshes;
      if (!check) continue;
      const fs::path committed = AssetsDir() / dir / name;
      // Compared byte for byte; a missing file counts as a difference.
      if (!fs::exists(committed) || ReadBytes(built) != ReadBytes(committed)) {
        ++t.differ;
        std::printf("%s: %s: %s/%s differs from its rebuild\n", label.c_str(), o.name.c_str(), dir.c_str(), name.c_str());
      }
    }
  });
  // Visit stands left of && so that each object is visited even when ok is already false.
  r.scene->ForEachObject([&](GameObject& o) { ok = colliders.Visit(label, o) && ok; });
  return ok;
}

}  // namespace

int RunRebuildMeshesCommand(int argc, char** argv) {
  bool check = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--assets") {
      if (i + 1 >= argc) return Fail("--assets needs a folder");
      // Takes effect at once and consumes the next argument whatever it looks like.
      SetAssetsDir(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      std::fputs(kUsage, stderr);
      return Fail("unknown argument \"" + a + "\"");
    } else {
      files.push_back(a);
    }
  }
  // Both registrations precede the first LoadSceneFile, so that scenes load with these component
  // types known.
  RegisterPathComponents();
  RegisterColliderComponents();
  // Scene files by label (as named on the command line, or asset paths) and path on disk.
  std::vector<std::pair<std::string, fs::path>> scenes;
  if (files.empty()) {
    fs::path gameplay;
    std::string why;
    if (!ResolveAssetPath("scenes/Gameplay.json", &gameplay, &why)) return Fail(why);
    scenes.push_back({"scenes/Gameplay.json", gameplay});
    SceneLoadResult r = LoadSceneFile(gameplay);
    if (!r.ok()) return Fail(r.errors.empty() ? "scenes/Gameplay.json: cannot be loaded" : r.errors[0].Text());
    const SceneIncludes& inc = SceneManager::Includes();
    // The listed hook may be unset, and then Gameplay.json is the only scene. Only root objects
    // are asked.
    for (Transform* root : r.scene->roots())
      if (inc.listed)
        for (const std::string& listed : inc.listed(*root->gameObject())) {
          fs::path f;
          if (!ResolveAssetPath(listed, &f, &why)) return Fail(listed + ": " + why);
          scenes.push_back({listed, f});
        }
  } else {
    // Used as given, relative to the current folder, not looked up under the assets folder.
    for (const std::string& f : files) scenes.push_back({f, f});
  }
  ScratchDir scratch;
  Totals t;
  OptimizedColliderRebuild colliders(check);
  bool ok = true;
  // The call stands left of && so that a failed scene does not skip the rest.
  for (const auto& [label, file] : scenes) ok = RebuildScene(label, file, check, scratch.path, t, colliders) && ok;
  // An error outranks the counts, so no summary is printed.
  if (!ok) return 2;
  const int total = t.meshes + colliders.files(), differ = t.differ + colliders.differ();
  if (check) {
    std::printf("%d mesh file(s) (%d path, %d optimized collider) of %zu scene file(s) checked, %d differ\n", total,
                t.meshes, colliders.files(), scenes.size(), differ);
    return differ ? 2 : 0;
  }
  std::printf("%d mesh file(s) (%d path, %d optimized collider) of %zu scene file(s) rebuilt\n", total, t.meshes,
              colliders.files(), scenes.size());
  return 0;
}

}  // namespace sb
