// Procedural clips for the low-poly character, and the rig they move.
//
// A rig is the set of named body parts under the animated object ("Hips", "Torso", "Head",
// "ArmL", "ArmR", "LegL", "LegR", found anywhere below it by name). A clip is a periodic function
// of clip time giving, for each part, an offset from its rest placement (the local position and
// rotation the part had when the rig was bound): position offset in the parent's units, rotation
// offset as Euler degrees applied after the rest rotation. Parts the rig lacks are skipped.
//
// Built-in clips: "idle" (breathing, 3 s period), "run" (0.6 s stride), "climb" (1 s, hand over
// hand). Further clips can be registered by name.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace sb {

enum class Bone { Hips, Torso, Head, ArmL, ArmR, LegL, LegR, Count };
inline constexpr int kBoneCount = static_cast<int>(Bone::Count);
// The object name of each bone.
std::string_view BoneName(Bone b);

struct BoneOffset {
  Vector3 position;
  Vector3 euler;  // degrees
};

struct Pose {
  std::array<BoneOffset, kBoneCount> bones{};
  BoneOffset& operator[](Bone b) { return bones[static_cast<int>(b)]; }
  const BoneOffset& operator[](Bone b) const { return bones[static_cast<int>(b)]; }
  // Component-wise blend, w = 0 gives a, 1 gives b.
  static Pose Lerp(const Pose& a, const Pose& b, float w);
};

using ClipFn = std::function<void(float time, Pose& out)>;

class ClipLibrary {
 public:
  static ClipLibrary& Get();
  // Replaces a clip of the same name.
  void Register(std::string name, ClipFn fn);
  // Null when there is no such clip.
  const ClipFn* Find(std::string_view name) const;

 private:
  ClipLibrary();
  std::vector<std::pair<std::string, ClipFn>> clips_;
};

// The parts of one rig with their rest placements.
struct RigBinding {
  std::array<Ref<Transform>, kBoneCount> parts{};
  std::array<Vector3, kBoneCount> restPosition{};
  std::array<Quaternion, kBoneCount> restRotation{};
  bool bound = false;

  // Finds the parts under root and records their current local placement as the rest pose.
  void Bind(Transform* root);
  // Places every bound part at rest plus the pose's offset.
  void Apply(const Pose& pose) const;
  int partCount() const;
};

}  // namespace sb
