/*
 * Checks the functions an inspector uses to read and write component fields by way of their type
 * descriptions. A test looks up a field of one Probe, turns it into a slot, writes through the
 * slot and then looks at the plain member. The first test also sends the scene through text and
 * back, to show that an edited value is the value that gets saved. The others cover refused
 * writes, rotations as angles, lists, references and assets.
 */
#include "authoring/editor/field_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/scene/scene_file.h"
#include "tests/authoring/editor/editor_test_util.h"

namespace sb {
namespace {

using editortest::Probe;

// The engine's scene owns the holder object and its probe, so the raw pointers stay good for the
// whole test. The type is cached because slots and list calls start from its field descriptions.
class FieldEditTest : public ::testing::Test {
 protected:
  FieldEditTest() {
    editortest::RegisterAll();
    obj = engine.scene().CreateObject("Holder");
    probe = obj->AddComponent<Probe>();
    type = probe->Type();
  }
  // The lookup result is used without a check, so the name must be one that Probe::Describe lists.
  FieldSlot Slot(const char* name) { return FieldOf(*type->FindField(name), *probe); }
  // The probe as scene saving writes it and loading reads it back.
  Probe* RoundTrip(std::unique_ptr<Scene>& keep) {
    std::string text = SceneToText(engine.scene());
    SceneLoadResult r = LoadSceneText(text, "roundtrip.json");
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
    if (!r.ok()) return nullptr;
    keep = std::move(r.scene);
    Probe* found = nullptr;
    keep->ForEachObject([&](GameObject& o) {
      if (auto* p = o.GetComponent<Probe>()) found = p;
    });
    return found;
  }

  editortest::ScratchAssets assets;
  Engine engine;
  GameObject* obj;
  Probe* probe;
  const ComponentType* type;
};

TEST_F(FieldEditTest, EveryKindWritesTheMemberThatSavingWrites) {
  GameObject* other = engine.scene().CreateObject("Other");
  Camera* cam = other->AddComponent<Camera>();
  ASSERT_TRUE(SetBool(Slot("flag"), true));
  ASSERT_TRUE(SetInt(Slot("count"), -17));
  ASSERT_TRUE(SetFloat(Slot("speed"), 2.25f));
  // The accented letter and the quotes test the text format's encoding and escaping on the way out
  // and back.
  ASSERT_TRUE(SetString(Slot("label"), "héllo \"quoted\""));
  ASSERT_TRUE(SetVector3(Slot("offset"), Vector3(1, -2, 3.5f)));
  ASSERT_TRUE(SetEuler(Slot("turn"), Vector3(10, 20, 30)));
  ASSERT_TRUE(SetColor(Slot("tint"), Color(0.25f, 0.5f, 0.75f, 0.5f)));
  ASSERT_TRUE(SetRef(Slot("target"), other));
  ASSERT_TRUE(SetRef(Slot("view"), cam));
  ASSERT_TRUE(SetAssetPath(Slot("shape"), "builtin:Cube"));
  const FieldInfo& steps = *type->FindField("steps");
  // The list has to be grown first, as an element slot is valid only for an index below the size.
  // The loop then writes 10, 20 and 30.
  ResizeList(steps, *probe, 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SetInt(ListElement(steps, *probe, i), (i + 1) * 10));

  // The members themselves changed.
  EXPECT_TRUE(probe->flag);
  EXPECT_EQ(probe->count, -17);
  EXPECT_EQ(probe->label, "héllo \"quoted\"");
  EXPECT_EQ(probe->turn, Quaternion::Euler(10, 20, 30));
  EXPECT_EQ(probe->view.Get(), cam);
  EXPECT_EQ(probe->steps, (std::vector<int>{10, 20, 30}));

  std::unique_ptr<Scene> keep;
  Probe* back = RoundTrip(keep);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->flag);
  EXPECT_EQ(back->count, -17);
  EXPECT_FLOAT_EQ(back->speed, 2.25f);
  EXPECT_EQ(back->label, "héllo \"quoted\"");
  EXPECT_EQ(back->offset, Vector3(1, -2, 3.5f));
  // In memory the rotation matched exactly; after the trip through text a small angle between the
  // two is allowed.
  EXPECT_NEAR(Quaternion::Angle(back->turn, Quaternion::Euler(10, 20, 30)), 0, 0.01f);
  EXPECT_EQ(back->tint, Color(0.25f, 0.5f, 0.75f, 0.5f));
  ASSERT_TRUE(back->target.Get());
  // The loaded scene has its own copy of Other, so the reference is compared by name; its pointer
  // cannot equal the one set above.
  EXPECT_EQ(back->target->name, "Other");
  ASSERT_TRUE(back->view.Get());
  EXPECT_EQ(back->view->gameObject()->name, "Other");
  ASSERT_TRUE(back->shape);
  EXPECT_EQ(back->shape->VertexCount(), Mesh::Cube()->VertexCount());
  EXPECT_EQ(back->steps, (std::vector<int>{10, 20, 30}));
}

TEST_F(FieldEditTest, RefusedWritesChangeNothingAndSayWhy) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    // Each case passes its message pointer on to the setter, so one loop can check both the
    // refusal and the reason.
    std::function<bool(std::string*)> write;
  };
  GameObject* other = engine.scene().CreateObject("Other");
  std::vector<Case> cases = {
      {"nan float", [&](std::string* w) { return SetFloat(Slot("speed"), nan, w); }},
      {"infinite vector", [&](std::string* w) { return SetVector3(Slot("offset"), Vector3(0, inf, 0), w); }},
      {"nan euler", [&](std::string* w) { return SetEuler(Slot("turn"), Vector3(nan, 0, 0), w); }},
      {"nan colour", [&](std::string* w) { return SetColor(Slot("tint"), Color(nan, 0, 0, 1), w); }},
      {"int into a float", [&](std::string* w) { return SetInt(Slot("speed"), 3, w); }},
      {"object into a camera ref", [&](std::string* w) { return SetRef(Slot("view"), other, w); }},
      {"asset outside the folder", [&](std::string* w) { return SetAssetPath(Slot("shape"), "../outside.obj", w); }},
      {"asset that is not there", [&](std::string* w) { return SetAssetPath(Slot("shape"), "meshes/none.obj", w); }},
  };
  // The shape starts with a real mesh, so a failed asset write that cleared the field first would
  // be caught.
  probe->shape = Mesh::Cube();
  MeshPtr shape = probe->shape;
  // Taken after the setup is complete, so any later difference in the whole scene's text must come
  // from a refused write.
  const std::string before = SceneToText(engine.scene());
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(c.write(&why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  EXPECT_EQ(SceneToText(engine.scene()), before);
  // The text could look the same for another mesh with equal content; comparing pointers shows
  // that the very same one is still held.
  EXPECT_EQ(probe->shape, shape);
}

TEST_F(FieldEditTest, RotationsAreEditedAsEulerAngles) {
  // The triples include negative angles, which have other spellings: a yaw of -90 is the same
  // rotation as 270. That is why the test compares rotations and not the numbers shown.
  for (Vector3 e : {Vector3(0, 0, 0), Vector3(30, 45, 10), Vector3(-60, 170, -20), Vector3(0, -90, 0)}) {
    ASSERT_TRUE(SetEuler(Slot("turn"), e));
    Vector3 shown = GetEuler(Slot("turn"));
    // The angles shown may be another triple for the same rotation; writing them back keeps it.
    Quaternion q = probe->turn;
    ASSERT_TRUE(SetEuler(Slot("turn"), shown));
    EXPECT_NEAR(Quaternion::Angle(probe->turn, q), 0, 0.05f) << e.x << " " << e.y << " " << e.z;
  }
}

TEST_F(FieldEditTest, ListElementsAreRemovedInPlace) {
  probe->names = {"a", "b", "c", "d"};
  const FieldInfo& f = *type->FindField("names");
  EXPECT_TRUE(RemoveListElement(f, *probe, 1));
  EXPECT_EQ(probe->names, (std::vector<std::string>{"a", "c", "d"}));
  // Indices refer to the list as it is now: after "b" is gone, index 2 is "d". Two names remain
  // then, so the same index is past the end, and both removal and element access refuse it.
  EXPECT_TRUE(RemoveListElement(f, *probe, 2));
  EXPECT_EQ(probe->names, (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(RemoveListElement(f, *probe, 2));
  EXPECT_FALSE(ListElement(f, *probe, 2).valid());
  EXPECT_EQ(ListSize(f, *probe), 2u);
}

TEST_F(FieldEditTest, ReferencesShowByNameAndOfferOnlyFittingTargets) {
  GameObject* a = engine.scene().CreateObject("CamA");
  Camera* camA = a->AddComponent<Camera>();
  // Plain is made a child of CamA, so the filter below also shows that leaving out a parent does
  // not leave out its children.
  GameObject* b = engine.scene().CreateObject("Plain", a->transform());
  EXPECT_EQ(RefDisplayName(Slot("view")), "None");
  ASSERT_TRUE(SetRef(Slot("view"), camA));
  EXPECT_EQ(RefDisplayName(Slot("view")), "CamA (Camera)");
  ASSERT_TRUE(SetRef(Slot("target"), b));
  EXPECT_EQ(RefDisplayName(Slot("target")), "Plain");

  auto cams = RefCandidates(Slot("view"), engine.scene());
  ASSERT_EQ(cams.size(), 1u);
  EXPECT_EQ(cams[0], camA);
  // The callback picks what to leave out. Holder comes from the test fixture and is offered along
  // with Plain.
  auto objects = RefCandidates(Slot("target"), engine.scene(), [](const GameObject& o) { return o.name == "CamA"; });
  std::vector<std::string> names;
  // The cast holds because target is a reference to a GameObject, so its candidates are
  // GameObjects and not components.
  for (Object* o : objects) names.push_back(static_cast<GameObject*>(o)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Holder", "Plain"}));

  // A destroyed target reads as none.
  Destroy(b);
  EXPECT_EQ(RefDisplayName(Slot("target")), "None");
  EXPECT_EQ(GetRef(Slot("target")), nullptr);
}

TEST_F(FieldEditTest, AssetsShowTheirPathOrThatTheyAreInMemory) {
  EXPECT_EQ(AssetDisplayPath(Slot("shape")), "");
  // A mesh made in code has no path to show, and the display must tell it apart from an empty
  // field.
  probe->shape = std::make_shared<Mesh>();
  EXPECT_EQ(AssetDisplayPath(Slot("shape")), "(in memory)");
  ASSERT_TRUE(SetAssetPath(Slot("shape"), "builtin:Sphere"));
  EXPECT_EQ(AssetDisplayPath(Slot("shape")), "builtin:Sphere");
  // An empty path is a valid write that clears the field, unlike a path that cannot be found.
  ASSERT_TRUE(SetAssetPath(Slot("shape"), ""));
  EXPECT_FALSE(probe->shape);
}

}  // namespace
}  // namespace sb
