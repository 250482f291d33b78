/*
 * Drives scene loading by index into the build list. A request is checked at once and either
 * refused, leaving the running scene alone, or accepted and carried out at the end of the frame.
 * Tests therefore create an Engine, request a load, run a frame and only then look for the new
 * scene. The build list and the include rules are static state, so the fixtures set them before
 * each test and put them back afterwards.
 */
#include "platform/scene/scene_manager.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/core/sequence.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb {
namespace {

using test::Probe;

// Asks for a load from inside Update and records that the rest of the frame still ran.
class Loader : public Component {
  SB_COMPONENT(Loader)
 public:
  void Update() override {
    // A negative requestAt means no request. Comparing for equality makes the request in one frame
    // only, not in every frame from then on.
    if (requestAt < 0 || Engine::Get().frameCount() != requestAt) return;
    if (async) op = SceneManager::LoadSceneAsync(index);
    else accepted = SceneManager::LoadScene(index);
    // Reached only if the load call returned normally, and the scene name read next shows that the
    // old scene was still the active one.
    ranAfterRequest = true;
    sceneAfterRequest = Engine::Get().scene().name;
  }
  int64_t requestAt = -1;
  int index = 1;
  bool async = false;
  bool accepted = false;
  bool ranAfterRequest = false;
  std::string sceneAfterRequest;
  std::shared_ptr<AsyncOperation> op;
};

// Sets up three scenes: index 0 is A, which holds the Loader, index 1 is B, and index 2 is a file
// that cannot be loaded because its object's name is a number.
class SceneManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterProbes();
    // A.json names this type, so it must be registered before that scene is read.
    ComponentRegistry::Get().Register<Loader>();
    assets.Write("scenes/A.json", R"({"format": "splashbreak-scene", "name": "A", "objects": [
        {"name": "Runner", "components": [{"type": "Loader"}, {"type": "Probe"}]}]})");
    assets.Write("scenes/B.json", R"({"format": "splashbreak-scene", "name": "B", "objects": [
        {"name": "Thing", "components": [{"type": "Probe"}]}]})");
    assets.Write("scenes/Broken.json", R"({"format": "splashbreak-scene", "objects": [{"name": 5}]})");
    SceneManager::SetBuildList({"scenes/A.json", "scenes/B.json", "scenes/Broken.json"});
  }
  // The list outlives the test, so the default is restored for whatever runs next.
  void TearDown() override { SceneManager::SetBuildList(SceneManager::DefaultBuildList()); }

  // Engine running scene A; returns its Loader.
  Loader* StartInA(Engine& engine) {
    // EXPECT is used because ASSERT returns without a value, which a function returning a pointer
    // cannot do.
    EXPECT_TRUE(SceneManager::LoadScene(0));
    // The accepted load only takes effect when this frame ends. The Loader returned below belongs
    // to scene A and must not be used once another scene replaces it.
    engine.RunFrame();
    EXPECT_EQ(engine.scene().name, "A");
    return engine.scene().FindByName("Runner")->GetComponent<Loader>();
  }

  test::TempAssets assets;
};

TEST_F(SceneManagerTest, AnImmediateLoadTakesEffectAtTheEndOfTheFrame) {
  Engine engine;
  Loader* l = StartInA(engine);
  // A Ref can still be asked whether its object is alive after the scene is gone, which a plain
  // pointer cannot.
  Ref<GameObject> runner(engine.scene().FindByName("Runner"));
  int destroys = Probe::destroys;
  // The frame count goes up before Update runs, so if it is n now, Update in the next RunFrame
  // sees n + 1 and makes the request.
  l->requestAt = engine.frameCount() + 1;
  engine.RunFrame();
  EXPECT_FALSE(runner.IsAlive());  // every object of the old scene is gone
  EXPECT_EQ(Probe::destroys, destroys + 1);
  EXPECT_EQ(engine.scene().name, "B");
  EXPECT_EQ(engine.scene().buildIndex, 1);
  EXPECT_EQ(SceneManager::ActiveBuildIndex(), 1);
}

TEST_F(SceneManagerTest, CodeAfterTheRequestStillRunsInTheOldScene) {
  Engine engine;
  Loader* l = StartInA(engine);
  l->requestAt = engine.frameCount() + 1;
  // Read the loader's record just before the end of the frame, while it is still alive.
  struct Peek : EngineSystem {
    Loader* l;
    bool ran = false, accepted = false;
    std::string scene;
    void EndFrame() override {
      // The values are copied out because the Loader is destroyed when the scene changes. Clearing
      // the pointer makes later calls do nothing instead of reading a destroyed object.
      if (l) { ran = l->ranAfterRequest; accepted = l->accepted; scene = l->sceneAfterRequest; l = nullptr; }
    }
  } peek;
  peek.l = l;
  engine.AddSystem(&peek);
  engine.RunFrame();
  // The engine was given a pointer to a local that is destroyed before the engine is, so it has to
  // be taken out first.
  engine.RemoveSystem(&peek);
  EXPECT_TRUE(peek.accepted);
  EXPECT_TRUE(peek.ran);
  EXPECT_EQ(peek.scene, "A");
}

TEST_F(SceneManagerTest, AnAsyncLoadReportsCompletionOnceTheSceneIsActive) {
  Engine engine;
  StartInA(engine);
  auto op = SceneManager::LoadSceneAsync(1);
  ASSERT_NE(op, nullptr);
  // Acceptance is not completion: the operation stays unfinished, and A stays active, until the
  // frame has ended.
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(engine.scene().name, "A");
  engine.RunFrame();
  EXPECT_TRUE(op->isDone);
  EXPECT_EQ(engine.scene().name, "B");
}

// A sequence in the new scene waits on an operation and resumes when it completes.
class Waiter : public Component {
  SB_COMPONENT(Waiter)
 public:
  Sequence Wait(std::shared_ptr<AsyncOperation> op) {
    // Suspends until the operation's isDone is set; the frame number stored afterwards tells the
    // test when that was noticed.
    co_await op;
    resumedAt = Engine::Get().frameCount();
  }
  int64_t resumedAt = -1;
};

TEST_F(SceneManagerTest, ASequenceCanWaitForTheLoad) {
  Engine engine;
  ComponentRegistry::Get().Register<Waiter>();
  auto* w = engine.scene().CreateObject("Keeper")->AddComponent<Waiter>();
  // An operation completed by hand, with no load behind it, tests the waiting apart from the
  // loading.
  auto op = std::make_shared<AsyncOperation>();
  w->StartCoroutine(w->Wait(op));
  engine.RunFrames(2);
  EXPECT_EQ(w->resumedAt, -1);
  op->isDone = true;
  engine.RunFrame();
  // The sequence has to resume in the very first frame after isDone is set, not one frame later.
  EXPECT_EQ(w->resumedAt, engine.frameCount());
}

TEST_F(SceneManagerTest, ABadIndexOrABadFileLogsAndChangesNothing) {
  Engine engine;
  StartInA(engine);
  Ref<GameObject> runner(engine.scene().FindByName("Runner"));
  // Below the list, just past its last index 2, past the end of the eleven-entry default list, and
  // finally a valid index whose file is broken.
  for (int index : {-1, 3, 11, 2}) {
    SCOPED_TRACE(index);
    LogCapture log;
    std::string error;
    EXPECT_FALSE(SceneManager::LoadScene(index, &error));
    // A refused request still returns an operation, so the caller can read the failure and its
    // reason from it.
    auto op = SceneManager::LoadSceneAsync(index);
    // The refusal is known at once, with the same reason the immediate load gave.
    EXPECT_TRUE(op->failed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(op->error, error);
    engine.RunFrames(2);
    // A failed operation never turns into a finished one, even after frames have run.
    EXPECT_FALSE(op->isDone);
    EXPECT_TRUE(runner.IsAlive());
    EXPECT_EQ(engine.scene().name, "A");
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);  // one line per refused load
    bool named = false;
    for (auto& line : log.Lines())
      named = named || line.text.find(index == 2 ? "scenes/Broken.json" : "no scene at build index " + std::to_string(index)) !=
                           std::string::npos;
    EXPECT_TRUE(named);
  }
}

TEST_F(SceneManagerTest, AnAcceptedAsyncLoadIsNotFailed) {
  Engine engine;
  StartInA(engine);
  auto op = SceneManager::LoadSceneAsync(1);
  EXPECT_FALSE(op->failed);
  EXPECT_TRUE(op->error.empty());
  engine.RunFrame();
  EXPECT_TRUE(op->isDone);
  EXPECT_FALSE(op->failed);
  EXPECT_TRUE(engine.dataFault.empty());
}

TEST_F(SceneManagerTest, ARefusedFileIsNamedByItsAssetPathAndIsTheRunsDataFault) {
  // Two unknown fields give two errors, so the reason must quote the first and end with "(and 1
  // more error)".
  assets.Write("scenes/Many.json", R"({"format": "splashbreak-scene", "objects": [
      {"name": "Box", "components": [{"type": "Probe", "fields": {"nope": 1, "neither": 2}}]}]})");
  SceneManager::SetBuildList({"scenes/A.json", "scenes/B.json", "scenes/Broken.json", "scenes/Many.json"});
  Engine engine;
  StartInA(engine);
  {
    LogCapture log;
    EXPECT_FALSE(SceneManager::LoadScene(7));  // a bad index is no data fault
    EXPECT_TRUE(engine.dataFault.empty());
  }
  // A new capture, so the error logged for index 7 is not counted with this one.
  LogCapture log;
  std::string error;
  EXPECT_FALSE(SceneManager::LoadScene(3, &error));
  // The file as the build list names it, the object, the field; the rest counted, not repeated.
  EXPECT_EQ(error.rfind("scenes/Many.json: Box: Probe.", 0), 0u) << error;
  // The folder where the assets happen to lie must not show up in the reason; only the path from
  // the build list may.
  EXPECT_EQ(error.find(assets.dir().string()), std::string::npos) << error;
  EXPECT_NE(error.find("(and 1 more error)"), std::string::npos) << error;
  ASSERT_EQ(log.CountLevel(LogLevel::Error), 1);
  EXPECT_NE(log.Lines().back().text.find(error), std::string::npos);
  EXPECT_NE(engine.dataFault.find(error), std::string::npos) << engine.dataFault;
  // The first fault of the run is the one kept.
  const std::string first = engine.dataFault;
  // Index 2 is refused for its own broken file, yet the stored fault must remain the one from
  // Many.json.
  EXPECT_TRUE(SceneManager::LoadSceneAsync(2)->failed);
  EXPECT_EQ(engine.dataFault, first);
}

// A host scene whose root "Holder" pulls in the file its Probe's label names ("inc:PATH").
class SceneIncludeTest : public SceneManagerTest {
 protected:
  // The base SetUp goes first, since it registers the components and sets a build list that is
  // then replaced here. Host.json becomes index 1.
  void SetUp() override {
    SceneManagerTest::SetUp();
    assets.Write("scenes/Host.json", R"({"format": "splashbreak-scene", "name": "Host", "objects": [
        {"id": "x", "name": "First", "components": [{"type": "Probe"}]},
        {"name": "Holder", "components": [{"type": "Probe", "fields": {"label": "inc:courses/C.json"}}]},
        {"name": "Last", "components": [{"type": "Probe", "fields": {"target": {"ref": "x"}}}]}]})");
    assets.Write("courses/C.json", R"({"format": "splashbreak-scene", "name": "C", "objects": [
        {"name": "In1", "components": [{"type": "Probe", "fields": {"target": {"ref": "x"}}}]},
        {"id": "x", "name": "In2", "components": [{"type": "Other"}],
         "children": [{"name": "Inner", "components": [{"type": "Probe"}]}]}]})");
    SceneManager::SetBuildList({"scenes/A.json", "scenes/Host.json"});
    SceneIncludes inc;
    // Called with a root object to decide what to include behind it. A choice returned with
    // nothing filled in includes nothing, which is the answer for First and Last.
    inc.after = [](GameObject& root) {
      SceneInclude choice;
      auto* p = root.GetComponent<Probe>();
      if (!p || p->label.rfind("inc:", 0) != 0) return choice;
      choice.field = "Probe.label";
      // Drops the four characters of "inc:", so "inc:courses/C.json" gives "courses/C.json". With
      // nothing after the prefix the path is empty, and the error set next refuses the scene, with
      // the field telling where.
      choice.path = p->label.substr(4);
      if (choice.path.empty()) choice.error = "names no file";
      return choice;
    };
    SceneManager::SetIncludes(inc);
  }
  void TearDown() override {
    SceneManager::SetIncludes({});
    SceneManagerTest::TearDown();
  }
  static std::vector<std::string> RootNames(const Scene& s) {
    std::vector<std::string> names;
    for (Transform* t : s.roots()) names.push_back(t->gameObject()->name);
    return names;
  }
};

TEST_F(SceneIncludeTest, TheIncludedObjectsStandRightBehindTheirRootInEveryOrder) {
  Engine engine;
  ASSERT_TRUE(SceneManager::LoadScene(1));
  engine.RunFrame();
  const Scene& s = engine.scene();
  EXPECT_EQ(RootNames(s), (std::vector<std::string>{"First", "Holder", "In1", "In2", "Last"}));
  // Creation order, which every phase follows, is the file order with the included objects in place.
  std::vector<std::string> order;
  // Transforms are skipped because every object has one; what is left is one component per object,
  // so each name appears once. Inner comes directly after its parent In2, before the host's Last.
  for (Component* c : s.AllComponents())
    if (c->TypeName() != "Transform") order.push_back(c->gameObject()->name);
  EXPECT_EQ(order, (std::vector<std::string>{"First", "Holder", "In1", "In2", "Inner", "Last"}));
  // Each file's ids are its own: the same id names a different object in each.
  EXPECT_EQ(s.FindByName("In1")->GetComponent<Probe>()->target.Get(), s.FindByName("In2"));
  EXPECT_EQ(s.FindByName("Last")->GetComponent<Probe>()->target.Get(), s.FindByName("First"));
  // Read as it stands (the editor, saving), the file includes nothing.
  SceneLoadResult plain = LoadSceneFile(assets.dir() / "scenes/Host.json");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(RootNames(*plain.scene), (std::vector<std::string>{"First", "Holder", "Last"}));
}

TEST_F(SceneIncludeTest, ADamagedIncludedFileRefusesTheSceneNamingThatFile) {
  struct Case {
    const char* name;
    const char* hostLabel;    // what Holder includes
    const char* courseText;   // courses/C.json, when written
    const char* expectStart;  // the reason's beginning
  };
  // Faults inside the included file are reported against that file. When the file cannot be found
  // or is not named, the fault lies with the host, so the reason gives Host.json, the object and
  // the field.
  const Case cases[] = {
      {"a wrong field", "inc:courses/C.json",
       R"({"format": "splashbreak-scene", "objects": [{"name": "In1", "components": [{"type": "Probe", "fields": {"count": "two"}}]}]})",
       "courses/C.json: In1: Probe.count: "},
      {"malformed JSON", "inc:courses/C.json", R"({"format": "splashbreak-scene", "objects": [)",
       "courses/C.json: malformed JSON"},
      {"a prefab document", "inc:courses/C.json", R"({"format": "splashbreak-prefab", "root": {"name": "R"}})",
       "courses/C.json: root: unknown key"},
      {"a missing file", "inc:courses/Missing.json", nullptr, "scenes/Host.json: Holder: Probe.label: "},
      {"no file named", "inc:", nullptr, "scenes/Host.json: Holder: Probe.label: names no file"},
  };
  Engine engine;
  StartInA(engine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host scene is written again for each case, with that case's label spliced into its JSON.
    assets.Write("scenes/Host.json", std::string(R"({"format": "splashbreak-scene", "objects": [
        {"name": "Holder", "components": [{"type": "Probe", "fields": {"label": ")") + c.hostLabel + R"("}}]}]})");
    // A case without text leaves the previous C.json in place, which does no harm because its
    // label does not name that file.
    if (c.courseText) assets.Write("courses/C.json", c.courseText);
    LogCapture log;
    const int awakes = Probe::awakes;
    std::string error;
    EXPECT_FALSE(SceneManager::LoadScene(1, &error));
    EXPECT_EQ(error.rfind(c.expectStart, 0), 0u) << error;
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    // Gives a wrongly accepted load time to take effect, so that A still being active means
    // something.
    engine.RunFrames(2);
    EXPECT_EQ(engine.scene().name, "A");
    EXPECT_EQ(Probe::awakes, awakes) << "nothing of the refused scene ran";
  }
}

TEST(SceneManagerList, IndicesTwoToTenNameTheGameplayScene) {
  auto l = SceneManager::DefaultBuildList();
  ASSERT_EQ(l.size(), 11u);
  EXPECT_NE(l[0], l[1]);
  // With eleven entries, indices 1 to 10 all give the same scene and only index 0 differs.
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(l[i], l[1]);
}

}  // namespace
}  // namespace sb
