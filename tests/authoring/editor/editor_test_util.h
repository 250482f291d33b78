// Shared pieces of the editor tests: a probe component with one field of every kind that counts
// its lifecycle calls, a scratch assets folder, and small fixture scenes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/collider/mesh_collider_optimizer.h"
#include "authoring/path/path_object.h"
#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/render/mesh.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb::editortest {

// The counters are static, so a test can read them without holding a probe. They add up over all
// probes in the process until ResetCounts is called.
class Probe : public Component {
  SB_COMPONENT(Probe)
 public:
  // The strings are the names used in scene files and in FindField lookups, so renaming one breaks
  // the fixture text and the tests that ask for it. The lifecycle counters are left out: they are
  // test bookkeeping, not fields to edit or save.
  static void Describe(TypeBuilder<Probe>& t) {
    t.Field("flag", &Probe::flag);
    t.Field("count", &Probe::count);
    t.Field("speed", &Probe::speed);
    t.Field("label", &Probe::label);
    t.Field("offset", &Probe::offset);
    t.Field("turn", &Probe::turn);
    t.Field("tint", &Probe::tint);
    t.Field("target", &Probe::target);
    t.Field("view", &Probe::view);
    t.Field("shape", &Probe::shape);
    t.Field("steps", &Probe::steps);
    t.Field("names", &Probe::names);
  }
  bool flag = false;
  int count = 0;
  float speed = 1;
  std::string label;
  Vector3 offset;
  Quaternion turn;
  Color tint = Color::White();
  // One reference to an object and one to a component, because the two accept different targets: a
  // GameObject fits target but is refused by view.
  Ref<GameObject> target;
  Ref<Camera> view;
  MeshPtr shape;
  std::vector<int> steps;
  std::vector<std::string> names;

  void Awake() override { ++awakes; }
  void OnEnable() override { ++enables; }
  void Start() override { ++starts; }
  // The three per-frame callbacks share one counter, so a single check for zero covers them all.
  void Update() override { ++updates; }
  void FixedUpdate() override { ++updates; }
  void LateUpdate() override { ++updates; }

  static inline int awakes = 0, enables = 0, starts = 0, updates = 0;
  static void ResetCounts() { awakes = enables = starts = updates = 0; }
};

// Call this before loading a scene or adding a Probe. Test fixtures call it from their
// constructors, so it can run many times in one process and the registrations have to bear
// repeating.
inline void RegisterAll() {
  RegisterRenderComponents();
  RegisterPathComponents();
  RegisterColliderComponents();
  RegisterRenderAssetKinds();  // meshes built in memory are saved as assets
  ComponentRegistry::Get().Register<Probe>();
}

// A fresh assets folder under the temp folder, used for the test's lifetime.
class ScratchAssets {
 public:
  // The assets folder is a process-wide setting, so the old one is kept for the destructor.
  // Clearing the cache stops an asset loaded from an earlier folder from answering for the same
  // relative path in this one.
  ScratchAssets() : tmp_("sb_editor_test") {
    dir_ = tmp_.path();
    std::filesystem::create_directories(dir_ / "scenes");
    old_ = AssetsDir();
    SetAssetsDir(dir_);
    AssetRegistry::Get().ClearCache();
  }
  // The body runs before tmp_ is destroyed, so the global setting has left the temporary folder by
  // the time that member goes. If two of these overlap, the later one must end first, or the wrong
  // folder is restored.
  ~ScratchAssets() {
    SetAssetsDir(old_);
    AssetRegistry::Get().ClearCache();
  }
  const std::filesystem::path& dir() const { return dir_; }
  // Creates missing parent folders and returns the full path. The stream is a temporary that
  // closes at the end of its statement, so the text is in the file before the caller opens it.
  // Binary mode keeps line endings as given.
  std::filesystem::path Write(const std::string& rel, const std::string& text) const {
    std::filesystem::path p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  test::TempDir tmp_;
  std::filesystem::path dir_, old_;
};

using test::ReadText;

// A level with a nested hierarchy, a camera, a path with a cube as its source mesh, an object
// with the collider optimizer and (for the tests that register it) a probe.
inline std::string FixtureScene(bool withProbe = true) {
  // The word PROBE in capitals is a placeholder and makes the text invalid JSON until it is
  // replaced below. Tests rely on details here: the order of the objects, the inactive Leg, and
  // the Fence's four points with one fold-out entry for its single segment.
  std::string s = R"({
  "format": "splashbreak-scene", "version": 1, "name": "EditorFixture",
  "objects": [
    {"id": "cam", "name": "Main Camera", "tag": "MainCamera",
     "transform": {"position": [0, 12, -20], "euler": [30, 0, 0]},
     "components": [{"type": "Camera"}]},
    {"id": "sun", "name": "Sun", "transform": {"euler": [50, -30, 0]}, "components": [{"type": "Light"}]},
    {"id": "ground", "name": "Ground", "transform": {"scale": [4, 1, 4]},
     "components": [{"type": "MeshFilter", "fields": {"sharedMesh": "builtin:Plane"}}, {"type": "MeshRenderer"}]},
    {"id": "probe", "name": "Probe", "transform": {"position": [2, 0.5, 0]},
     "components": [{"type": "MeshFilter", "fields": {"sharedMesh": "builtin:Cube"}}, {"type": "MeshRenderer"}PROBE],
     "children": [
       {"name": "Arm", "children": [{"name": "Hand"}]},
       {"name": "Leg", "active": false}
     ]},
    {"id": "fence", "name": "Fence",
     "components": [{"type": "PathObject", "fields": {
        "bezier.points": [[-6, 0, 0], [-4, 0, 2], [-2, 0, 2], [0, 0, 0]],
        "editorData.foldOutSegmentDataInInspector": [0],
        "mesh": "builtin:Cube"}}]},
    {"id": "rock", "name": "Rock", "transform": {"position": [-3, 0.5, 4]},
     "components": [{"type": "MeshFilter", "fields": {"sharedMesh": "builtin:Sphere"}}, {"type": "MeshRenderer"},
                    {"type": "MeshCollider"}, {"type": "MeshColliderOptimizer"}]}
  ]
})";
  // The inserted text begins with its own comma, so the component list stays valid both with the
  // probe and with the empty replacement.
  const std::string probe = withProbe ? R"(, {"type": "Probe", "fields": {"count": 3, "target": {"ref": "ground"}}})" : "";
  // The search is case-sensitive, so it passes over the object's name "Probe" and finds the
  // placeholder. The 5 is the placeholder's length.
  s.replace(s.find("PROBE"), 5, probe);
  return s;
}

}  // namespace sb::editortest
