// Shared by the scene tests and the fuzzers: probe components covering every field kind, and a
// throwaway assets folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/scene/assets.h"
#include "platform/scene/resources.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb::test {

class Other : public Component {
  SB_COMPONENT(Other)
 public:
  float value = 0;
  static void Describe(TypeBuilder<Other>& t) { t.Field("value", &Other::value); }
};

class Probe : public Component {
  SB_COMPONENT(Probe)
 public:
  bool flag = false;
  int count = 3;
  float speed = 1.5f;
  std::string label = "probe";
  Vector3 offset;
  Quaternion turn;
  Color tint;
  std::vector<int> numbers;
  std::vector<Vector3> points;
  Ref<GameObject> target;
  Ref<Other> other;
  Ref<Probe> peer;
  std::vector<Ref<GameObject>> targets;
  std::shared_ptr<Sprite> picture;

  // Only the fields named here are described to the type system. targetAtAwake, awakes and
  // destroys are left out because they record what happened to a probe and are not part of its
  // data.
  static void Describe(TypeBuilder<Probe>& t) {
    t.Field("flag", &Probe::flag).Field("count", &Probe::count).Field("speed", &Probe::speed);
    t.Field("label", &Probe::label).Field("offset", &Probe::offset).Field("turn", &Probe::turn);
    t.Field("tint", &Probe::tint).Field("numbers", &Probe::numbers).Field("points", &Probe::points);
    t.Field("target", &Probe::target).Field("other", &Probe::other).Field("peer", &Probe::peer);
    t.Field("targets", &Probe::targets).Field("picture", &Probe::picture);
  }
  void Awake() override {
    ++awakes;
    // Keeps the answer from the moment of waking, so a test can tell a reference that was already
    // resolved at Awake from one filled in later.
    targetAtAwake = target.Get() != nullptr;
  }
  void OnDestroy() override { ++destroys; }
  bool targetAtAwake = false;
  // Shared by all probes and carried from one test to the next within a process, so compare
  // against a value read beforehand or set it to zero first.
  static inline int awakes = 0;
  static inline int destroys = 0;
};

inline void RegisterProbes() {
  ComponentRegistry::Get().Register<Transform>();
  ComponentRegistry::Get().Register<Other>();
  ComponentRegistry::Get().Register<Probe>();
  RegisterSceneAssetKinds();
}

// A fresh assets folder for one test; made current, and forgotten afterwards.
class TempAssets {
 public:
  TempAssets() : tmp_("sb-scene") {
    root_ = tmp_.path();
    dir_ = root_ / "assets";
    std::filesystem::create_directories(dir_);
    SetAssetsDir(dir_);
    // Tests reuse asset paths such as prefabs/P.json in different folders, so nothing cached under
    // such a path may carry over from an earlier folder.
    AssetRegistry::Get().ClearCache();
  }
  ~TempAssets() {
    // The destructor body runs before tmp_ is destroyed, so the registry and the current folder
    // let go of these paths while the folder still exists.
    SetAssetsDir({});
    AssetRegistry::Get().ClearCache();
  }
  const std::filesystem::path& dir() const { return dir_; }
  // The parent of the assets folder, for files that must exist on disk yet lie outside the assets.
  const std::filesystem::path& outside() const { return root_; }
  // Takes a path relative to the assets folder but returns the full one, which can be passed on as
  // a command-line argument.
  std::filesystem::path Write(const std::string& assetPath, const std::string& text) const {
    WriteText(dir_ / assetPath, text);
    return dir_ / assetPath;
  }

 private:
  test::TempDir tmp_;
  std::filesystem::path root_, dir_;
};

}  // namespace sb::test
