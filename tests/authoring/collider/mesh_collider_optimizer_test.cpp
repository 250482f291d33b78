/*
 * Checks how MeshColliderOptimizer derives a collision mesh from a visible one and how that mesh
 * is stored and read back. The fixture builds an object whose filter mesh becomes the optimizer's
 * initMesh; each simplification starts from initMesh and puts its result on the MeshCollider,
 * while a refused one puts initMesh itself there. Settings are given as pairing, factor and style,
 * in that order. Saving gives the collider's mesh an asset path, which a saved level then refers
 * to, so the tests that save a level store the collider first. Meshes are shared pointers, so
 * comparing two of them asks whether they are the same object, not whether they look alike.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "authoring/collider/mesh_collider_optimizer.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scene.h"
#include "platform/geometry/obj_io.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/core/engine.h"
#include "platform/render/mesh_io.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_file.h"
#include "tests/fixtures/mesh_fixtures.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb {
namespace {

// An object with a filter holding a closed mesh, and the optimizer added (which adds the collider).
struct MeshColliderOptimizerTest : testing::Test {
  MeshColliderOptimizerTest() {
    Log::SetEchoToStderr(false);
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterColliderComponents();
    visible = fixtures::BumpyTorus(30, 16);
    // A copy by value, because a second pointer would show the same in-place changes and the
    // comparison could never fail.
    visibleCopy = *visible;
    GameObject* o = scene.CreateObject("Rock");
    filter = o->AddComponent<MeshFilter>();
    filter->sharedMesh = visible;
    // Added after the filter has its mesh: adding the optimizer runs a reset, which takes that
    // mesh for initMesh and for the collider.
    optimizer = o->AddComponent<MeshColliderOptimizer>();
    collider = o->GetComponent<MeshCollider>();
  }
  test::TempAssets assets;  // what saving writes stays out of the real assets folder
  Scene scene;
  MeshPtr visible;
  Mesh visibleCopy;
  MeshFilter* filter = nullptr;
  MeshColliderOptimizer* optimizer = nullptr;
  MeshCollider* collider = nullptr;

  // Checks both ways the visible mesh could be disturbed: the filter being given another mesh, and
  // the shared mesh being edited in place. The ASSERT leaves only this helper, not the calling
  // test.
  void ExpectVisibleUnchanged() {
    ASSERT_EQ(filter->sharedMesh, visible);
    EXPECT_EQ(visible->vertices, visibleCopy.vertices);
    EXPECT_EQ(visible->triangles, visibleCopy.triangles);
  }
};

TEST_F(MeshColliderOptimizerTest, AddingTheOptimizerAddsTheColliderAndEnablingTakesTheFilterMesh) {
  ASSERT_NE(collider, nullptr);
  EXPECT_EQ(optimizer->initMesh, visible);
  EXPECT_EQ(optimizer->mCollider.Get(), collider);
  EXPECT_EQ(collider->sharedMesh, visible);  // the reset that follows adding it
}

// Adding is not the same as reading a saved level: an optimizer in a level file keeps the
// collision mesh the file gives it.
TEST_F(MeshColliderOptimizerTest, AnOptimizerReadFromALevelKeepsItsCollisionMesh) {
  RegisterRenderAssetKinds();
  Engine engine;
  GameObject* o = engine.scene().CreateObject("Rock");
  o->AddComponent<MeshFilter>()->sharedMesh = visible;
  auto* opt = o->AddComponent<MeshColliderOptimizer>();
  opt->SimplifyMeshCollider({0, 2, 2});
  // Stored before the level is written, so that the collision mesh has an asset path by which the
  // level file can name it.
  opt->SaveOptimizedCollider();
  const std::filesystem::path file = assets.dir() / "level.json";
  std::string why;
  ASSERT_TRUE(SaveSceneFile(engine.scene(), file, &why)) << why;
  AssetRegistry::Get().ClearCache();
  SceneLoadResult r = LoadSceneFile(file);
  ASSERT_TRUE(r.ok());
  engine.ReplaceSceneNow(std::move(r.scene));
  // Running a frame takes the loaded objects through their start-up, so a reset happening there
  // would show as a changed collision mesh below.
  engine.RunFrames(1);
  GameObject* back = engine.scene().roots().at(0)->gameObject();
  auto* loaded = back->GetComponent<MeshColliderOptimizer>();
  ASSERT_TRUE(loaded && loaded->initMesh);
  EXPECT_EQ(back->GetComponent<MeshCollider>()->sharedMesh->name, "Simplified Collider");
}

// However strong the factor, the collider keeps a shape: a closed part at least a tetrahedron,
// an open part at least one triangle.
TEST_F(MeshColliderOptimizerTest, NoFactorEmptiesTheCollider) {
  auto triangle = [] {
    auto m = std::make_shared<Mesh>();
    m->name = "Triangle";
    m->vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    m->triangles = {0, 1, 2};
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
  };
  std::string error;
  MeshPtr boulder = geometry::ReadObj((std::filesystem::path(SB_SOURCE_ASSETS_DIR) / "meshes/level_boulder.obj").string(), &error);
  ASSERT_TRUE(boulder) << error;
  struct Case {
    const char* what;
    MeshPtr mesh;
    float factor;
    int32_t pairing;
    // Least number of triangles that has to remain. Four, a tetrahedron, is asked only of closed
    // meshes with pairing 0; with pairing 1 or 2 even the cube may shrink to one triangle.
    int atLeast;
  };
  // The small factors sit where the mesh would just vanish. At 0.24 six contractions of two
  // triangles each would use up a cube's twelve, and at 0.04 a single contraction would remove the
  // lone triangle. The large factors ask for far more than the mesh can give.
  const Case cases[] = {
      {"cube", Mesh::Cube(), 0.24f, 0, 4},        {"cube", Mesh::Cube(), 100, 0, 4},
      {"cube, fast pairing", Mesh::Cube(), 100, 1, 1}, {"cube, no pairing", Mesh::Cube(), 100, 2, 1},
      {"boulder", boulder, 6.4f, 0, 4},           {"boulder", boulder, 1000, 0, 4},
      {"flat grid", fixtures::FlatGrid(5), 1, 0, 1}, {"flat grid, no pairing", fixtures::FlatGrid(5), 40, 2, 1},
      {"triangle", triangle(), 0.04f, 0, 1},      {"triangle, no pairing", triangle(), 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.factor));
    filter->sharedMesh = c.mesh;
    // Run after the filter changes so that the optimizer takes up this case's mesh; simplification
    // reads initMesh, not the filter.
    optimizer->GetInit();
    // Each style starts again from initMesh, so the three results do not build on each other.
    for (int32_t style : {0, 1, 2}) {
      optimizer->SimplifyMeshCollider({c.pairing, c.factor, style});
      ASSERT_TRUE(collider->sharedMesh);
      EXPECT_GE(collider->sharedMesh->TriangleCount(), c.atLeast) << "style " << style;
    }
  }
}

TEST_F(MeshColliderOptimizerTest, FactorGivesAtMostFactorTimesTwentyFiveContractions) {
  struct Case { float factor; int removed; };  // closed surface: two triangles per contraction
  // The factor times 25 is cut to a whole number: 4 gives 100 contractions and 200 triangles, 0.5
  // gives 12.5, so 12 and 24, and 1.99 gives 49.75, so 49 and 98.
  for (Case c : {Case{4, 200}, Case{0.5f, 24}, Case{1.99f, 98}}) {
    optimizer->SimplifyMeshCollider({0, c.factor, 1});
    ASSERT_TRUE(collider->sharedMesh);
    EXPECT_EQ(collider->sharedMesh->name, "Simplified Collider");
    EXPECT_EQ(collider->sharedMesh->TriangleCount(), visible->TriangleCount() - c.removed) << c.factor;
    ExpectVisibleUnchanged();
  }
}

TEST_F(MeshColliderOptimizerTest, FactorsBelowOneTwentyFifthGiveTheInitialMeshBack) {
  for (float f : {0.0f, 0.01f, 0.039f}) {
    // Moves the collider off the initial mesh first; without this the check after the small factor
    // would pass even if that call did nothing. The largest factor here, 0.039, gives 0.975, which
    // is cut to 0 contractions.
    optimizer->SimplifyMeshCollider({0, 4, 0});
    ASSERT_NE(collider->sharedMesh, visible);
    optimizer->SimplifyMeshCollider({0, f, 0});
    EXPECT_EQ(collider->sharedMesh, visible) << f;
  }
}

TEST_F(MeshColliderOptimizerTest, SimplificationAlwaysStartsFromTheInitialMesh) {
  optimizer->SimplifyMeshCollider({0, 8, 1});
  optimizer->SimplifyMeshCollider({0, 2, 1});
  MeshPtr twice = collider->sharedMesh;
  optimizer->SimplifyMeshCollider({0, 2, 1});
  // Factor 2 means 50 contractions, 100 triangles fewer. Had the second call worked on the result
  // of the first, the 400 triangles that factor 8 removes would be missing as well.
  EXPECT_EQ(twice->TriangleCount(), visible->TriangleCount() - 100);
  EXPECT_EQ(twice->vertices, collider->sharedMesh->vertices);
  EXPECT_EQ(twice->triangles, collider->sharedMesh->triangles);
  EXPECT_EQ(optimizer->initMesh, visible);
}

TEST_F(MeshColliderOptimizerTest, HardEdgesGiveThreeVerticesPerTriangle) {
  optimizer->SimplifyMeshCollider({1, 1, 0});
  // Style 0 shares no vertex between triangles, so each triangle can carry its own normals at its
  // corners.
  EXPECT_EQ(collider->sharedMesh->VertexCount(), 3 * collider->sharedMesh->TriangleCount());
}

TEST_F(MeshColliderOptimizerTest, ResetPutsTheInitialMeshBack) {
  optimizer->SimplifyMeshCollider({0, 4, 2});
  optimizer->Reset();
  EXPECT_EQ(collider->sharedMesh, visible);
}

TEST_F(MeshColliderOptimizerTest, ResetWithoutAnInitialMeshAdoptsTheCollidersMesh) {
  GameObject* o = scene.CreateObject("Bare");
  MeshPtr own = Mesh::Cube();
  // The collider gets its mesh before the optimizer is added; as the filter is empty, this is the
  // only mesh the reset can adopt.
  o->AddComponent<MeshCollider>()->SetSharedMesh(own);
  auto* opt = o->AddComponent<MeshColliderOptimizer>();  // its filter is added empty
  ASSERT_NE(o->GetComponent<MeshFilter>(), nullptr);
  EXPECT_EQ(opt->initMesh, own);  // the reset that follows adding it adopted the collider's mesh
  // Cleared so that the explicit Reset has to adopt the mesh again instead of finding it already
  // there.
  opt->initMesh = nullptr;
  opt->Reset();
  EXPECT_EQ(opt->initMesh, own);
  opt->SimplifyMeshCollider({0, 1, 0});
  EXPECT_EQ(o->GetComponent<MeshCollider>()->sharedMesh->name, "Simplified Collider");
  opt->Reset();
  EXPECT_EQ(o->GetComponent<MeshCollider>()->sharedMesh, own);
}

TEST_F(MeshColliderOptimizerTest, BadSettingsOrMeshWarnAndKeepTheInitialMesh) {
  LogCapture log;
  // Each entry spoils one setting: a negative, NaN or infinite factor, then a pairing and a style
  // out of range.
  for (MeshProperties mp : {MeshProperties{0, -1, 0}, MeshProperties{0, NAN, 0}, MeshProperties{0, INFINITY, 0},
                            MeshProperties{5, 1, 0}, MeshProperties{0, 1, -2}}) {
    // A good simplification first, so that the bad call has to put the initial mesh back. The log
    // is cleared after it, so the one warning counted belongs to the bad call.
    optimizer->SimplifyMeshCollider({0, 4, 0});
    log.Clear();
    optimizer->SimplifyMeshCollider(mp);
    EXPECT_EQ(collider->sharedMesh, visible);
    EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
  }
  // A separate copy, so the NaN does not reach the mesh that the filter shares.
  auto broken = std::make_shared<Mesh>(*visible);
  broken->vertices[3].x = NAN;
  optimizer->initMesh = broken;
  log.Clear();
  optimizer->SimplifyMeshCollider({0, 4, 0});
  EXPECT_EQ(collider->sharedMesh, broken);
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
}

TEST_F(MeshColliderOptimizerTest, SaveAndLoadWarnings) {
  LogCapture log;
  collider->SetSharedMesh(nullptr);
  optimizer->SaveOptimizedCollider();
  // The message texts are matched as they stand, so rewording them in the optimizer breaks this
  // test.
  EXPECT_TRUE(log.Contains("Need an Optimized Collider zudar :3"));
  log.Clear();
  optimizer->LoadSavedMesh(nullptr);
  EXPECT_TRUE(log.Contains("Add a path first zudar :3"));
  EXPECT_FALSE(collider->sharedMesh);
  MeshPtr other = Mesh::Cube();
  optimizer->LoadSavedMesh(other);
  EXPECT_EQ(collider->sharedMesh, other);
  log.Clear();
  optimizer->SaveOptimizedCollider();
  EXPECT_EQ(log.Lines().size(), 0u);
}

// Compares the raw bytes, which is stricter than ==: 0.0 and -0.0 differ here, and a NaN equals
// itself if its bits match. Empty vectors are settled first because their data() may be null,
// which memcmp does not allow. T must have no padding bytes.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

TEST_F(MeshColliderOptimizerTest, SavingStoresTheSimplifiedMeshAsAMeshAsset) {
  optimizer->SimplifyMeshCollider({0, 4, 1});
  MeshPtr simplified = collider->sharedMesh;
  ASSERT_TRUE(simplified->assetPath.empty());
  LogCapture log;
  optimizer->SaveOptimizedCollider();
  EXPECT_EQ(log.Lines().size(), 0u);
  // rfind with position 0 can match only at the very start, so this is a prefix test; the rest of
  // the name is left open.
  ASSERT_EQ(simplified->assetPath.rfind(std::string(kGeneratedMeshFolder) + "Simplified_Collider-", 0), 0u)
      << simplified->assetPath;
  MeshPtr back = LoadMeshFile((assets.dir() / simplified->assetPath).string());
  EXPECT_TRUE(SameBits(back->vertices, simplified->vertices));
  EXPECT_TRUE(SameBits(back->normals, simplified->normals));
  EXPECT_EQ(back->triangles, simplified->triangles);

  // Storing again, or storing a mesh that has a file, writes nothing.
  const std::string path = simplified->assetPath;
  optimizer->SaveOptimizedCollider();
  EXPECT_EQ(simplified->assetPath, path);
  size_t files = 0;
  // Each regular file adds 1, and the walk covers all subfolders, so a second copy stored anywhere
  // under the assets would be counted.
  for (auto& e : std::filesystem::recursive_directory_iterator(assets.dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(MeshColliderOptimizerTest, AMeshThatCannotBeStoredIsAnErrorAndKeepsNoPath) {
  auto broken = std::make_shared<Mesh>(*visible);
  broken->vertices[3].x = NAN;
  // Loading accepts the mesh with the NaN; the error is expected only when it is saved.
  optimizer->LoadSavedMesh(broken);
  LogCapture log;
  optimizer->SaveOptimizedCollider();
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
  // A path left behind would make the mesh pass for one that already has a file, and later saves
  // would skip it.
  EXPECT_TRUE(broken->assetPath.empty());
}

TEST_F(MeshColliderOptimizerTest, TheSimplifiedColliderStaysOnTheObjectInTheSavedLevel) {
  RegisterRenderAssetKinds();
  Engine engine;
  GameObject* o = engine.scene().CreateObject("Rock");
  o->AddComponent<MeshFilter>()->sharedMesh = visible;
  auto* opt = o->AddComponent<MeshColliderOptimizer>();
  opt->SimplifyMeshCollider({0, 2, 2});
  MeshPtr simplified = o->GetComponent<MeshCollider>()->sharedMesh;
  ASSERT_EQ(simplified->name, "Simplified Collider");
  opt->SaveOptimizedCollider();
  const std::filesystem::path file = assets.dir() / "level.json";
  std::string why;
  ASSERT_TRUE(SaveSceneFile(engine.scene(), file, &why)) << why;

  // Empties the cache so that the meshes have to come from the files and not from the objects
  // still held in memory.
  AssetRegistry::Get().ClearCache();
  SceneLoadResult r = LoadSceneFile(file);
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  GameObject* back = r.scene->roots().at(0)->gameObject();
  MeshPtr collision = back->GetComponent<MeshCollider>()->sharedMesh;
  MeshPtr shown = back->GetComponent<MeshFilter>()->sharedMesh;
  ASSERT_TRUE(collision && shown);
  // The collider has to point at the very asset that was stored, not at a second copy made while
  // saving the level.
  EXPECT_EQ(collision->assetPath, simplified->assetPath);
  EXPECT_TRUE(SameBits(collision->vertices, simplified->vertices));
  EXPECT_EQ(collision->triangles, simplified->triangles);
  EXPECT_TRUE(SameBits(shown->vertices, visible->vertices));  // the visible mesh went with the scene too
  EXPECT_EQ(shown->triangles, visible->triangles);
}

}  // namespace
}  // namespace sb
