// Keeping the scene light: the visibility culler, the floor volume that destroys loose
// fragments, the floor contact flag and the hidden marker mesh.
#include "tests/breakables/breakables_fixture.h"

namespace sb::test {
namespace {

class CullerTest : public BreakablesTest {
 protected:
  CullerTest() {
    Screen::Set(390, 844);
    engine.AddSystem(&renderer);
    Make("Camera")->AddComponent<Camera>();  // at the origin, looking along +z
  }
  ~CullerTest() override { engine.RemoveSystem(&renderer); }

  GameObject* Piece(const std::string& name, Transform* parent, float x) {
    GameObject* o = Make(name, parent);
    o->transform()->SetPosition({x, 0, 10});
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube({0.5f, 0.5f, 0.5f});
    o->AddComponent<MeshRenderer>();
    o->AddComponent<EnableControl>();
    return o;
  }
  Renderer renderer;
};

TEST_F(CullerTest, PiecesLeavingTheViewGoOffExceptFragmentHolderGrandchildren) {
  Transform* holder = FragmentHolder();
  GameObject* site = Piece("Site", nullptr, -1);
  GameObject* crate = Piece("Crate", site->transform(), -0.5f);
  GameObject* lid = Piece("Lid", crate->transform(), 0);
  GameObject* fragment = Piece("Fragment", holder, 0.5f);
  GameObject* chip = Piece("Chip", fragment->transform(), 1);
  struct Case {
    GameObject* piece;
    bool staysActive;
  };
  const Case cases[] = {
      {site, true},       // no parent
      {crate, true},      // no grandparent
      {lid, false},       // a piece of a breakable
      {fragment, false},  // its grandparent is the holder's root, not the holder
      {chip, true},       // grandchild of "Storage_Fragments"
  };
  LogCapture log;
  Steps(2);
  EXPECT_EQ(log.Count("aktif"), 5);
  for (const Case& c : cases) ASSERT_TRUE(c.piece->GetComponent<MeshRenderer>()->isVisible()) << c.piece->name;

  for (const Case& c : cases) c.piece->transform()->SetPosition(c.piece->transform()->position() + Vector3{0, 0, -30});
  Steps(2);
  for (const Case& c : cases) EXPECT_EQ(c.piece->activeSelf(), c.staysActive) << c.piece->name;

  // Back in view: a culled piece stays off for the rest of the level.
  lid->transform()->SetPosition({0, 0, 10});
  Steps(3);
  EXPECT_FALSE(lid->activeSelf());
}

class FloorTest : public BreakablesTest {
 protected:
  GameObject* Floor(const std::string& name, Vector3 at) {
    GameObject* floor = Box(name, at, {40, 1, 40});
    floor->GetComponent<BoxCollider>()->isTrigger = true;
    floor->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube({40, 1, 40});
    floor->AddComponent<MeshRenderer>();
    floor->AddComponent<DisableMeshRenderer>();
    return floor;
  }
  GameObject* Faller(const std::string& name, Transform* parent, Vector3 at) {
    GameObject* o = Box(name, at, {0.3f, 0.3f, 0.3f});
    o->transform()->SetParent(parent, true);
    o->AddComponent<Rigidbody>();
    return o;
  }
};

TEST_F(FloorTest, TheFloorDestroysChildrenOfTheFragmentHolderOnly) {
  GameObject* floor = Floor("FloorTrigger", {0, -5, 0});
  floor->AddComponent<FloorDestroyer>();
  Transform* holder = FragmentHolder();
  GameObject* loose = Faller("Loose", holder, {0, 0, 0});
  GameObject* carrier = Box("Carrier", {20, 20, 0}, {0.3f, 0.3f, 0.3f});
  carrier->transform()->SetParent(holder, true);
  carrier->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* grandchild = Faller("Grandchild", carrier->transform(), {2, 0, 0});
  GameObject* stray = Faller("Stray", nullptr, {-2, 0, 0});
  Ref<GameObject> looseRef(loose);
  Steps(2);
  // The marker is hidden but its trigger works.
  EXPECT_FALSE(floor->GetComponent<MeshRenderer>()->enabled());
  EXPECT_TRUE(floor->activeSelf());

  // Each falls about 4.5 m to the floor's top: about 1 s.
  Steps(60);
  EXPECT_FALSE(looseRef.Get());
  EXPECT_LT(grandchild->transform()->position().y, -4.5f);  // it did reach the floor
  EXPECT_FALSE(grandchild->IsDestroyed());
  EXPECT_LT(stray->transform()->position().y, -4.5f);
  EXPECT_FALSE(stray->IsDestroyed());
  EXPECT_FALSE(carrier->IsDestroyed());
}

TEST_F(FloorTest, TheContactFlagIsSetByTheFloorTriggerOnly) {
  Floor("FloorTrigger", {-5, -3, 0})->transform()->SetLocalScale({0.2f, 1, 1});
  Floor("Water", {5, -3, 0})->transform()->SetLocalScale({0.2f, 1, 1});
  GameObject* onFloor = Faller("A", nullptr, {-5, 0, 0});
  GameObject* inWater = Faller("B", nullptr, {5, 0, 0});
  DestroyParticle* a = onFloor->AddComponent<DestroyParticle>();
  DestroyParticle* b = inWater->AddComponent<DestroyParticle>();
  a->temas = b->temas = true;  // the component starts from false whatever the scene says
  Steps(2);
  EXPECT_FALSE(a->temas);
  EXPECT_FALSE(b->temas);
  Steps(60);
  ASSERT_LT(inWater->transform()->position().y, -2.5f);
  EXPECT_TRUE(a->temas);
  EXPECT_FALSE(b->temas);
}

}  // namespace
}  // namespace sb::test
