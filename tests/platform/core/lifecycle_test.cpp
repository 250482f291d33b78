/*
 * Drives a real engine frame by frame and checks when components get their lifecycle calls, in
 * which order, and how activation, destruction, parenting, lookup, calls by name and timers
 * behave. Test components append a line to a shared list at each callback, and the tests compare
 * that list after a known number of frames. Frames last 1/60 s and fixed steps 0.02 s. Game time
 * reads 0 in the first frame, so frame n runs at (n - 1)/60 s, while the fixed steps already count
 * the first frame's 1/60 s.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"

using namespace sb;

namespace {
// Shared by all the recording components, so calls from different objects land in one sequence.
// Tests clear it to drop the setup calls before the part they check.
std::vector<std::string> g_calls;

// Logs every callback under its id, and offers two operations, one without an argument and one
// with, for calls by name and timers.
class Recorder : public Component {
  SB_COMPONENT(Recorder)
 public:
  std::string id = "r";
  int value = 0;
  // The strings given here are the names that Call and InvokeRepeating look up; a method left out
  // cannot be reached by name.
  static void Describe(TypeBuilder<Recorder>& t) {
    t.Field("value", &Recorder::value);
    t.Op("Bump", &Recorder::Bump);
    t.Op("Add", &Recorder::Add);
  }
  void Bump() { ++value; g_calls.push_back(id + ".Bump"); }
  void Add(int n) { value += n; }
  void Awake() override { g_calls.push_back(id + ".Awake"); }
  void OnEnable() override { g_calls.push_back(id + ".OnEnable"); }
  void Start() override { g_calls.push_back(id + ".Start"); }
  void FixedUpdate() override { g_calls.push_back(id + ".FixedUpdate"); }
  void Update() override { g_calls.push_back(id + ".Update"); }
  void LateUpdate() override { g_calls.push_back(id + ".LateUpdate"); }
  void OnDisable() override { g_calls.push_back(id + ".OnDisable"); }
  void OnDestroy() override { g_calls.push_back(id + ".OnDestroy"); }
};

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is a global and outlives each test, so lines from the previous one have to go.
    g_calls.clear();
    ComponentRegistry::Get().Register<Recorder>();
  }
  // Outside a build, adding a component to an active object runs Awake and OnEnable at once,
  // before the caller has the pointer to set an id.
  Recorder* Make(const std::string& name, const std::string& id, Transform* parent = nullptr) {
    auto* r = engine.scene().CreateObject(name, parent)->AddComponent<Recorder>();
    r->id = id;  // set after Awake; ids in Awake lines are "r"
    return r;
  }
  // Each test gets a new fixture and so a new engine; the frame and time sums below rely on
  // starting from zero.
  Engine engine;
};
}  // namespace

TEST_F(LoopTest, FirstFrameRunsStartThenFixedStepsThenUpdateThenLateUpdate) {
  auto* a = engine.scene().CreateObject("a");
  // Both components are added inside the build although object a was made before it, so the two
  // wake together in EndBuild.
  engine.scene().BeginBuild();
  auto* b = engine.scene().CreateObject("b");
  auto* ra = a->AddComponent<Recorder>();
  ra->id = "a";
  auto* rb = b->AddComponent<Recorder>();
  rb->id = "b";
  engine.scene().EndBuild();
  g_calls.clear();
  engine.RunFrame();  // 1/60 s: no fixed step yet
  // A phase finishes for every component before the next phase begins: b.Start comes before
  // a.Update.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate",
                                               "b.LateUpdate"}));
  g_calls.clear();
  engine.RunFrame();  // 2/60 s >= 0.02: one step before Update
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
                                               "a.LateUpdate", "b.LateUpdate"}));
}

TEST_F(LoopTest, FiftyFixedStepsPerSecondOfSixtyFrames) {
  Make("a", "a");
  engine.RunFrames(60);
  int fixed = 0, updates = 0;
  for (auto& c : g_calls) {
    fixed += c == "a.FixedUpdate";
    updates += c == "a.Update";
  }
  EXPECT_EQ(updates, 60);
  // Sixty frames supply 1 s, and 1 / 0.02 = 50 steps, so some frames have no fixed step.
  EXPECT_EQ(fixed, 50);
}

TEST_F(LoopTest, BuildingDefersAwakeUntilEndBuild) {
  engine.scene().BeginBuild();
  auto* o = engine.scene().CreateObject("a");
  o->AddComponent<Recorder>();
  EXPECT_TRUE(g_calls.empty());
  engine.scene().EndBuild();
  // EndBuild stops at OnEnable; Start waits for the next frame.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
}

TEST_F(LoopTest, InactiveObjectsAwakeOnFirstActivationAndStartOnlyWhileActiveAndEnabled) {
  auto* parent = engine.scene().CreateObject("p");
  // The child itself stays active; its parent alone keeps it out of the running scene.
  parent->SetActive(false);
  auto* child = engine.scene().CreateObject("c", parent->transform());
  auto* r = child->AddComponent<Recorder>();
  engine.RunFrames(3);
  EXPECT_TRUE(g_calls.empty());
  r->SetEnabled(false);
  parent->SetActive(true);
  // Awake follows the object's activation even for a disabled component, while OnEnable and Start
  // also need it enabled.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake"}));
  engine.RunFrames(2);
  EXPECT_EQ(g_calls.size(), 1u);  // disabled: no Start, no Update
  r->SetEnabled(true);
  engine.RunFrame();
  EXPECT_EQ(g_calls[1], "r.OnEnable");
  EXPECT_EQ(g_calls[2], "r.Start");
}

TEST_F(LoopTest, DeactivatingAParentDisablesTheSubtreeAndStopsCallbacks) {
  auto* p = engine.scene().CreateObject("p");
  auto* r = Make("c", "c", p->transform());
  engine.RunFrame();
  g_calls.clear();
  p->SetActive(false);
  EXPECT_FALSE(r->gameObject()->activeInHierarchy());
  // The child's own flag is untouched, which is how it comes back when the parent is activated
  // again.
  EXPECT_TRUE(r->gameObject()->activeSelf());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable"}));
  engine.RunFrames(3);
  EXPECT_EQ(g_calls.size(), 1u);
  p->SetActive(true);
  EXPECT_EQ(g_calls.back(), "c.OnEnable");
}

TEST_F(LoopTest, DestroyMarksAtOnceAndFreesAtTheEndOfTheFrame) {
  auto* p = engine.scene().CreateObject("p");
  auto* r = Make("c", "c", p->transform());
  Ref<Recorder> ref(r);
  engine.RunFrame();
  g_calls.clear();
  Destroy(p);
  // Destroying the parent marks the whole subtree. Until the frame ends the memory is still there,
  // so Get() returns the pointer while IsAlive() is already false.
  EXPECT_TRUE(ref.Get() != nullptr);
  EXPECT_FALSE(ref.IsAlive());
  EXPECT_EQ(GameObject::Find("c"), nullptr);
  EXPECT_TRUE(g_calls.empty());
  engine.RunFrame();
  // There is no c.Update in the list: a marked component is skipped in the frame that frees it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(engine.scene().ObjectCount(), 0);
}

TEST_F(LoopTest, DelayedDestroyWaitsForGameTime) {
  auto* o = engine.scene().CreateObject("o");
  Ref<GameObject> ref(o);
  Destroy(o, 0.5f);
  engine.RunFrames(30);  // 0.48 s of game time after the first frame
  EXPECT_TRUE(ref.IsAlive());
  // Frame 32 runs at 31/60 = 0.517 s, past the delay.
  engine.RunFrames(2);
  EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(LoopTest, ReparentingKeepsOrDropsTheWorldPlacement) {
  auto* a = engine.scene().CreateObject("a");
  a->transform()->SetPosition({10, 0, 0});
  a->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  auto* b = engine.scene().CreateObject("b");
  b->transform()->SetPosition({10, 0, 5});
  // With true the world position is kept and the local one is recomputed; with false, as for c
  // below, the local values stay and the object moves.
  b->transform()->SetParent(a->transform(), true);
  Vector3 p = b->transform()->position();
  EXPECT_NEAR(p.z, 5, 1e-4f);
  EXPECT_NEAR(b->transform()->localPosition().x, -5, 1e-4f);  // +z world is -x local under a 90 yaw
  auto* c = engine.scene().CreateObject("c");
  c->transform()->SetLocalPosition({0, 0, 1});
  c->transform()->SetParent(a->transform(), false);
  // The parent's 90 degree yaw turns local +z into world +x, so c lands at 10 + 1 = 11.
  EXPECT_NEAR(c->transform()->position().x, 11, 1e-4f);
  EXPECT_EQ(a->transform()->GetChild(1), c->transform());
  // The parent has two children, and an index past the last gives null.
  EXPECT_EQ(a->transform()->GetChild(2), nullptr);
}

TEST_F(LoopTest, FindSkipsInactiveObjectsAndKeepsHierarchyOrder) {
  auto* a = engine.scene().CreateObject("a");
  a->tag = "T";
  auto* b = engine.scene().CreateObject("b", a->transform());
  b->tag = "T";
  auto* c = engine.scene().CreateObject("c");
  c->tag = "T";
  auto* d = engine.scene().CreateObject("d", c->transform());
  d->tag = "T";
  // Only d is switched off, so its active parent c is still found.
  d->SetActive(false);
  auto all = GameObject::FindGameObjectsWithTag("T");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], c);
  EXPECT_EQ(GameObject::Find("d"), nullptr);
}

TEST_F(LoopTest, CallByNameRunsRegisteredOperationsAndRejectsUnknownOnes) {
  auto* r = Make("a", "a");
  LogCapture log;
  // The errors are expected, so they are kept off stderr. The setting is static and must be
  // switched back on at the end, or later tests would run without the echo.
  Log::SetEchoToStderr(false);
  EXPECT_TRUE(r->Call("Bump"));
  EXPECT_TRUE(r->Call("Add", CallArg::Int(5)));
  // Bump adds 1 and Add adds 5. The two refused calls below leave the 6 as it is and log one error
  // each.
  EXPECT_EQ(r->value, 6);
  EXPECT_FALSE(r->Call("Nope"));
  EXPECT_FALSE(r->Call("Add"));  // missing argument
  EXPECT_EQ(r->value, 6);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
  Log::SetEchoToStderr(true);
}

TEST_F(LoopTest, RepeatingCallsRunAfterTheDelayAtTheirPeriodForTheComponentsLife) {
  auto* r = Make("a", "a");
  r->InvokeRepeating("Bump", 1.0f, 0.5f);
  engine.RunFrames(60);  // t = 0.983
  EXPECT_EQ(r->value, 0);
  engine.RunFrame();  // t = 1.0
  EXPECT_EQ(r->value, 1);
  engine.RunFrames(60);  // up to t = 2.0: 1.5 and 2.0
  EXPECT_EQ(r->value, 3);
  r->SetEnabled(false);  // still runs while disabled
  engine.RunFrames(30);
  // Thirty more frames reach t = 2.5, where one more call is due.
  EXPECT_EQ(r->value, 4);
  // The component is freed with its object, so r must not be used after the next frame.
  Destroy(r->gameObject());
  engine.RunFrames(60);
  EXPECT_EQ(engine.scene().ObjectCount(), 0);
}

TEST_F(LoopTest, InvokingAnUnknownOperationLogsAndSchedulesNothing) {
  auto* r = Make("a", "a");
  LogCapture log;
  Log::SetEchoToStderr(false);
  r->InvokeRepeating("Missing", 0, 1);
  EXPECT_FALSE(r->IsInvoking("Missing"));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
  Log::SetEchoToStderr(true);
}

namespace {
// Keeps the delta time seen in each kind of callback, since the same function answers differently
// depending on the phase.
class Probe : public Component {
  SB_COMPONENT(Probe)
 public:
  float fixedDt = 0, frameDt = 0;
  void FixedUpdate() override { fixedDt = Time::deltaTime(); }
  void Update() override { frameDt = Time::deltaTime(); }
};
}  // namespace

TEST_F(LoopTest, DeltaTimeIsTheFixedStepInsideFixedUpdate) {
  auto* p = engine.scene().CreateObject("p")->AddComponent<Probe>();
  // The first fixed step comes in the second frame; after one frame fixedDt would still be 0.
  engine.RunFrames(3);
  EXPECT_FLOAT_EQ(p->fixedDt, 0.02f);
  EXPECT_FLOAT_EQ(p->frameDt, 1.0f / 60.0f);
}

namespace {
// Components with one frame call each, one inheriting its Update, and one with none.
class FixedOnly : public Component {
  SB_COMPONENT(FixedOnly)
 public:
  void FixedUpdate() override { g_calls.push_back(gameObject()->name + ".FixedUpdate"); }
};
class LateOnly : public Component {
  SB_COMPONENT(LateOnly)
 public:
  void LateUpdate() override { g_calls.push_back(gameObject()->name + ".LateUpdate"); }
};
class Updating : public Component {
  SB_COMPONENT(Updating)
 public:
  void Update() override { g_calls.push_back(gameObject()->name + ".Update"); }
};
// Declares no frame call itself, so it is visited only if the check also sees the Update it
// inherits.
class UpdatingHeir final : public Updating {
  SB_COMPONENT(UpdatingHeir)
};
class NoFrameCalls final : public Component {
  SB_COMPONENT(NoFrameCalls)
 public:
  void Start() override { g_calls.push_back(gameObject()->name + ".Start"); }
  void OnEnable() override { g_calls.push_back(gameObject()->name + ".OnEnable"); }
};
}  // namespace

// The per-frame phases visit only the components whose type has a frame call of its own or
// inherited; the others still get their lifecycle calls, and the order of the rest holds.
TEST_F(LoopTest, PhasesVisitOnlyComponentsWithFrameCallsInSceneOrder) {
  Scene& scene = engine.scene();
  struct Case {
    Component* component;
    bool takesFrameCalls;
  };
  // Components without frame calls sit between the others, so skipping them must not disturb the
  // order of the rest.
  const Case cases[] = {
      {scene.CreateObject("idle1")->AddComponent<NoFrameCalls>(), false},
      {scene.CreateObject("fixed")->AddComponent<FixedOnly>(), true},
      {scene.CreateObject("idle2")->AddComponent<NoFrameCalls>(), false},
      {scene.CreateObject("late")->AddComponent<LateOnly>(), true},
      {scene.CreateObject("heir")->AddComponent<UpdatingHeir>(), true},
      {scene.CreateObject("upd")->AddComponent<Updating>(), true},
      {scene.CreateObject("rec")->AddComponent<Recorder>(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.component->TakesFrameCalls(), c.takesFrameCalls) << c.component->TypeName();
  EXPECT_FALSE(scene.roots()[0]->TakesFrameCalls()) << "a transform";
  engine.RunFrames(2);  // the second frame holds the first fixed step
  g_calls.clear();
  engine.RunFrames(1);
  // The third frame brings the elapsed time to 0.05 s and passes the step at 0.04 s, so there is
  // exactly one round of FixedUpdate. The recorder shows as "r" because it logs its default id,
  // not its object's name.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fixed.FixedUpdate", "r.FixedUpdate", "heir.Update", "upd.Update",
                                               "r.Update", "late.LateUpdate", "r.LateUpdate"}));
  // Destroyed ones leave the phases at the end of their frame; components added later join at the end.
  Destroy(cases[1].component);
  scene.CreateObject("fixed2")->AddComponent<FixedOnly>();
  engine.RunFrames(1);
  g_calls.clear();
  // Two frames last 0.033 s, longer than one fixed step, so at least one FixedUpdate falls within
  // them.
  engine.RunFrames(2);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "fixed.FixedUpdate"), 0);
  EXPECT_GE(std::count(g_calls.begin(), g_calls.end(), "fixed2.FixedUpdate"), 1);
}
