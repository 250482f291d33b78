// Piles of small convex fragments dropped on the ground: the engine's physics step (Bullet plus
// transform sync and contact events) against the same bodies stepped by Bullet alone, in one run.
// Each pile benchmark runs 300 steps three times (the two sides of a pile in lockstep) and reports
// the median over the steps of each step's fastest time; the engine rows name the bare row of the
// same pile as their reference (bench/run prints the ratio). The bare rows build the shapes and body settings the engine builds (hull, margin,
// rolling friction, damping, CCD), so both sides simulate the same pile: the ratio is the
// engine's own cost.
#include <benchmark/benchmark.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/physics_world.h"

namespace {

constexpr int kSteps = 300;
// Each pile is simulated this many times (the same simulation each time) and each step's fastest
// time counts: a busy machine slows a step, never speeds one up, and a busy spell spoils the
// steps it falls on rather than a whole run.
constexpr int kRuns = 3;
constexpr float kDt = 0.02f;

enum Shape { kHull = 0, kBox = 1 };

struct Fragment {
  sb::Vector3 position;
  std::vector<sb::Vector3> points;  // hull points around the fragment's origin
};

// Fragments about 0.3 across with 8-20 hull points each, in a loose column above the ground.
std::vector<Fragment> MakePile(int n) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(-1, 1);
  std::uniform_int_distribution<int> count(8, 20);
  std::vector<Fragment> out;
  for (int i = 0; i < n; ++i) {
    Fragment f;
    int layer = i / 100, cell = i % 100;
    f.position = {(cell % 10) * 0.45f - 2.0f + 0.05f * u(rng), 0.5f + layer * 0.45f, (cell / 10) * 0.45f - 2.0f};
    int k = count(rng);
    for (int j = 0; j < k; ++j) {
      sb::Vector3 d{u(rng), u(rng), u(rng)};
      d = d.Normalized();
      f.points.push_back({d.x * 0.18f, d.y * 0.12f, d.z * 0.15f});
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The engine's shapes and body settings, built with Bullet alone, so that each ratio compares the
// same simulation. Margins: a tenth of the smallest extent, at most Bullet's default 0.04.
float Margin(float minExtent) { return std::clamp(0.1f * minExtent, 0.001f, 0.04f); }

// Bullet's damping factor for the engine's drag (per step v *= 1 / (1 + drag * dt)), computed as
// the engine computes it.
btScalar AngularDamping(float drag) {
  double per = 1.0 / (1.0 + drag * kDt);
  return static_cast<btScalar>(std::clamp(1.0 - std::pow(per, 1.0 / kDt), 0.0, 1.0));
}

// A hull's thickness: its smallest width across any of its faces (the extent its margin follows).
float HullThickness(const btAlignedObjectArray<btVector3>& points) {
  btConvexHullComputer hull;
  hull.compute(&points[0].x(), sizeof(btVector3), points.size(), 0, 0);
  btScalar thinnest = BT_LARGE_FLOAT;
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* e = &hull.edges[hull.faces[f]];
    btVector3 a = hull.vertices[e->getSourceVertex()], b = hull.vertices[e->getTargetVertex()];
    btVector3 c = hull.vertices[e->getNextEdgeOfFace()->getTargetVertex()];
    btVector3 n = (b - a).cross(c - a);
    if (n.length2() <= 0) continue;
    n.normalize();
    btScalar lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
    for (int i = 0; i < points.size(); ++i) lo = std::min(lo, n.dot(points[i])), hi = std::max(hi, n.dot(points[i]));
    thinnest = std::min(thinnest, hi - lo);
  }
  return static_cast<float>(thinnest);
}

// A fragment's hull as the engine's mesh collider makes it: the hull of the points, Bullet's
// optimisation of it, the margin from its thickness and bounds cached with that margin.
std::unique_ptr<btConvexHullShape> FragmentHull(const std::vector<sb::Vector3>& points) {
  std::vector<btVector3> pts;
  for (const sb::Vector3& p : points) pts.emplace_back(p.x, p.y, p.z);
  btConvexHullComputer hull;
  hull.compute(&pts[0].x(), sizeof(btVector3), static_cast<int>(pts.size()), 0, 0);
  auto shape = std::make_unique<btConvexHullShape>();
  for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
  shape->optimizeConvexHull();
  btAlignedObjectArray<btVector3> kept;
  for (int i = 0; i < shape->getNumPoints(); ++i) kept.push_back(shape->getUnscaledPoints()[i]);
  shape->setMargin(Margin(HullThickness(kept)));
  shape->recalcLocalAabb();
  return shape;
}

// The name a benchmark registered here runs under (one manual-time iteration each), as a label's
// reference must give it.
std::string RunName(const std::string& registered) { return registered + "/iterations:1/manual_time"; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A Bullet world with the engine's gravity and nothing of the engine.
struct BareWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  BareWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
};

// A pile on bare Bullet, on its ground and ready to step.
class BarePile {
 public:
  BarePile(int n, Shape shape);
  ~BarePile() {
    for (auto& b : bodies_) bare_.world.removeRigidBody(b.get());
    bare_.world.removeRigidBody(&ground_);
  }
  BarePile(const BarePile&) = delete;
  BarePile& operator=(const BarePile&) = delete;
  void Step() { bare_.world.stepSimulation(kDt, 0); }

 private:
  BareWorld bare_;
  btBoxShape groundShape_{btVector3(20, 0.5f, 20)};
  btRigidBody ground_{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape_)};
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

BarePile::BarePile(int n, Shape shape) {
  std::vector<Fragment> pile = MakePile(n);
  btDiscreteDynamicsWorld& world = bare_.world;
  groundShape_.setMargin(Margin(1));
  ground_.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  world.addRigidBody(&ground_);
  for (const Fragment& f : pile) {
    btVector3 mn(1e9, 1e9, 1e9), mx(-1e9, -1e9, -1e9);
    for (auto& p : f.points) mn.setMin(btVector3(p.x, p.y, p.z)), mx.setMax(btVector3(p.x, p.y, p.z));
    btVector3 ext = mx - mn;
    std::unique_ptr<btCollisionShape> s;
    if (shape == kHull) {
      s = FragmentHull(f.points);
    } else {
      auto box = std::make_unique<btBoxShape>(ext * 0.5f);
      box->setMargin(Margin(ext[ext.minAxis()]));
      s = std::move(box);
    }
    btVector3 inertia;
    s->calculateLocalInertia(1, inertia);
    auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, s.get(), inertia));
    body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(f.position.x, f.position.y, f.position.z)));
    btVector3 amn, amx;
    s->getAabb(btTransform::getIdentity(), amn, amx);
    btScalar smallest = (amx - amn)[(amx - amn).minAxis()];
    body->setCcdMotionThreshold(0.5f * smallest);
    body->setCcdSweptSphereRadius(0.4f * smallest);
    body->setSleepingThresholds(0.8f, 1.0f);
    body->setDamping(0, AngularDamping(0.05f));  // the engine's default angular drag
    if (shape == kHull) {  // hull bodies resist rolling, so that settled piles sleep
      body->setRollingFriction(0.1f);
      body->setSpinningFriction(0.1f);
    }
    world.addRigidBody(body.get());
    shapes_.push_back(std::move(s));
    bodies_.push_back(std::move(body));
  }
}

// An engine that runs one fixed physics step per frame, its physics world and the ground every
// pile lands on (as large as the bare side's).
struct EngineWorld {
  sb::Engine engine{Config()};
  sb::PhysicsWorld world;
  sb::GameObject* ground = nullptr;
  EngineWorld() {
    engine.AddSystem(&world);
    ground = engine.scene().CreateObject("ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<sb::BoxCollider>()->size = {40, 1, 40};
  }
  static sb::EngineConfig Config() {
    sb::EngineConfig cfg;
    cfg.frameTime = kDt;  // one fixed step per frame
    return cfg;
  }
};

// Stands in for the fragment payout: listens to every collision on the ground.
class GroundListener final : public sb::Component {
  SB_COMPONENT(GroundListener)
 public:
  int enters = 0;
  void OnCollisionEnter(const sb::Collision& c) override { enters += c.gameObject != nullptr; }
};

// A pile in the engine, on its ground and ready to run frames of one physics step each.
class EnginePile {
 public:
  EnginePile(int n, Shape shape);
  void Step() { w_.engine.RunFrame(); }
  int groundEnters() const { return listener_->enters; }  // collision enters the ground saw

 private:
  EngineWorld w_;
  GroundListener* listener_ = nullptr;
};

EnginePile::EnginePile(int n, Shape shape) {
  std::vector<Fragment> pile = MakePile(n);
  sb::Engine& engine = w_.engine;
  listener_ = w_.ground->AddComponent<GroundListener>();
  sb::GameObject* holder = engine.scene().CreateObject("Storage_Fragments");
  for (const Fragment& f : pile) {
    sb::GameObject* o = engine.scene().CreateObject("fragment", holder->transform());
    o->transform()->SetPosition(f.position);
    if (shape == kHull) {
      auto mesh = std::make_shared<sb::Mesh>();
      mesh->vertices = f.points;
      auto* mc = o->AddComponent<sb::MeshCollider>();
      mc->convex = true;
      mc->SetSharedMesh(mesh);
    } else {
      sb::Vector3 mn = f.points[0], mx = f.points[0];
      for (auto& p : f.points) mn = sb::Vector3::Min(mn, p), mx = sb::Vector3::Max(mx, p);
      o->AddComponent<sb::BoxCollider>()->size = mx - mn;
    }
    o->AddComponent<sb::Rigidbody>();
  }
}

// One pile's figures: each side's median step (of the steps' fastest times), in ms, and the
// ground's collision enters.
struct PileFigures {
  double bare = std::numeric_limits<double>::infinity();
  double engine = std::numeric_limits<double>::infinity();
  int enters = 0;
};

// Steps the two sides of a pile in lockstep, each step of one beside the same step of the other
// (which goes first alternates), kRuns times, so that a busy spell of a shared machine falls on
// both sides of the ratio alike.
PileFigures RunPile(int n, Shape shape) {
  sb::RegisterPhysicsComponents();
  PileFigures f;
  std::vector<double> bare(kSteps, std::numeric_limits<double>::infinity()), engine = bare;
  auto timed = [](auto& pile, double* best) {
    auto t0 = std::chrono::steady_clock::now();
    pile.Step();
    *best = std::min(*best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  };
  for (int run = 0; run < kRuns; ++run) {
    BarePile barePile(n, shape);
    EnginePile enginePile(n, shape);
    for (int i = 0; i < kSteps; ++i) {
      if (i % 2 == 0) timed(barePile, &bare[i]), timed(enginePile, &engine[i]);
      else timed(enginePile, &engine[i]), timed(barePile, &bare[i]);
    }
    f.enters = enginePile.groundEnters();
  }
  f.bare = Median(bare);
  f.engine = Median(engine);
  return f;
}

// The bare row runs both sides and leaves the engine's figures to the engine row that follows
// it; an engine row run without its bare row runs both itself.
std::map<std::pair<int, int>, PileFigures>& WaitingEngineFigures() {
  static std::map<std::pair<int, int>, PileFigures> waiting;
  return waiting;
}

void BM_BareBullet(benchmark::State& state, int n, Shape shape) {
  for (auto _ : state) {
    PileFigures f = RunPile(n, shape);
    WaitingEngineFigures()[{n, shape}] = f;
    state.SetIterationTime(f.bare / 1000.0);
  }
}

void BM_Engine(benchmark::State& state, int n, Shape shape) {
  PileFigures f;
  for (auto _ : state) {
    auto& waiting = WaitingEngineFigures();
    if (auto it = waiting.find({n, shape}); it != waiting.end()) {
      f = it->second;
      waiting.erase(it);
    } else {
      f = RunPile(n, shape);
    }
    state.SetIterationTime(f.engine / 1000.0);
  }
  state.counters["ground_enters"] = f.enters;
  state.SetLabel(RunName(std::string("vs BareBullet/") + (shape == kHull ? "hulls/" : "boxes/") + std::to_string(n)));
}

// Spawns fragments (hull collider, then rigidbody, as the fracture does) under one holder.
void SpawnFragments(sb::Engine& engine, sb::Transform* holder, const std::vector<Fragment>& pile, size_t from,
                    size_t count, sb::Vector3 offset) {
  for (size_t i = from; i < from + count && i < pile.size(); ++i) {
    sb::GameObject* o = engine.scene().CreateObject("fragment", holder);
    o->transform()->SetPosition(pile[i].position + offset);
    auto mesh = std::make_shared<sb::Mesh>();
    mesh->vertices = pile[i].points;
    auto* mc = o->AddComponent<sb::MeshCollider>();
    mc->convex = true;
    mc->SetSharedMesh(mesh);
    o->AddComponent<sb::Rigidbody>();
  }
}

// The first frame after n fragments are spawned at once (spawning them included): what a body
// costs to enter the world. Reference: the same bodies added to bare Bullet and stepped once.
void BM_BareSpawn(benchmark::State& state, int n) {
  for (auto _ : state) {
    std::vector<Fragment> pile = MakePile(n);
    BareWorld bare;
    btDiscreteDynamicsWorld& world = bare.world;
    btBoxShape groundShape(btVector3(20, 0.5f, 20));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addCollisionObject(&ground);
    std::vector<std::unique_ptr<btConvexHullShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto t0 = std::chrono::steady_clock::now();
    for (const Fragment& f : pile) {
      auto shape = std::make_unique<btConvexHullShape>();
      for (auto& p : f.points) shape->addPoint(btVector3(p.x, p.y, p.z), false);
      shape->recalcLocalAabb();
      btVector3 inertia;
      shape->calculateLocalInertia(1, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape.get(), inertia);
      info.m_startWorldTransform.setOrigin(btVector3(f.position.x, f.position.y, f.position.z));
      auto body = std::make_unique<btRigidBody>(info);
      world.addRigidBody(body.get());
      shapes.push_back(std::move(shape));
      bodies.push_back(std::move(body));
    }
    world.stepSimulation(kDt, 0, kDt);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000.0);
    for (auto& body : bodies) world.removeRigidBody(body.get());
    world.removeCollisionObject(&ground);
  }
}

void BM_SpawnFrame(benchmark::State& state, int n) {
  sb::RegisterPhysicsComponents();
  for (auto _ : state) {
    std::vector<Fragment> pile = MakePile(n);
    EngineWorld w;
    sb::Engine& engine = w.engine;
    engine.RunFrame();
    sb::GameObject* holder = engine.scene().CreateObject("Storage_Fragments");
    auto t0 = std::chrono::steady_clock::now();
    SpawnFragments(engine, holder->transform(), pile, 0, pile.size(), {});
    engine.RunFrame();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000.0);
  }
  state.SetLabel(RunName("vs BareSpawn/" + std::to_string(n)));
}

// Spawns the fragments and makes them enter the world with a query (which flushes what is
// pending). Kept out of line: a profile of the benchmark names the join apart from the setup.
[[gnu::noinline]] void JoinFragments(EngineWorld& w, sb::Transform* holder, const std::vector<Fragment>& extra,
                                     sb::Vector3 offset) {
  SpawnFragments(w.engine, holder, extra, 0, extra.size(), offset);
  (void)w.world.Raycast({0, 50, 0}, {0, -1, 0}, 1.0f, sb::kAllLayers, nullptr);
}

// 30 fragments (one fracture) joining a settled world of n bodies: spawning them and their entry
// into the world, made to happen by a query (which flushes what is pending), median of 20 joins.
void BM_Join30(benchmark::State& state, int n) {
  sb::RegisterPhysicsComponents();
  for (auto _ : state) {
    std::vector<Fragment> pile = MakePile(n);
    std::vector<Fragment> extra = MakePile(30);
    EngineWorld w;
    sb::Engine& engine = w.engine;
    sb::GameObject* holder = engine.scene().CreateObject("Storage_Fragments");
    SpawnFragments(engine, holder->transform(), pile, 0, pile.size(), {});
    for (int i = 0; i < 5; ++i) engine.RunFrame();
    std::vector<double> ms;
    for (int k = 0; k < 20; ++k) {
      sb::Vector3 offset{5.0f + 5.0f * (k % 3), 0.0f, -15.0f + 5.0f * (k / 3)};  // beside the pile, apart
      auto t0 = std::chrono::steady_clock::now();
      JoinFragments(w, holder->transform(), extra, offset);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetIterationTime(Median(ms) / 1000.0);
  }
  state.SetLabel("time<=0.5");  // a fracture joining a full world stays well inside a frame
}

// Bare first for each pile, beside the engine row that names it.
void RegisterAll() {
  for (int shape : {kHull, kBox})
    for (int n : {100, 500, 1000}) {
      std::string suffix = std::string(shape == kHull ? "hulls" : "boxes") + "/" + std::to_string(n);
      Shape s = static_cast<Shape>(shape);
      benchmark::RegisterBenchmark(("BareBullet/" + suffix).c_str(), BM_BareBullet, n, s)
          ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Engine/" + suffix).c_str(), BM_Engine, n, s)
          ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  for (int n : {125, 500, 1000, 2000, 4000}) {
    benchmark::RegisterBenchmark(("BareSpawn/" + std::to_string(n)).c_str(), BM_BareSpawn, n)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SpawnFrame/" + std::to_string(n)).c_str(), BM_SpawnFrame, n)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Join30/4000", BM_Join30, 4000)
      ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
