#include "platform/rope/rope_solver.h"

#include <algorithm>
#include <cmath>

namespace sb {

namespace {
float ClampLength(const RopeSettings& s, float length) {
  if (!std::isfinite(length)) return s.minLength;
  return mathf::Clamp(length, s.minLength, s.maxLength);
}
}  // namespace

void RopeSolver::Reset(Vector3 start, Vector3 end, float restLength, bool endPinned) {
  settings.segmentLength = std::max(settings.segmentLength, 0.01f);
  settings.substeps = std::max(settings.substeps, 1);
  restLength_ = ClampLength(settings, restLength);
  const float seg = settings.segmentLength;
  const int segments = std::max(1, static_cast<int>(std::lround(restLength_ / seg)));
  head_ = restLength_ - static_cast<float>(segments - 1) * seg;
  pos_.assign(segments + 1, start);
  vel_.assign(segments + 1, Vector3{});
  // Spread along the line in proportion to rest length, head segment first.
  float along = 0;
  for (int i = 0; i <= segments; ++i) {
    pos_[i] = Vector3::LerpUnclamped(start, end, along / restLength_);
    along += SegmentRestLength(i);
  }
  pos_.back() = end;
  start_ = pos_;
  startTarget_ = start;
  endTarget_ = end;
  endPinned_ = endPinned;
}

void RopeSolver::SetEndPinned(bool pinned) {
  if (pinned && !endPinned_ && !pos_.empty()) endTarget_ = pos_.back();
  endPinned_ = pinned;
}

void RopeSolver::SetRestLength(float length) {
  if (pos_.empty()) return;
  float target = ClampLength(settings, length);
  const float seg = settings.segmentLength;
  const int segments = ParticleCount() - 1;
  head_ = target - static_cast<float>(segments - 1) * seg;
  restLength_ = target;
  Normalise();
}

// Keeps the head segment within [0.5, 1.5] segment lengths by merging the particle next to the
// attached end into it, or splitting a new particle off it. A new particle is placed on the
// line between its neighbours, at the share of the head's rest length it takes, with the
// matching share of their velocities.
void RopeSolver::Normalise() {
  const float seg = settings.segmentLength;
  while (head_ < 0.5f * seg && ParticleCount() > 2) {
    pos_.erase(pos_.begin() + 1);
    vel_.erase(vel_.begin() + 1);
    head_ += seg;
  }
  while (head_ > 1.5f * seg) {
    float newHead = head_ - seg;
    float t = newHead / head_;
    pos_.insert(pos_.begin() + 1, Vector3::LerpUnclamped(pos_[0], pos_[1], t));
    Vector3 v = Vector3::LerpUnclamped(vel_[0], vel_[1], t);
    vel_.insert(vel_.begin() + 1, v);
    head_ = newHead;
  }
  // A two-particle rope carries the whole length in its only segment.
  if (ParticleCount() == 2) head_ = restLength_;
  start_.resize(pos_.size());
}

float RopeSolver::CurrentLength() const {
  float sum = 0;
  for (size_t i = 1; i < pos_.size(); ++i) sum += Vector3::Distance(pos_[i - 1], pos_[i]);
  return sum;
}

void RopeSolver::Step(float dt, RopeCollision* collision) {
  const int n = ParticleCount();
  if (n < 2 || !(dt > 0)) return;
  const RopeSettings& s = settings;
  const int substeps = std::max(s.substeps, 1);
  const float h = dt / static_cast<float>(substeps);
  const float r = s.radius;
  const float maxMove = s.maxSpeed * h;
  const float keep = std::max(0.0f, 1.0f - s.drag * h);
  const float share = mathf::Clamp(s.internalDamping * h, 0.0f, 0.5f);
  const Vector3 startFrom = pos_[0];
  const Vector3 endFrom = pos_[n - 1];
  contacts_ = 0;

  bool collide = false;
  if (collision) {
    Bounds swept = Bounds::FromMinMax(pos_[0], pos_[0]);
    for (const Vector3& p : pos_) swept.Encapsulate(p);
    swept.Encapsulate(startTarget_);
    if (endPinned_) swept.Encapsulate(endTarget_);
    swept.extents += Vector3::One() * (s.maxSpeed * dt + r);
    collide = collision->Prepare(swept);
  }

  for (int step = 1; step <= substeps; ++step) {
    const float t = static_cast<float>(step) / static_cast<float>(substeps);
    for (int i = 0; i < n; ++i) start_[i] = pos_[i];
    pos_[0] = Vector3::LerpUnclamped(startFrom, startTarget_, t);
    if (endPinned_) pos_[n - 1] = Vector3::LerpUnclamped(endFrom, endTarget_, t);

    for (int i = 0; i < n; ++i) {
      if (IsPinned(i)) continue;
      vel_[i] = (vel_[i] + s.gravity * h) * keep;
      pos_[i] += vel_[i] * h;
    }

    // Distance limits (a rope resists stretching only), swept forward then back so neither
    // end is favoured.
    auto project = [&](int i) {
      const float wa = IsPinned(i) ? 0.0f : 1.0f;
      const float wb = IsPinned(i + 1) ? 0.0f : 1.0f;
      if (wa + wb == 0) return;
      Vector3 d = pos_[i + 1] - pos_[i];
      float len = d.Magnitude();
      float rest = SegmentRestLength(i);
      if (len <= rest || len < 1e-9f) return;
      Vector3 corr = d * ((len - rest) / (len * (wa + wb)));
      pos_[i] += corr * wa;
      pos_[i + 1] -= corr * wb;
    };
    for (int i = 0; i + 1 < n; ++i) project(i);
    for (int i = n - 2; i >= 0; --i) project(i);

    for (int i = 0; i < n; ++i) {
      if (IsPinned(i)) continue;
      Vector3 move = pos_[i] - start_[i];
      float m = move.Magnitude();
      if (m > maxMove) pos_[i] = start_[i] + move * (maxMove / m);

      auto applyFriction = [&](Vector3 normal) {
        Vector3 d = pos_[i] - start_[i];
        Vector3 tangential = d - normal * Vector3::Dot(d, normal);
        pos_[i] -= tangential * s.friction;
      };
      if (s.hasGround && pos_[i].y < s.groundHeight + r) {
        pos_[i].y = s.groundHeight + r;
        applyFriction(Vector3::Up());
        ++contacts_;
      }
      if (collide) {
        Vector3 normal;
        if (collision->Resolve(start_[i], pos_[i], r, normal)) {
          applyFriction(normal);
          // Friction moves back toward a free position; check the short path once more.
          Vector3 again;
          collision->Resolve(start_[i], pos_[i], r, again);
          ++contacts_;
        }
      }
      vel_[i] = (pos_[i] - start_[i]) / h;
    }
    // A pinned end that jumps (a teleported carrier) must not hand its jump on as speed.
    auto pinnedVelocity = [&](int i) {
      Vector3 v = (pos_[i] - start_[i]) / h;
      float m = v.Magnitude();
      return m > s.maxSpeed ? v * (s.maxSpeed / m) : v;
    };
    vel_[0] = pinnedVelocity(0);
    if (endPinned_) vel_[n - 1] = pinnedVelocity(n - 1);
    if (share > 0) {
      for (int i = 0; i + 1 < n; ++i) {
        const float wa = IsPinned(i) ? 0.0f : 1.0f;
        const float wb = IsPinned(i + 1) ? 0.0f : 1.0f;
        if (wa + wb == 0) continue;
        Vector3 dv = (vel_[i + 1] - vel_[i]) * (share / (wa + wb));
        vel_[i] += dv * wa;
        vel_[i + 1] -= dv * wb;
      }
    }
  }
}

}  // namespace sb
