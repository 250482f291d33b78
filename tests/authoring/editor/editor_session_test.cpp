/*
 * Drives an EditorSession through opening, viewing, editing and saving a fixture scene, then
 * checks the result in memory and on disk. A test opens the file first, since the tree, the view
 * camera and the object lookups all work on the scene that Open puts into the shared engine. Saves
 * are checked by reading the file again into a separate scene, so values left in the open one
 * cannot hide a loss. The last test covers the path tool's segment edits on the same scene.
 */
#include "authoring/editor/editor_session.h"

#include <gtest/gtest.h>

#include "authoring/editor/field_edit.h"
#include "authoring/editor/path_tool.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/screen.h"
#include "platform/physics/collider.h"
#include "platform/scene/scene_file.h"
#include "tests/authoring/editor/editor_test_util.h"
#include "tests/fixtures/scene_query.h"

namespace sb {
namespace {

using editortest::Probe;
using editortest::ReadText;
using editortest::ScratchAssets;

// Member order matters here: the session holds on to the engine, so the engine is declared before
// it, and the scratch assets come first so that their folder outlives both.
class EditorSessionTest : public ::testing::Test {
 protected:
  EditorSessionTest() {
    // The component types must be registered before a scene that names them is opened. The probe's
    // counters are static, so counts from an earlier test would carry over without the reset.
    editortest::RegisterAll();
    Probe::ResetCounts();
    Screen::Set(800, 600, 1);
    file = assets.Write("scenes/Fixture.json", editortest::FixtureScene());
  }
  GameObject* Find(const std::string& name) { return test::Named(engine.scene(), name); }
  // Turns rows into text with one dot per level of depth, so that a single comparison checks order
  // and nesting together: "..Hand" is Hand at depth 2.
  std::vector<std::string> Names(const std::vector<TreeRow>& rows) {
    std::vector<std::string> out;
    for (const TreeRow& r : rows) out.push_back(std::string(r.depth, '.') + r.object->name);
    return out;
  }

  ScratchAssets assets;
  Engine engine;
  EditorSession session{engine};
  std::filesystem::path file;
};

TEST_F(EditorSessionTest, OpeningASceneRunsNoneOfItsComponents) {
  std::string error;
  ASSERT_TRUE(session.Open(file, &error)) << error;
  // The editor draws without the frame loop, but even the loop finds nothing to run.
  engine.RunFrames(5);
  EXPECT_EQ(Probe::awakes, 0);
  EXPECT_EQ(Probe::enables, 0);
  EXPECT_EQ(Probe::starts, 0);
  EXPECT_EQ(Probe::updates, 0);
  EXPECT_TRUE(engine.scene().building());
  // The probe's saved values are there for the inspector.
  auto* probe = Find("Probe")->GetComponent<Probe>();
  EXPECT_EQ(probe->count, 3);
  // The file stores the target as the id "ground"; after loading it must be the Ground object of
  // this very scene.
  EXPECT_EQ(probe->target.Get(), Find("Ground"));
}

TEST_F(EditorSessionTest, AuthoringComponentsGetWhatTheyNeedInTheEditor) {
  ASSERT_TRUE(session.Open(file, nullptr));
  // The optimizer's enabling step took the visible mesh as its initial mesh.
  auto* opt = Find("Rock")->GetComponent<MeshColliderOptimizer>();
  ASSERT_TRUE(opt->initMesh);
  EXPECT_EQ(opt->initMesh, Find("Rock")->GetComponent<MeshFilter>()->sharedMesh);
  // The path is connected to its rebuild: an edit that raises the path's event rebuilds.
  auto* path = Find("Fence")->GetComponent<PathObject>();
  path->UpdateNewMesh();
  ASSERT_GT(path->VertCount, 0);
  int before = path->VertCount;
  // The start moves from x = -6 to x = -20, which makes the path longer, so a rebuild needs more
  // vertices. No rebuild is called here: a higher count proves that the event reached it.
  path->bezier.MoveStartingPositionOfSegment(0, Vector3(-20, 0, 0));  // raises the event
  EXPECT_GT(path->VertCount, before);
}

TEST_F(EditorSessionTest, TheTreeListsTheHierarchyByChildIndexWithoutTheViewCamera) {
  ASSERT_TRUE(session.Open(file, nullptr));
  ASSERT_NE(session.viewCamera(), nullptr);
  // Leg is saved as inactive and is still listed, because the tree shows what exists and not what
  // is active.
  EXPECT_EQ(Names(session.Rows()),
            (std::vector<std::string>{"Main Camera", "Sun", "Ground", "Probe", ".Arm", "..Hand", ".Leg", "Fence", "Rock"}));
  // Collapsed objects hide their children but still say they have some.
  auto rows = session.Rows([](const GameObject& o) { return o.name != "Probe"; });
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"Main Camera", "Sun", "Ground", "Probe", "Fence", "Rock"}));
  EXPECT_TRUE(rows[3].hasChildren);
  EXPECT_FALSE(rows[2].hasChildren);
  // The editor's camera cannot be selected.
  session.Select(session.viewCamera()->gameObject());
  EXPECT_EQ(session.selected(), nullptr);
}

TEST_F(EditorSessionTest, TheViewCameraDrawsWithoutMovingTheScenesCamera) {
  ASSERT_TRUE(session.Open(file, nullptr));
  GameObject* own = Find("Main Camera");
  Vector3 ownPos = own->transform()->position();
  // The fixture's own camera carries the MainCamera tag, yet the view camera has to win while the
  // scene is open in the editor.
  EXPECT_EQ(Camera::main(), session.viewCamera());
  session.view().Orbit(100, 40);
  session.view().Zoom(3);
  // Orbit and Zoom change the view state; ApplyView is the step after which the camera's transform
  // has to match it.
  session.ApplyView();
  EXPECT_EQ(session.viewCamera()->transform()->position(), session.view().Position());
  EXPECT_EQ(own->transform()->position(), ownPos);
}

TEST_F(EditorSessionTest, ABadSceneIsRefusedWithItsErrorsAndTheOpenSceneStays) {
  ASSERT_TRUE(session.Open(file, nullptr));
  // The text "three" stands in an integer field. The message must name the type and the field, so
  // that a designer can find the place in the file.
  auto bad = assets.Write("scenes/Bad.json", R"({"format": "splashbreak-scene", "objects": [
      {"name": "X", "components": [{"type": "Probe", "fields": {"count": "three"}}]}]})");
  std::string error;
  EXPECT_FALSE(session.Open(bad, &error));
  EXPECT_NE(error.find("Probe.count"), std::string::npos) << error;
  EXPECT_EQ(session.file(), file);
  EXPECT_NE(Find("Probe"), nullptr);
  EXPECT_FALSE(session.Open(assets.dir() / "scenes" / "Missing.json", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(EditorSessionTest, EditsSaveToTheFileAndReloadTheSame) {
  ASSERT_TRUE(session.Open(file, nullptr));
  GameObject* probeObj = Find("Probe");
  auto* probe = probeObj->GetComponent<Probe>();
  const ComponentType* t = probe->Type();
  ASSERT_TRUE(SetFloat(FieldOf(*t->FindField("speed"), *probe), 7.5f));
  ASSERT_TRUE(SetEuler(FieldOf(*t->FindField("turn"), *probe), Vector3(0, 90, 0)));
  session.SetActive(*Find("Arm"), false);
  // Hand itself was not switched off; it is inactive in the hierarchy because its parent Arm is.
  EXPECT_FALSE(Find("Hand")->activeInHierarchy());
  EXPECT_TRUE(session.dirty());
  std::string error;
  ASSERT_TRUE(session.Save(&error)) << error;
  EXPECT_FALSE(session.dirty());
  session.EndFrame();
  // Still one view camera, and none in the file.
  EXPECT_NE(session.viewCamera(), nullptr);
  std::string text = ReadText(file);
  EXPECT_EQ(text.find("EditorViewCamera"), std::string::npos);
  // A file with this suffix left beside the scene would mean that the save did not finish its
  // work.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));

  SceneLoadResult back = LoadSceneFile(file);
  ASSERT_TRUE(back.ok());
  int cameras = 0;
  GameObject *p = nullptr, *arm = nullptr;
  back.scene->ForEachObject([&](GameObject& o) {
    if (o.GetComponent<Camera>()) ++cameras;
    if (o.name == "Probe") p = &o;
    if (o.name == "Arm") arm = &o;
  });
  // The one camera is the fixture's Main Camera. A count of two would mean that the view camera
  // had been written along with the scene.
  EXPECT_EQ(cameras, 1);
  ASSERT_TRUE(p && arm);
  EXPECT_FLOAT_EQ(p->GetComponent<Probe>()->speed, 7.5f);
  EXPECT_NEAR(p->GetComponent<Probe>()->turn.EulerAngles().y, 90, 1e-3);
  EXPECT_FALSE(arm->activeSelf());
}

TEST_F(EditorSessionTest, GeneratedMeshesAreSavedAsAssetsAndComeBack) {
  ASSERT_TRUE(session.Open(file, nullptr));
  auto* path = Find("Fence")->GetComponent<PathObject>();
  path->UpdateNewMesh();
  ASSERT_GT(path->VertCount, 0);
  auto* rock = Find("Rock")->GetComponent<MeshColliderOptimizer>();
  rock->mp.optimizationFactor = 4;
  rock->SimplifyMeshCollider(rock->mp);
  MeshPtr simplified = Find("Rock")->GetComponent<MeshCollider>()->sharedMesh;
  ASSERT_TRUE(simplified && simplified->name == "Simplified Collider");
  std::string error;
  ASSERT_TRUE(session.Save(&error)) << error;

  // Without this the reload could be served the meshes still held in memory, and the test would
  // pass even if nothing usable had reached the disk.
  AssetRegistry::Get().ClearCache();
  SceneLoadResult back = LoadSceneFile(file);
  ASSERT_TRUE(back.ok()) << (back.errors.empty() ? "" : back.errors[0].Text());
  GameObject *fence = nullptr, *rockObj = nullptr;
  back.scene->ForEachObject([&](GameObject& o) {
    if (o.name == "Fence") fence = &o;
    if (o.name == "Rock") rockObj = &o;
  });
  ASSERT_TRUE(fence && rockObj);
  MeshPtr generated = fence->GetComponent<MeshFilter>()->sharedMesh;
  ASSERT_TRUE(generated);
  // The path object of the open scene is still alive, so its vertex count can be compared with the
  // mesh read from the file.
  EXPECT_EQ(generated->VertexCount(), path->VertCount);
  EXPECT_TRUE(std::filesystem::exists(assets.dir() / generated->assetPath)) << generated->assetPath;
  MeshPtr collider = rockObj->GetComponent<MeshCollider>()->sharedMesh;
  ASSERT_TRUE(collider);
  EXPECT_EQ(collider->TriangleCount(), simplified->TriangleCount());
}

TEST_F(EditorSessionTest, AFailedSaveSaysWhyAndKeepsTheEditsAndTheFile) {
  ASSERT_TRUE(session.Open(file, nullptr));
  const std::string original = ReadText(file);
  auto* probe = Find("Probe")->GetComponent<Probe>();
  probe->count = 42;
  // The count was written straight into the member, which the session cannot notice, so it has to
  // be told that there is something to save.
  session.MarkDirty();
  // A folder stands where the file should go: the rename over it fails.
  std::filesystem::path blocked = assets.dir() / "scenes" / "Blocked.json";
  // The inner folder makes the target non-empty, and finding it again afterwards proves that the
  // failed save did not clear the place for itself.
  std::filesystem::create_directories(blocked / "inside");
  std::string error;
  EXPECT_FALSE(session.SaveAs(blocked, &error));
  EXPECT_NE(error.find("Blocked.json"), std::string::npos) << error;
  EXPECT_TRUE(session.dirty());
  // A failed SaveAs must not switch the session to the new path, or the plain Save below would go
  // to the blocked place again.
  EXPECT_EQ(session.file(), file);
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_EQ(ReadText(file), original);
  EXPECT_EQ(probe->count, 42);
  EXPECT_NE(session.viewCamera(), nullptr);
  // The next save to the right place works.
  ASSERT_TRUE(session.Save(&error)) << error;
  EXPECT_NE(ReadText(file).find("42"), std::string::npos);
}

TEST_F(EditorSessionTest, PathSegmentsAddAndRemoveWithTheirSectionsAndRebuild) {
  ASSERT_TRUE(session.Open(file, nullptr));
  auto* path = Find("Fence")->GetComponent<PathObject>();
  path->UpdateNewMesh();
  const int one = path->VertCount;
  AddPathSegment(*path);
  EXPECT_EQ(path->bezier.NumSegments(), 2);
  // The inspector keeps one fold-out entry per segment, so this list has to grow and shrink
  // together with the path.
  EXPECT_EQ(path->editorData.foldOutSegmentDataInInspector.size(), 2u);
  EXPECT_GT(path->VertCount, one);  // rebuilt over the longer path
  // Index 1 points at the segment about to be removed. Afterwards one segment is left, so the
  // index has to drop to 0 to stay in range.
  path->editorData.straightenSegmentIndex = 1;
  EXPECT_TRUE(RemovePathSegment(*path, 1));
  EXPECT_EQ(path->bezier.NumSegments(), 1);
  EXPECT_EQ(path->editorData.foldOutSegmentDataInInspector.size(), 1u);
  EXPECT_EQ(path->editorData.straightenSegmentIndex, 0);
  EXPECT_EQ(path->VertCount, one);
  // The only segment stays.
  EXPECT_FALSE(RemovePathSegment(*path, 0));
  // Four points are one cubic segment: two ends and two control points. The refused removal must
  // leave them all in place.
  EXPECT_EQ(path->bezier.NumPoints(), 4);
}

}  // namespace
}  // namespace sb
