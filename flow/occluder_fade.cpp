#include "flow/occluder_fade.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/render/render_components.h"

namespace sb {

namespace {

// Whether the segment a + t (b - a), t in [0, 1], meets the box [lo, hi] (slab test).
bool SegmentMeetsBox(Vector3 a, Vector3 b, Vector3 lo, Vector3 hi) {
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    const float d = b[i] - a[i];
    if (std::fabs(d) < 1e-9f) {
      if (a[i] < lo[i] || a[i] > hi[i]) return false;
      continue;
    }
    float n = (lo[i] - a[i]) / d, f = (hi[i] - a[i]) / d;
    if (n > f) std::swap(n, f);
    t0 = std::max(t0, n);
    t1 = std::min(t1, f);
    if (t0 > t1) return false;
  }
  return true;
}

bool InCurrentScene(const Component* c) {
  return c->gameObject() && c->gameObject()->scene() == &Engine::Get().scene();
}

}  // namespace

void OccluderFade::Describe(TypeBuilder<OccluderFade>& t) {
  t.Field("target", &OccluderFade::target);
  t.Field("keepSolid", &OccluderFade::keepSolid);
  t.Field("aimHeight", &OccluderFade::aimHeight);
  t.Field("radius", &OccluderFade::radius);
  t.Field("strength", &OccluderFade::strength);
  t.Field("fadeIn", &OccluderFade::fadeIn);
  t.Field("fadeOut", &OccluderFade::fadeOut);
}

bool OccluderFade::Occludes(const Bounds& local, const Matrix4x4& localToWorld, Vector3 eye, Vector3 aim,
                            float radius) {
  const Vector3 along = aim - eye;
  const float length = along.Magnitude();
  const float r = std::max(0.0f, radius);
  if (length <= r) return false;
  const Vector3 end = eye + along * ((length - r) / length);
  // The tube's radius in the box's own units, axis by axis (the matrix's columns carry the scale).
  Vector3 scale, grow;
  for (int i = 0; i < 3; ++i) {
    scale[i] = std::sqrt(localToWorld.m[i][0] * localToWorld.m[i][0] + localToWorld.m[i][1] * localToWorld.m[i][1] +
                         localToWorld.m[i][2] * localToWorld.m[i][2]);
    if (scale[i] < 1e-9f) return false;  // squashed flat: nothing to see
    grow[i] = r / scale[i];
  }
  const Matrix4x4 toLocal = localToWorld.Inverse();
  const Vector3 a = toLocal.MultiplyPoint3x4(eye), b = toLocal.MultiplyPoint3x4(end);
  const Vector3 lo = local.Min(), hi = local.Max();
  // The box grown by the radius on each side holds more than the tube can reach at its edges and
  // corners; what passes that quick test is measured: the segment's nearest approach to the box,
  // in world units. The distance along a segment from a box is convex, so a ternary search finds it.
  if (!SegmentMeetsBox(a, b, lo - grow, hi + grow)) return false;
  auto gap2 = [&](float t) {
    const Vector3 p = a + (b - a) * t;
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
      const float out = std::max({lo[i] - p[i], 0.0f, p[i] - hi[i]}) * scale[i];
      sum += out * out;
    }
    return sum;
  };
  float t0 = 0, t1 = 1;
  for (int k = 0; k < 40; ++k) {
    const float m0 = t0 + (t1 - t0) / 3, m1 = t1 - (t1 - t0) / 3;
    if (gap2(m0) < gap2(m1)) t1 = m1;
    else t0 = m0;
  }
  return std::min({gap2(0), gap2(1), gap2((t0 + t1) / 2)}) <= r * r;
}

void OccluderFade::Start() { camera_ = gameObject()->GetComponent<Camera>(); }

bool OccluderFade::Kept(const Transform* t) const {
  if (GameObject* o = target.Get(); o && t->IsChildOf(o->transform())) return true;
  for (const Ref<GameObject>& k : keepSolid)
    if (GameObject* o = k.Get(); o && t->IsChildOf(o->transform())) return true;
  return false;
}

void OccluderFade::LateUpdate() {
  Camera* cam = camera_.Get();
  GameObject* followed = target.Get();
  const float dt = Time::deltaTime();
  const float up = fadeIn > 1e-4f ? strength * dt / fadeIn : strength;
  const float down = fadeOut > 1e-4f ? strength * dt / fadeOut : strength;
  const float most = std::clamp(strength, 0.0f, 1.0f);

  // Those faded before come back toward solid unless they still occlude (found again below).
  std::vector<MeshRenderer*> still;
  if (cam && followed && followed->activeInHierarchy()) {
    const Vector3 eye = transform()->position() + cam->viewOffset;
    const Vector3 aim = followed->transform()->position() + Vector3(0, aimHeight, 0);
    // A cheap world-box test first; the renderer's own frame only for what passes it.
    const Vector3 lo = Vector3::Min(eye, aim) - Vector3(radius, radius, radius);
    const Vector3 hi = Vector3::Max(eye, aim) + Vector3(radius, radius, radius);
    for (MeshRenderer* r : MeshRenderer::All()) {
      if (r->IsDestroyed() || !r->enabled() || !InCurrentScene(r)) continue;
      GameObject* o = r->gameObject();
      if (!o->activeInHierarchy()) continue;
      Bounds world;
      if (!r->GetWorldBounds(&world)) continue;
      const Vector3 wlo = world.Min(), whi = world.Max();
      if (whi.x < lo.x || wlo.x > hi.x || whi.y < lo.y || wlo.y > hi.y || whi.z < lo.z || wlo.z > hi.z) continue;
      if (world.Contains(aim) || Kept(o->transform())) continue;
      Bounds local;
      r->GetLocalBounds(&local);
      if (!Occludes(local, o->transform()->localToWorldMatrix(), eye, aim, radius)) continue;
      still.push_back(r);
    }
  }
  for (MeshRenderer* r : still) {
    r->seeThrough = std::min(most, r->seeThrough + up);
    if (std::find(faded_.begin(), faded_.end(), r) == faded_.end()) faded_.push_back(r);
  }
  std::erase_if(faded_, [&](const Ref<MeshRenderer>& ref) {
    MeshRenderer* r = ref.Get();
    if (!r) return true;
    if (std::find(still.begin(), still.end(), r) != still.end()) return false;
    r->seeThrough = std::max(0.0f, r->seeThrough - down);
    return r->seeThrough <= 0;
  });
}

void OccluderFade::Release() {
  for (const Ref<MeshRenderer>& ref : faded_)
    if (MeshRenderer* r = ref.Get()) r->seeThrough = 0;
  faded_.clear();
}

void OccluderFade::OnDisable() { Release(); }
void OccluderFade::OnDestroy() { Release(); }

}  // namespace sb
