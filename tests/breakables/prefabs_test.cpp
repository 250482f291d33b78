// The level pieces in assets/prefabs: each file loads, and an activation site, a ground area, a
// group wall and the floor play together the way a level uses them.
#include <filesystem>

#include "platform/render/render_assets.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "tests/breakables/breakables_fixture.h"
#include "tests/fixtures/scene_query.h"

namespace sb::test {
namespace {

const char* const kPrefabs[] = {
    "prefabs/CrateSite.json",   "prefabs/BarrelSite.json",  "prefabs/FenceSite.json", "prefabs/StatueSite.json",
    "prefabs/WallSection.json", "prefabs/FinishBuilding.json", "prefabs/FloorTrigger.json",
    "prefabs/GroundArea.json",  "prefabs/WallArea.json",    "prefabs/PropFan.json",   "prefabs/PropCoin.json",
    "prefabs/PropBuoy.json",    "prefabs/PropBreaker.json",
};

class PrefabTest : public BreakablesTest {
 protected:
  PrefabTest() { RegisterRenderAssetKinds(); }
  GameObject* Place(const char* prefab, Vector3 at) {
    std::vector<SceneError> errors;
    GameObject* o = InstantiatePrefab(prefab, engine.scene(), nullptr, &errors);
    for (const SceneError& e : errors) ADD_FAILURE() << e.Text();
    if (o) o->transform()->SetPosition(at);
    return o;
  }
  // The jet's impact zone: a kinematic trigger tagged "Player".
  GameObject* Activator(Vector3 at) {
    GameObject* a = Box("Activator", at, {1.2f, 0.6f, 1.2f});
    a->tag = "Player";
    a->GetComponent<BoxCollider>()->isTrigger = true;
    a->AddComponent<Rigidbody>()->isKinematic = true;
    return a;
  }
  // Moves the activator to `to` over `steps` physics steps.
  void Sweep(GameObject* a, Vector3 to, int steps) {
    const Vector3 from = a->transform()->position();
    for (int i = 1; i <= steps; ++i) {
      a->GetComponent<Rigidbody>()->MovePosition(Vector3::Lerp(from, to, static_cast<float>(i) / steps));
      Steps(1);
    }
  }
};

TEST_F(PrefabTest, EveryLevelPieceLoads) {
  for (const char* p : kPrefabs) {
    SCOPED_TRACE(p);
    std::filesystem::path file;
    ASSERT_TRUE(ResolveAssetPath(p, &file, nullptr));
    for (const SceneError& e : ValidateSceneOrPrefabFile(file)) ADD_FAILURE() << e.Text();
  }
}

TEST_F(PrefabTest, ActivationSitesHoldTheirBreakableAsChildOne) {
  for (const char* p : {"prefabs/CrateSite.json", "prefabs/BarrelSite.json", "prefabs/FenceSite.json",
                        "prefabs/StatueSite.json"}) {
    SCOPED_TRACE(p);
    GameObject* site = Place(p, {0, 0, 0});
    ASSERT_TRUE(site);
    Transform* breakable = site->transform()->GetChild(1);
    ASSERT_TRUE(breakable);
    EXPECT_EQ(breakable->gameObject()->tag, "Breakable");
    EXPECT_TRUE(breakable->gameObject()->GetComponent<Destruction>());
    GameObject* trigger = Child(site, 0);
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->GetComponent<BreakableObjectTriggerControl>());
    Destroy(site);
    Steps(1);
  }
}

// The whole road: the level starts with the crate asleep, the jet wakes and shatters it, and each
// fragment pays once on each ground tile it strikes.
TEST_F(PrefabTest, TheJetWakesAndShattersACrateAndItsFragmentsPay) {
  Text* label = MoneyLabelObject();
  Make("GameManager")->AddComponent<GameManager>();
  GameObject* ground = Place("prefabs/GroundArea.json", {0, 0, 0});
  Place("prefabs/FloorTrigger.json", {0, -12, 0});
  GameObject* site = Place("prefabs/CrateSite.json", {0, 0, 4});
  ASSERT_TRUE(ground && site);
  std::vector<ContactCounter*> counters;
  for (Transform* tile : ground->transform()->children())
    counters.push_back(tile->gameObject()->AddComponent<ContactCounter>());
  GameObject* crate = Child(site, 1);
  ASSERT_TRUE(crate);
  Destruction* destruction = crate->GetComponent<Destruction>();
  ASSERT_TRUE(destruction);
  std::vector<Ref<GameObject>> fragments;
  destruction->AddListener(site->transform(), [&](Destruction&, const std::vector<GameObject*>& list) {
    for (GameObject* f : list) fragments.emplace_back(f);
  });
  GameObject* jet = Activator({0, 0.8f, -3});
  Steps(2);
  EXPECT_FALSE(crate->activeSelf());  // asleep until the jet reaches its site

  LogCapture log;
  Sweep(jet, {0, 0.8f, 4}, 20);
  ASSERT_FALSE(ChildActive(site, 0));
  ASSERT_GT(fragments.size(), 1u);
  EXPECT_EQ(log.Count(std::to_string(fragments.size())), 1);  // the demolition line
  Steps(150);

  int expected = 0;
  for (ContactCounter* c : counters)
    for (const Ref<GameObject>& f : fragments)
      if (f.Get() && c->Of(f.Get()) > 0) ++expected;
  EXPECT_GT(expected, 0);
  EXPECT_EQ(Money(), expected);
  EXPECT_EQ(label->text, MoneyLabel(expected));
}

TEST_F(PrefabTest, BricksKnockedOutOfAGroupWallPay) {
  Place("prefabs/GroundArea.json", {0, 0, 0});
  GameObject* wall = Place("prefabs/WallSection.json", {0, 0, 3});
  ASSERT_TRUE(wall);
  GameObject* bricks = Child(wall, 0);
  ASSERT_TRUE(bricks);
  Steps(2);
  EXPECT_EQ(CountIn<EnableControl>(bricks), 1 + bricks->transform()->childCount());
  GameObject* jet = Activator({0, 0.3f, 1});
  Sweep(jet, {0, 0.3f, 3}, 10);  // through the bottom row
  Sweep(jet, {0, 0.3f, 1}, 10);
  Steps(100);
  EXPECT_GT(Money(), 0);
}

TEST_F(PrefabTest, TheFinishBuildingStartsWithAFullContainer) {
  GameObject* building = Place("prefabs/FinishBuilding.json", {0, 0, 0});
  ASSERT_TRUE(building);
  EXPECT_EQ(building->tag, "FinishObject");
  Transform* container = building->transform()->GetChild(1);
  ASSERT_TRUE(container);
  EXPECT_GT(container->childCount(), 2);
  GameManager* gm = Make("GameManager")->AddComponent<GameManager>();
  Steps(20);
  EXPECT_FALSE(gm->finishStarted());
}

// The finish building comes down the way the level needs it to: the jet pushes the bottom
// pieces it touches out of their places, what stood on them falls, the pieces leave the
// container and the finish check fires. No piece is culled for leaving the view.
TEST_F(PrefabTest, TheJetBringsTheFinishBuildingDownAndTheLevelFinishes) {
  Place("prefabs/GroundArea.json", {0, 0, 0});
  GameObject* building = Place("prefabs/FinishBuilding.json", {0, 0, 0});
  ASSERT_TRUE(building);
  Transform* container = building->transform()->GetChild(1);
  ASSERT_TRUE(container);
  const int pieces = container->childCount();
  GameManager* gm = Make("GameManager")->AddComponent<GameManager>();
  Steps(2);
  EXPECT_EQ(CountIn<EnableControl>(container->gameObject()), 0);
  // Passes through the bottom row from every side, as a player walking round it with the jet on
  // would make.
  for (float a : {-1.62f, 0.0f, 1.62f}) {
    for (auto [from, to] : {std::pair{Vector3{-5, 0.6f, a}, Vector3{5, 0.6f, a}},
                            std::pair{Vector3{a, 0.6f, -5}, Vector3{a, 0.6f, 5}}}) {
      GameObject* jet = Activator(from);
      Sweep(jet, to, 40);
      Destroy(jet);
    }
  }
  for (int i = 0; i < 600 && !gm->finishStarted(); ++i) Steps(1);
  EXPECT_TRUE(gm->finishStarted()) << container->childCount() << " of " << pieces << " pieces left";
  EXPECT_LE(container->childCount(), 2);
}

}  // namespace
}  // namespace sb::test
