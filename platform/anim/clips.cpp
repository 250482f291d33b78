/*
 * Computes body-part offsets from clip time, keeps the clips by name, and writes finished poses to
 * a bound rig. Bind has to run first, while the parts stand at rest; Apply then sets each part to
 * rest plus offset, not current plus offset, so nothing accumulates over frames. Clips write only
 * the bones they move, so callers hand them a fresh Pose.
 */
#include "platform/anim/clips.h"

#include <cmath>

namespace sb {
namespace {
constexpr float kTwoPi = 6.28318530718f;

// Searches each child's whole subtree before the next sibling and returns the first match. The
// starting transform itself is not tested.
Transform* FindDeep(Transform* t, std::string_view name) {
  for (Transform* c : t->children()) {
    if (c->gameObject()->name == name) return c;
    if (Transform* d = FindDeep(c, name)) return d;
  }
  return nullptr;
}

// Chest rises, arms drift out a little, the head nods slowly.
void Idle(float t, Pose& p) {
  // A quarter of the way in, at 0.75 seconds, s is 1: the torso is 0.012 up and tilted -1.5
  // degrees while the head tilts 2 the other way.
  float s = std::sin(kTwoPi * t / 3.0f);
  p[Bone::Torso].position = {0, 0.012f * s, 0};
  p[Bone::Torso].euler = {-1.5f * s, 0, 0};
  p[Bone::Head].euler = {2.0f * s, 0, 0};
  p[Bone::ArmL].euler = {0, 0, 3.0f + 2.0f * s};
  p[Bone::ArmR].euler = {0, 0, -3.0f - 2.0f * s};
}

// Legs swing about the hips, arms against them, the body bobs twice a stride and leans forward.
void Run(float t, Pose& p) {
  float phase = kTwoPi * t / 0.6f;
  float s = std::sin(phase);
  p[Bone::LegL].euler = {40.0f * s, 0, 0};
  p[Bone::LegR].euler = {-40.0f * s, 0, 0};
  p[Bone::ArmL].euler = {-35.0f * s, 0, 4.0f};
  p[Bone::ArmR].euler = {35.0f * s, 0, -4.0f};
  // The absolute cosine peaks twice per stride, when s is 0 and the legs pass each other, and is
  // zero at full swing.
  p[Bone::Hips].position = {0, 0.06f * std::fabs(std::cos(phase)), 0};
  p[Bone::Torso].euler = {10.0f, 5.0f * s, 0};
  // The head hangs from the torso, so -6 takes back part of its 10 degree lean.
  p[Bone::Head].euler = {-6.0f, 0, 0};
}

// Arms reach up in turn, the opposite knee lifts, the body rises a little with each pull.
void Climb(float t, Pose& p) {
  float phase = kTwoPi * t / 1.0f;
  float s = std::sin(phase);
  // At 0.25 seconds s is 1: the arms are at -125 and -175 and the legs at -65 and -5, so the left
  // leg is lifted while the right arm is turned furthest.
  p[Bone::ArmL].euler = {-150.0f + 25.0f * s, 0, 0};
  p[Bone::ArmR].euler = {-150.0f - 25.0f * s, 0, 0};
  p[Bone::LegL].euler = {-35.0f - 30.0f * s, 0, 0};
  p[Bone::LegR].euler = {-35.0f + 30.0f * s, 0, 0};
  p[Bone::Hips].position = {0, 0.04f * std::fabs(s), 0};
  p[Bone::Head].euler = {-15.0f, 0, 0};
}
}  // namespace

std::string_view BoneName(Bone b) {
  switch (b) {
    case Bone::Hips: return "Hips";
    case Bone::Torso: return "Torso";
    case Bone::Head: return "Head";
    case Bone::ArmL: return "ArmL";
    case Bone::ArmR: return "ArmR";
    case Bone::LegL: return "LegL";
    case Bone::LegR: return "LegR";
    case Bone::Count: break;
  }
  return "";
}

Pose Pose::Lerp(const Pose& a, const Pose& b, float w) {
  Pose out;
  for (int i = 0; i < kBoneCount; ++i) {
    // Unclamped, so the caller must keep w within 0 to 1. At w 0.25, an angle going from 40 to 0
    // gives 30.
    out.bones[i].position = Vector3::LerpUnclamped(a.bones[i].position, b.bones[i].position, w);
    out.bones[i].euler = Vector3::LerpUnclamped(a.bones[i].euler, b.bones[i].euler, w);
  }
  return out;
}

ClipLibrary::ClipLibrary() {
  Register("idle", Idle);
  Register("run", Run);
  Register("climb", Climb);
}

ClipLibrary& ClipLibrary::Get() {
  static ClipLibrary lib;
  return lib;
}

void ClipLibrary::Register(std::string name, ClipFn fn) {
  for (auto& [n, f] : clips_)
    if (n == name) {
      // Replaced in place, so a pointer from an earlier Find now reaches the new function.
      f = std::move(fn);
      return;
    }
  // Appending may move the storage, so pointers from Find should not be kept across a Register.
  clips_.emplace_back(std::move(name), std::move(fn));
}

const ClipFn* ClipLibrary::Find(std::string_view name) const {
  for (auto& [n, f] : clips_)
    if (n == name) return &f;
  return nullptr;
}

void RigBinding::Bind(Transform* root) {
  for (int i = 0; i < kBoneCount; ++i) {
    Transform* t = FindDeep(root, BoneName(static_cast<Bone>(i)));
    parts[i] = t;
    if (t) {
      restPosition[i] = t->localPosition();
      restRotation[i] = t->localRotation();
    }
  }
  // Set even when no part was found, which is why Animator also checks partCount.
  bound = true;
}

void RigBinding::Apply(const Pose& pose) const {
  for (int i = 0; i < kBoneCount; ++i) {
    Transform* t = parts[i].Get();
    if (!t || t->IsDestroyed()) continue;
    t->SetLocalPosition(restPosition[i] + pose.bones[i].position);
    // With the rest rotation on the left, the offset turns about the part's own axes as they stand
    // at rest.
    t->SetLocalRotation(restRotation[i] * Quaternion::Euler(pose.bones[i].euler));
  }
}

int RigBinding::partCount() const {
  int n = 0;
  for (const auto& p : parts) n += p.Get() != nullptr;
  return n;
}

}  // namespace sb
