/*
 * Checks the scene component that carries a path and its generated mesh, and the files these are
 * saved to. A rebuild hands its results to the filter, renderer and collider on the same object,
 * which is where the tests look for them. Saving has an order: meshes first get files and with
 * them an asset path, then the scene is written, and a loaded scene gets its meshes back by path.
 * The scene tests therefore redirect the assets folder and clear the registry's cache, since both
 * outlive a single test.
 */
#include "authoring/path/path_object.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "authoring/path/path_mesh_files.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_io.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"
#include "tests/fixtures/path_test_util.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

using V = Vector3;
using pathtest::MakeBar;
using pathtest::StraightSegment;

// Compares raw bytes, which is stricter than ==: 0 and -0 differ, and a NaN equals itself when its
// bits match. T must have no padding bytes, as their content is not defined. The empty check keeps
// memcmp from being given the null pointer that data() may return for an empty vector.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

class PathObjectTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test gets its own engine, and the
  // registration runs again each time and has to bear repetition.
  PathObjectTest() { RegisterPathComponents(); }
  // A PathObject on an object at `at`, with a new path and a 1-long bar as its source mesh.
  PathObject* Make(V at, float pathLength = 3.0f) {
    GameObject* o = engine.scene().CreateObject("Fence");
    // The position comes before CreateNewPath, which starts the path at the object.
    // StraightSegment takes an offset as its second argument, so the path runs pathLength units
    // along z from there.
    o->transform()->SetPosition(at);
    auto* p = o->AddComponent<PathObject>();
    p->CreateNewPath();
    p->bezier.points = StraightSegment(at, V(0, 0, pathLength));
    p->mesh = std::make_shared<Mesh>(MakeBar(ExtrusionAxis::Z, 1.0f, 3, -0.5f, 0.5f, 0.0f, 1.0f));
    p->material = std::make_shared<Material>();
    return p;
  }
  Engine engine;
};

TEST_F(PathObjectTest, AddingTheComponentAddsRendererFilterAndCollider) {
  GameObject* o = engine.scene().CreateObject("Path");
  // A filter that exists beforehand must be reused; a second one would leave it unclear which mesh
  // is shown.
  o->AddComponent<MeshFilter>();
  o->AddComponent<PathObject>();
  EXPECT_TRUE(o->GetComponent<MeshRenderer>());
  EXPECT_EQ(o->GetComponents<MeshFilter>().size(), 1u);  // the existing one is kept
  EXPECT_TRUE(o->GetComponent<MeshCollider>());
}

TEST_F(PathObjectTest, ARebuildInstallsTheMeshMaterialAndCollisionMeshOnTheObject) {
  PathObject* p = Make(V(5, 1, -2));
  EXPECT_EQ(p->bezier.points[0], V(5, 1, -2));
  p->UpdateNewMesh();
  GameObject* o = p->gameObject();
  ASSERT_TRUE(p->generatedMesh);
  EXPECT_EQ(o->GetComponent<MeshFilter>()->sharedMesh, p->generatedMesh);
  EXPECT_EQ(o->GetComponent<MeshRenderer>()->sharedMaterial, p->material);
  EXPECT_EQ(o->GetComponent<MeshCollider>()->sharedMesh, p->collisionMesh);
  ASSERT_TRUE(p->collisionMesh);
  // Vertices are relative to the object: the first ring starts at the object's origin.
  EXPECT_NEAR(p->generatedMesh->vertices[0].z, 0.0f, 1e-5f);
  EXPECT_NEAR(p->generatedMesh->vertices[0].y, 0.0f, 1e-5f);
  // UpdateCollider applies the flag by itself, without a rebuild: the collider component stays and
  // only its mesh is taken away.
  p->UseMeshCollider = false;
  p->UpdateCollider();
  EXPECT_FALSE(o->GetComponent<MeshCollider>()->sharedMesh);
}

TEST_F(PathObjectTest, WithoutAMaterialTheMeshIsRebuiltAndTheRendererGetsNone) {
  PathObject* p = Make(V(0, 0, 0));
  p->UpdateNewMesh();
  const MeshPtr first = p->generatedMesh;
  // A missing material is a warning and not an error, so unlike a missing mesh it does not stop
  // the rebuild. The renderer's old material must be cleared too, or the object would go on
  // showing one that the path no longer has.
  p->material = nullptr;
  LogCapture log;
  p->UpdateMesh();
  ASSERT_EQ(log.CountLevel(LogLevel::Warning), 1);
  EXPECT_TRUE(log.Contains("No material chosen"));
  EXPECT_NE(p->generatedMesh, first);
  EXPECT_FALSE(p->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial);
}

TEST_F(PathObjectTest, OverlayLinesFollowTheFlagsColoursAndOrder) {
  PathObject* p = Make(V(0, 0, 0), 2.5f);  // 2 copies and the start of a third
  p->UpdateNewMesh();
  const size_t k = p->points.size();
  // Slices at 0, 0.5 and 1 share their boundary samples, so two full copies need 2 * 2 + 1 = 5
  // points. More than 5 means that the started third copy was sampled too, although no mesh is
  // built for it.
  ASSERT_GT(k, static_cast<size_t>(p->bezier.NumMeshes) * 2 + 1);  // partial copy sampled
  std::vector<OverlayLine> lines;
  p->AppendOverlayLines(lines);
  EXPECT_TRUE(lines.empty());

  p->editorData.drawTangents = true;
  p->AppendOverlayLines(lines);
  ASSERT_EQ(lines.size(), k);
  for (size_t i = 0; i < k; ++i) {
    EXPECT_EQ(lines[i].a, p->points[i]);
    EXPECT_NEAR((lines[i].b - lines[i].a).Magnitude(), 15.0f, 1e-4f);
    EXPECT_EQ(lines[i].color, Color(1, 0, 0, 1));
  }

  // The call appends to the list, so the lines of the previous call have to go before indices are
  // checked again.
  lines.clear();
  p->editorData.drawNormals = p->editorData.drawBinormals = true;
  p->AppendOverlayLines(lines);
  ASSERT_EQ(lines.size(), 3 * k);
  // Lines come in blocks of k, one block per kind: normals from 0 in blue, tangents from k in red,
  // binormals from 2k in cyan. The order is fixed and does not follow the order in which the flags
  // were set.
  EXPECT_EQ(lines[0].color, Color(0, 0, 1, 1));
  EXPECT_EQ(lines[0].b, p->points[0] + p->normals[0] * 15.0f);
  EXPECT_EQ(lines[k].color, Color(1, 0, 0, 1));
  EXPECT_EQ(lines[2 * k].color, Color(0, 1, 1, 1));
  EXPECT_EQ(lines[2 * k].b, p->points[0] + p->binorms[0] * 15.0f);
}

// Gives each test an assets folder of its own. The folder setting and the registry are global, so
// the cache is cleared on both sides of a test: a relative path such as meshes/bar.glb would
// otherwise bring back a mesh from another test's folder.
class PathSceneTest : public PathObjectTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "meshes");
    SetAssetsDir(dir);
    AssetRegistry::Get().ClearCache();
  }
  // Runs before the members are destroyed, so the global setting is reset before the temporary
  // folder object goes away.
  void TearDown() override {
    AssetRegistry::Get().ClearCache();
    SetAssetsDir({});
  }
  test::TempDir tmp{"sb-path-scene"};
  // Has to stay below tmp, because members are initialised in order of declaration and this one
  // reads tmp.
  std::filesystem::path dir = tmp.path();
};

TEST_F(PathSceneTest, SavedPathAndMeshesLoadBackIdenticalWithoutARebuild) {
  // The source mesh is an asset of its own.
  const Mesh bar = MakeBar(ExtrusionAxis::Z, 1.0f, 3, -0.5f, 0.5f, 0.0f, 1.0f);
  std::string why;
  ASSERT_TRUE(WriteMeshGlb(bar, dir / "meshes/bar.glb", &why)) << why;
  // Loading through the registry gives the mesh its asset path, which is checked again on the
  // loaded object below.
  auto source = std::static_pointer_cast<Mesh>(AssetRegistry::Get().Load("mesh", "meshes/bar.glb", &why));
  ASSERT_TRUE(source) << why;

  PathObject* p = Make(V(2, 0, 1), 3.0f);
  p->mesh = source;
  p->material = nullptr;
  p->bezier.AddSegment();
  // Two segments have 3 * 2 + 1 = 7 points, so point 6 is the end of the added segment.
  p->bezier.MovePoint(6, V(9, 0, 12));
  p->editorData.drawNormals = true;
  p->editorData.Item(1, true);
  p->ChangeExtrusionAxis("Z");
  p->RotationAngle = 30;
  p->CustomWidthOfCollider = 7;  // set again by the read below
  p->UpdateNewMesh();
  // Set after UpdateNewMesh, because a read sets the custom collider sizes anew. UpdateCollider
  // then applies the height without reading again, so 2.5 is still there when the scene is
  // written.
  p->CustomHeightOfCollider = 2.5f;
  p->UpdateCollider();
  ASSERT_GT(p->VertCount, 0);
  // Must come before SceneToText, so that the generated meshes already have asset paths when the
  // scene is written.
  ASSERT_TRUE(SavePathMeshes(*p, dir, "meshes/paths", "Fence", &why)) << why;
  EXPECT_EQ(p->generatedMesh->assetPath, "meshes/paths/Fence.glb");

  const std::string text = SceneToText(engine.scene());
  SceneLoadResult r = LoadSceneText(text, "saved.json");
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  Engine other;
  other.ReplaceSceneNow(std::move(r.scene));
  GameObject* o = other.scene().FindByName("Fence");
  ASSERT_TRUE(o);
  auto* q = o->GetComponent<PathObject>();
  ASSERT_TRUE(q);
  EXPECT_TRUE(SameBits(q->bezier.points, p->bezier.points));
  EXPECT_EQ(q->bezier.NumMeshes, p->bezier.NumMeshes);
  EXPECT_EQ(q->bezier.NumMeshesPerSegment, p->bezier.NumMeshesPerSegment);
  EXPECT_EQ(q->editorData.foldOutSegmentDataInInspector, p->editorData.foldOutSegmentDataInInspector);
  EXPECT_TRUE(q->editorData.drawNormals);
  EXPECT_EQ(q->RotationAngle, 30);
  EXPECT_EQ(q->CustomHeightOfCollider, 2.5f);
  EXPECT_EQ(q->VertCount, p->VertCount);
  EXPECT_TRUE(SameBits(q->distinctVertexPositions, p->distinctVertexPositions));
  EXPECT_TRUE(SameBits(q->verticesOffset, p->verticesOffset));
  EXPECT_TRUE(SameBits(q->points, p->points));
  EXPECT_TRUE(SameBits(q->tangents, p->tangents));
  EXPECT_EQ(q->mesh ? q->mesh->assetPath : "", "meshes/bar.glb");

  // Taken from the filter before any edit on q, so this is the mesh that came with the load and
  // not a rebuilt one.
  const MeshPtr shown = o->GetComponent<MeshFilter>()->sharedMesh;
  ASSERT_TRUE(shown);
  EXPECT_TRUE(SameBits(shown->vertices, p->generatedMesh->vertices));
  EXPECT_TRUE(SameBits(shown->normals, p->generatedMesh->normals));
  EXPECT_TRUE(SameBits(shown->uv, p->generatedMesh->uv));
  EXPECT_EQ(shown->triangles, p->generatedMesh->triangles);
  const MeshPtr collision = o->GetComponent<MeshCollider>()->sharedMesh;
  ASSERT_TRUE(collision);
  EXPECT_TRUE(SameBits(collision->vertices, p->collisionMesh->vertices));
  EXPECT_EQ(collision->triangles, p->collisionMesh->triangles);

  // The loaded path is connected again: an edit that raises the event rebuilds.
  q->bezier.StraightenSegment(0, "none");
  ASSERT_TRUE(q->generatedMesh);
  EXPECT_TRUE(SameBits(q->generatedMesh->vertices, p->generatedMesh->vertices));
}

TEST_F(PathSceneTest, SavingTheSceneWritesPathMeshesThatHaveNoFileYet) {
  PathObject* p = Make(V(2, 0, 1), 4.0f);
  p->material = nullptr;
  p->UseMeshCollider = true;
  p->UpdateNewMesh();
  ASSERT_TRUE(p->generatedMesh && p->collisionMesh);
  // The case needs meshes without a file; with a path already set, the save would have nothing to
  // add.
  ASSERT_TRUE(p->generatedMesh->assetPath.empty());
  const std::filesystem::path file = dir / "level.json";
  std::string why;
  ASSERT_TRUE(SaveSceneFile(engine.scene(), file, &why)) << why;
  // rfind with position 0 can match only at the start, so a result of 0 means that the path begins
  // with this prefix.
  EXPECT_EQ(p->generatedMesh->assetPath.rfind("meshes/generated/PathMesh-", 0), 0u) << p->generatedMesh->assetPath;
  EXPECT_EQ(p->collisionMesh->assetPath.rfind("meshes/generated/PathCollider-", 0), 0u);

  // Without this, the load could be handed the meshes still in memory, and the files would go
  // untested.
  AssetRegistry::Get().ClearCache();
  SceneLoadResult r = LoadSceneFile(file);
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  Engine other;
  other.ReplaceSceneNow(std::move(r.scene));
  GameObject* o = other.scene().FindByName("Fence");
  ASSERT_TRUE(o);
  const MeshPtr shown = o->GetComponent<MeshFilter>()->sharedMesh;
  const MeshPtr collision = o->GetComponent<MeshCollider>()->sharedMesh;
  ASSERT_TRUE(shown && collision);
  EXPECT_TRUE(SameBits(shown->vertices, p->generatedMesh->vertices));
  EXPECT_TRUE(SameBits(shown->normals, p->generatedMesh->normals));
  EXPECT_TRUE(SameBits(shown->uv, p->generatedMesh->uv));
  EXPECT_EQ(shown->triangles, p->generatedMesh->triangles);
  EXPECT_TRUE(SameBits(collision->vertices, p->collisionMesh->vertices));
  EXPECT_EQ(collision->triangles, p->collisionMesh->triangles);
  // The source mesh had no file either; the loaded path can rebuild from it.
  auto* q = o->GetComponent<PathObject>();
  ASSERT_TRUE(q && q->mesh);
  EXPECT_TRUE(SameBits(q->mesh->vertices, p->mesh->vertices));
}

TEST_F(PathSceneTest, MeshNamesThatLeaveTheAssetsFolderAreRefused) {
  PathObject* p = Make(V(0, 0, 0));
  p->UpdateNewMesh();
  std::string why;
  // The first three folders lead outside: by a parent step, by an absolute path, and by climbing
  // further than they descend, as meshes/../../x comes down to ../x. Empty folders are refused as
  // well. Names may not contain a separator, start with a dot or be empty.
  for (const char* folder : {"../out", "/tmp", "meshes/../../x", ""})
    EXPECT_FALSE(SavePathMeshes(*p, dir, folder, "Fence", &why)) << folder;
  for (const char* name : {"../Fence", "a/b", ".hidden", ""})
    EXPECT_FALSE(SavePathMeshes(*p, dir, "meshes", name, &why)) << name;
  // A refusal must not leave an asset path behind, or the mesh would count as saved without having
  // a file.
  EXPECT_TRUE(p->generatedMesh->assetPath.empty());
}

TEST(PathMeshFiles, GlbRoundTripKeepsEveryBit) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(5);
  Mesh m = pathtest::RandomMesh(rng, ExtrusionAxis::Z, 50, 6);
  m.name = "Random";
  const test::TempDir tmp("sb-path");
  const auto file = tmp / "random.glb";
  std::string why;
  ASSERT_TRUE(WriteMeshGlb(m, file, &why)) << why;
  MeshPtr back = LoadGltf(file.string(), &why);
  ASSERT_TRUE(back);
  // A non-null result is not enough, since a placeholder is a mesh too. The reason text is printed
  // with this check.
  ASSERT_FALSE(IsPlaceholder(*back)) << why;
  EXPECT_TRUE(SameBits(back->vertices, m.vertices));
  EXPECT_TRUE(SameBits(back->normals, m.normals));
  EXPECT_TRUE(SameBits(back->uv, m.uv));
  EXPECT_EQ(back->triangles, m.triangles);
}

TEST(PathMeshFiles, ObjRoundTripKeepsGeometry) {
  Mesh m = MakeBar(ExtrusionAxis::Z, 1.3f, 3, -0.25f, 0.75f, 0.1f, 0.9f);
  const test::TempDir tmp("sb-path");
  const auto file = tmp / "bar.obj";
  std::string why;
  ASSERT_TRUE(WriteMeshObj(m, file, &why)) << why;
  MeshPtr back = LoadObj(file.string(), &why);
  ASSERT_TRUE(back && !IsPlaceholder(*back)) << why;
  ASSERT_EQ(back->triangles.size(), m.triangles.size());
  // The reader numbers vertices by first use; compare triangle corners.
  for (size_t t = 0; t < m.triangles.size(); ++t) {
    EXPECT_EQ(back->vertices[static_cast<size_t>(back->triangles[t])], m.vertices[static_cast<size_t>(m.triangles[t])]);
    EXPECT_EQ(back->normals[static_cast<size_t>(back->triangles[t])], m.normals[static_cast<size_t>(m.triangles[t])]);
  }
  // A mesh with no geometry is refused, even though the target path was writable a moment ago.
  Mesh empty;
  EXPECT_FALSE(WriteMeshObj(empty, file, &why));
}

}  // namespace
}  // namespace sb
