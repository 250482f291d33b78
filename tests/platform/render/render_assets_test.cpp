// The render asset kinds in scene files: mesh assets written from memory and read back bit for
// bit, built-in meshes, materials and textures, and the assets folder's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/material.h"
#include "platform/render/mesh_io.h"
#include "platform/render/render_assets.h"
#include "platform/render/render_components.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_file.h"
#include "tests/platform/scene/scene_test_util.h"
#include "tests/fixtures/text_file.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using test::TempAssets;

// Compares the raw bytes, because == would accept -0.0 for 0.0 and so miss a lost sign. Sizes are
// compared first, which keeps memcmp within both lists, and empty lists skip memcmp since their
// data pointer may be null. The element type must have no padding bytes, whose content is not
// defined.
template <class T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// A mesh with the floats that a short decimal form gets wrong: thirds, negative zero, a
// subnormal, the largest float, values next to each other.
MeshPtr AwkwardMesh(const std::string& name) {
  auto m = std::make_shared<Mesh>();
  m->name = name;
  const float third = 1.0f / 3.0f;
  // 1e-40 lies below the smallest normal float, about 1.18e-38, and is lost if subnormals are
  // flushed to zero. The two nextafter values are the direct neighbours of 1 and would collapse
  // into it if too few digits were written.
  m->vertices = {{third, -0.0f, 1e-40f},
                 {3.40282347e38f, 0.1f, -2.0f / 7.0f},
                 {std::nextafter(1.0f, 2.0f), 1.0f, std::nextafter(1.0f, 0.0f)},
                 {-123456.789f, 1e-7f, 42.0f},
                 {0.0f, 0.0f, 0.0f}};
  m->normals = {{0, 1, 0}, {-0.0f, third, 0.942809f}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}};
  // Some coordinates lie outside 0..1 on purpose: they must come back as they are, neither clamped
  // nor wrapped.
  m->uv = {{0, 0}, {1.0f / 3.0f, 2.5f}, {-0.25f, 1e-30f}, {1, 1}, {0.7f, 0.3f}};
  // Vertex 4 comes first in the triangle list and vertex 0 last: a reader that numbers vertices
  // as faces meet them would reorder them.
  m->triangles = {4, 2, 1, 1, 3, 0, 0, 2, 3};
  // The vertices were assigned directly, so the bounds have to be brought up to date by hand.
  m->RecalculateBounds();
  return m;
}

// Floats are compared by their bits and indices by value. Equal indices also show that the
// vertices kept their numbering and the triangles their winding. The name is not compared, so
// callers that care check it themselves.
void ExpectSameMesh(const Mesh& got, const Mesh& want) {
  EXPECT_TRUE(SameBits(got.vertices, want.vertices));
  EXPECT_TRUE(SameBits(got.normals, want.normals));
  EXPECT_TRUE(SameBits(got.uv, want.uv));
  EXPECT_TRUE(SameBits(got.colors, want.colors));
  EXPECT_EQ(got.triangles, want.triangles);
}

using test::ReadText;

std::vector<fs::path> FilesUnder(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  // A missing folder counts as empty; the directory iterator would throw on it. Callers use this
  // to show that nothing was written.
  if (!fs::exists(dir, ec)) return out;
  // The order of directory entries is unspecified, so callers should rely on the number of files
  // and not on their positions.
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

class RenderAssets : public ::testing::Test {
 protected:
  // Scene files name components and asset kinds as text, so these have to be registered before a
  // test loads or saves one. The fixture is built anew for each test, with its own assets folder
  // and engine.
  void SetUp() override {
    ComponentRegistry::Get().Register<Transform>();
    RegisterRenderComponents();
    RegisterRenderAssetKinds();
  }
  // Declared before the engine, so it is destroyed after it and the folder outlives the scene that
  // uses it.
  TempAssets assets;
  Engine engine;
};

TEST_F(RenderAssets, MeshAssetFileReadsBackBitForBit) {
  // Runs without and with vertex colours, since a mesh that had none must come back with an empty
  // list and not with a default colour.
  for (bool colours : {false, true}) {
    MeshPtr m = AwkwardMesh("Path Mesh");
    if (colours) m->colors = {{1, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}};
    const fs::path file = assets.dir() / "m.obj";
    std::string why;
    ASSERT_TRUE(WriteMeshAsset(*m, file.string(), &why)) << why;
    LogCapture log;
    // Uses the general entry point, so the reader for this format has to be chosen without the
    // caller's help.
    MeshPtr back = LoadMeshFile(file.string(), &why);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
    ASSERT_FALSE(IsPlaceholder(*back)) << why;
    ExpectSameMesh(*back, *m);
    // The name contains a space, so a reader that stopped at the first word would return "Path".
    EXPECT_EQ(back->name, "Path Mesh");
  }
}

TEST_F(RenderAssets, MeshAssetFileIsAnOrdinaryRightHandedObj) {
  // Without its first line the file is read by the general OBJ reader, which re-indexes corners
  // but mirrors the same way: every triangle corner lands on the same point.
  MeshPtr m = AwkwardMesh("m");
  std::string text = FormatMeshAsset(*m);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  ASSERT_EQ(text.rfind(std::string(kMeshAssetHeader) + "\n", 0), 0u);
  // Drops the header line with its newline, leaving the part that the general reader understands.
  text = text.substr(text.find('\n') + 1);
  const fs::path file = assets.Write("plain.obj", text);
  MeshPtr plain = LoadObj(file.string());
  ASSERT_FALSE(IsPlaceholder(*plain));
  ASSERT_EQ(plain->triangles.size(), m->triangles.size());
  // The two vertex lists may be numbered differently, so each is read through its own triangle
  // list. Comparing corner i with corner i also shows that the winding is the same, not just the
  // set of points.
  for (size_t i = 0; i < m->triangles.size(); ++i) {
    EXPECT_EQ(std::memcmp(&plain->vertices[plain->triangles[i]], &m->vertices[m->triangles[i]], sizeof(Vector3)), 0)
        << "corner " << i;
    EXPECT_EQ(std::memcmp(&plain->uv[plain->triangles[i]], &m->uv[m->triangles[i]], sizeof(Vector2)), 0);
  }
}

TEST_F(RenderAssets, BadMeshAssetFilesGiveThePlaceholderAndOneError) {
  const std::string h = std::string(kMeshAssetHeader) + "\n";
  // Several rows would be fine in a general OBJ. Here a face must be a triangle, and a corner must
  // use one index for all its attributes: 1/2 pairs vertex 1 with texture coordinate 2 and is
  // refused. A list of texture coordinates must also be as long as the vertex list, so 1 for 3
  // vertices fails.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"bad number", h + "v 0 0 zero\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "line 2: bad number"},
      {"index out of range", h + "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "vertex index 4 out of range"},
      {"quad", h + "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3 4\n", "a triangle"},
      {"mixed corner", h + "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 0 0\nvt 0 0\nf 1/2 2/2 3/3\n", "different vertices"},
      {"short uv list", h + "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2 3\n", "1 texture coordinates for 3 vertices"},
      {"no faces", h + "v 0 0 0\n", "no faces"},
      {"infinite", h + "v inf 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "bad number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = assets.Write("bad.obj", c.text);
    // One capture covers both loads of this row: the count is 0 after the load that hands back the
    // reason and 1 after the load that cannot.
    LogCapture log;
    std::string why;
    MeshPtr m = LoadMeshFile(file.string(), &why);
    ASSERT_TRUE(m);
    EXPECT_TRUE(IsPlaceholder(*m));
    EXPECT_EQ(m->colors.size(), m->vertices.size());  // magenta
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);  // the caller asked for the reason: it reports it
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
    EXPECT_NE(why.find("bad.obj"), std::string::npos) << why;
    EXPECT_TRUE(IsPlaceholder(*LoadMeshFile(file.string())));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);  // no one to report it: logged once
  }
}

// An object holding a generated mesh in its filter and another in its collider slot's stand-in
// (a second filter), the shapes a path object leaves behind.
Scene& BuildGeneratedScene(Engine& engine, MeshPtr shown, MeshPtr collision) {
  // Fills the engine's own scene, so a test should call it once for each engine. Either mesh may
  // be null, which leaves that filter empty.
  Scene& s = engine.scene();
  s.name = "Generated";
  GameObject* o = s.CreateObject("Road");
  o->AddComponent<MeshFilter>()->sharedMesh = shown;
  // Passing the parent's transform makes this a child of Road, so error messages name it as
  // "Road/Collision".
  GameObject* c = s.CreateObject("Collision", o->transform());
  c->AddComponent<MeshFilter>()->sharedMesh = collision;
  return s;
}

TEST_F(RenderAssets, GeneratedMeshesAreSavedWithTheSceneAndLoadBackIdentical) {
  MeshPtr shown = AwkwardMesh("PathMesh");
  MeshPtr collision = Mesh::Cube(Vector3(2, 1, 7));
  collision->name = "PathCollider";
  Scene& s = BuildGeneratedScene(engine, shown, collision);
  const fs::path sceneFile = assets.dir() / "scenes" / "Generated.json";
  fs::create_directories(sceneFile.parent_path());
  std::string why;
  ASSERT_TRUE(SaveSceneFile(s, sceneFile, &why)) << why;

  const std::vector<fs::path> written = FilesUnder(assets.dir() / "meshes" / "generated");
  ASSERT_EQ(written.size(), 2u);
  // Saving also changes the mesh in memory: it now holds the path of the file it was written to,
  // relative to the assets folder and starting with its name.
  EXPECT_EQ(shown->assetPath.rfind(std::string(kGeneratedMeshFolder) + "PathMesh-", 0), 0u) << shown->assetPath;
  // The quotes are part of the search, so the path has to be a complete JSON string and not the
  // start of a longer one.
  EXPECT_NE(ReadText(sceneFile).find("\"" + shown->assetPath + "\""), std::string::npos);

  // Without this the registry could answer with meshes it still holds, and the files would not be
  // tested.
  AssetRegistry::Get().ClearCache();
  SceneLoadResult r = LoadSceneFile(sceneFile);
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  // The loaded scene belongs to the result, so r has to outlive the objects and transforms taken
  // from it.
  GameObject* road = r.scene->roots().at(0)->gameObject();
  MeshPtr shownBack = road->GetComponent<MeshFilter>()->sharedMesh;
  MeshPtr collisionBack = road->transform()->GetChild(0)->gameObject()->GetComponent<MeshFilter>()->sharedMesh;
  ASSERT_TRUE(shownBack && collisionBack);
  ExpectSameMesh(*shownBack, *shown);
  ExpectSameMesh(*collisionBack, *collision);
  EXPECT_EQ(shownBack->name, "PathMesh");
}

TEST_F(RenderAssets, SavingAgainWritesNothingNewUntilAMeshChanges) {
  MeshPtr shown = AwkwardMesh("PathMesh");
  Scene& s = BuildGeneratedScene(engine, shown, shown);  // one mesh in two fields: one file
  const fs::path sceneFile = assets.dir() / "Generated.json";
  std::string why;
  ASSERT_TRUE(SaveSceneFile(s, sceneFile, &why)) << why;
  const std::string first = ReadText(sceneFile);
  // The asset path is relative, so it has to be joined to the assets folder to reach the file.
  const fs::path meshFile = assets.dir() / shown->assetPath;
  ASSERT_EQ(FilesUnder(assets.dir() / "meshes").size(), 1u);
  // The time of the first write. If it is unchanged after the second save, the file was not
  // written again, which equal contents alone would not show.
  const auto stamp = fs::last_write_time(meshFile);

  ASSERT_TRUE(SaveSceneFile(s, sceneFile, &why)) << why;
  EXPECT_EQ(ReadText(sceneFile), first);
  EXPECT_EQ(FilesUnder(assets.dir() / "meshes").size(), 1u);
  EXPECT_EQ(fs::last_write_time(meshFile), stamp);

  // Edited in place after the save: the scene must not keep pointing at the old content.
  const std::string oldPath = shown->assetPath;
  shown->vertices[0].y = 5;
  // The line above writes straight into the vertex list, so the mesh has to be told that its
  // content changed.
  shown->MarkChanged();
  ASSERT_TRUE(SaveSceneFile(s, sceneFile, &why)) << why;
  EXPECT_NE(shown->assetPath, oldPath);
  // The changed mesh gets a new file and the earlier one stays, so a scene saved before can still
  // find its mesh.
  EXPECT_EQ(FilesUnder(assets.dir() / "meshes").size(), 2u);
  AssetRegistry::Get().ClearCache();
  SceneLoadResult r = LoadSceneFile(sceneFile);
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  ExpectSameMesh(*r.scene->roots().at(0)->gameObject()->GetComponent<MeshFilter>()->sharedMesh, *shown);
}

TEST_F(RenderAssets, MeshesWithFilesAndBuiltinsKeepTheirPaths) {
  MeshPtr fromFile = AwkwardMesh("Crate");
  std::string why;
  fs::create_directories(assets.dir() / "meshes");
  ASSERT_TRUE(WriteMeshAsset(*fromFile, (assets.dir() / "meshes/crate.obj").string(), &why)) << why;
  // Loading through the registry is what ties the mesh to the asset path "meshes/crate.obj", so
  // that the scene can refer to it without a copy.
  auto crate = std::static_pointer_cast<Mesh>(AssetRegistry::Get().Load("mesh", "meshes/crate.obj", &why));
  ASSERT_TRUE(crate) << why;
  auto cube = std::static_pointer_cast<Mesh>(AssetRegistry::Get().Load("mesh", "builtin:Cube", &why));
  ASSERT_TRUE(cube) << why;
  // Loaded outside the registry: its path is a file system path, not an asset path, so the
  // scene gets a copy it can refer to.
  MeshPtr direct = LoadMeshFile((assets.dir() / "meshes/crate.obj").string());
  // A non-empty path is therefore not enough to decide that a mesh already has an asset file: this
  // one is a path in the file system.
  ASSERT_FALSE(direct->assetPath.empty());

  Scene& s = engine.scene();
  s.CreateObject("A")->AddComponent<MeshFilter>()->sharedMesh = crate;
  s.CreateObject("B")->AddComponent<MeshFilter>()->sharedMesh = cube;
  s.CreateObject("C")->AddComponent<MeshFilter>()->sharedMesh = direct;
  const fs::path sceneFile = assets.dir() / "s.json";
  ASSERT_TRUE(SaveSceneFile(s, sceneFile, &why)) << why;
  const std::string text = ReadText(sceneFile);
  EXPECT_NE(text.find("\"meshes/crate.obj\""), std::string::npos);
  EXPECT_NE(text.find("\"builtin:Cube\""), std::string::npos);
  // Of the three meshes only the third needs a copy. The crate and the cube are written as the
  // paths they were loaded by.
  EXPECT_EQ(FilesUnder(assets.dir() / "meshes" / "generated").size(), 1u);
  AssetRegistry::Get().ClearCache();
  SceneLoadResult r = LoadSceneFile(sceneFile);
  ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0].Text());
  // Root 2 is object C, by order of creation. Its mesh has been written and read twice by now, and
  // must still match the one in memory bit for bit.
  ExpectSameMesh(*r.scene->roots().at(2)->gameObject()->GetComponent<MeshFilter>()->sharedMesh, *fromFile);
}

TEST_F(RenderAssets, AMeshThatCannotBeWrittenFailsTheSaveAndKeepsTheOldFile) {
  MeshPtr bad = AwkwardMesh("Broken");
  bad->vertices[1].x = NAN;
  // The first mesh can be written and the second cannot, so the save fails partway through its
  // work.
  Scene& s = BuildGeneratedScene(engine, AwkwardMesh("Fine"), bad);
  const fs::path sceneFile = assets.Write("s.json", "old contents");
  std::string why;
  EXPECT_FALSE(SaveSceneFile(s, sceneFile, &why));
  // The reason starts with the object's path in the scene, then the component and field, so the
  // user can find the mesh at fault.
  EXPECT_NE(why.find("Road/Collision: MeshFilter.sharedMesh: "), std::string::npos) << why;
  EXPECT_NE(why.find("non-finite"), std::string::npos) << why;
  // The scene file must not be touched before its meshes are written; otherwise a failed save
  // would destroy the last good scene.
  EXPECT_EQ(ReadText(sceneFile), "old contents");
}

TEST_F(RenderAssets, GeneratedMeshesAreNeverWrittenOutsideTheAssetsFolder) {
  // meshes/ is a link to a folder beside the assets folder.
  const fs::path elsewhere = assets.outside() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, assets.dir() / "meshes");
  Scene& s = BuildGeneratedScene(engine, AwkwardMesh("PathMesh"), nullptr);
  std::string why;
  // The target path reads as one inside the assets folder. Only following the link shows that it
  // is not, so the path has to be resolved before anything is created.
  EXPECT_FALSE(SaveSceneFile(s, assets.dir() / "s.json", &why));
  EXPECT_NE(why.find("outside the assets folder"), std::string::npos) << why;
  EXPECT_TRUE(FilesUnder(elsewhere).empty());
  // The scene file itself would have been inside the folder, but without its mesh it must not be
  // written either.
  EXPECT_FALSE(fs::exists(assets.dir() / "s.json"));
}

// The value is put into the text as it is, so the caller passes finished JSON, with the quotes if
// it is a string.
std::string SceneWithField(const std::string& type, const std::string& field, const std::string& value) {
  return R"({"format": "splashbreak-scene", "objects": [{"name": "Thing", "components": [{"type": ")" + type +
         R"(", "fields": {")" + field + R"(": )" + value + "}}]}]}";
}

TEST_F(RenderAssets, AssetPathsOutsideTheAssetsFolderAreRefused) {
  const fs::path secret = assets.outside() / "secret.obj";
  // The targets exist and hold valid content, so a refusal cannot come from a missing or
  // unreadable file.
  test::WriteText(secret, FormatMeshAsset(*AwkwardMesh("secret")));
  test::WriteText(assets.outside() / "secret.json", R"({"color": [1, 0, 0, 1]})");
  fs::create_directories(assets.dir() / "meshes");
  fs::create_symlink(secret, assets.dir() / "meshes/link.obj");
  fs::create_directories(assets.dir() / "materials");
  fs::create_symlink(assets.outside() / "secret.json", assets.dir() / "materials/link.json");
  // Three ways out are tried: an absolute path, a path that climbs with "..", and a link. In
  // "meshes/../../secret.obj" the first ".." cancels meshes and the second leaves the folder, so
  // looking at the start of the path is not enough.
  const struct {
    std::string type, field, value, message;
  } cases[] = {
      {"MeshFilter", "sharedMesh", "\"" + secret.string() + "\"", "is absolute"},
      {"MeshFilter", "sharedMesh", R"("../secret.obj")", "leaves the assets folder"},
      {"MeshFilter", "sharedMesh", R"("meshes/../../secret.obj")", "leaves the assets folder"},
      {"MeshFilter", "sharedMesh", R"("meshes/link.obj")", "leads outside the assets folder"},
      {"MeshRenderer", "sharedMaterial", R"("materials/link.json")", "leads outside the assets folder"},
      {"MeshRenderer", "sharedMaterial", R"("../secret.json")", "leaves the assets folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Cleared for each row, so an asset cached by an earlier one cannot answer for this path.
    AssetRegistry::Get().ClearCache();
    SceneLoadResult r = LoadSceneText(SceneWithField(c.type, c.field, c.value), "scenes/s.json");
    EXPECT_FALSE(r.ok());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].object, "Thing");
    EXPECT_EQ(r.errors[0].field, c.type + "." + c.field);
    EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos) << r.errors[0].Text();
  }
}

TEST_F(RenderAssets, AMaterialWhoseTextureLeavesTheFolderIsRefused) {
  WritePng((assets.outside() / "outside.png").string(), 1, 1, std::vector<uint8_t>{255, 0, 0, 255}.data());
  fs::create_directories(assets.dir() / "textures");
  fs::create_symlink(assets.outside() / "outside.png", assets.dir() / "textures/link.png");
  // The material file is inside the folder and valid. Only the texture it names leads outside, so
  // the check has to cover paths found within an asset too.
  assets.Write("materials/m.json", R"({"mainTexture": "textures/link.png"})");
  std::string why;
  EXPECT_FALSE(AssetRegistry::Get().Load("material", "materials/m.json", &why));
  EXPECT_NE(why.find("outside the assets folder"), std::string::npos) << why;
}

// "twoSided" marks an open surface that casts its shadow from both sides; a wrong value is the
// file's one error and gives the stand-in.
TEST_F(RenderAssets, AMaterialFileSaysWhetherItCastsFromBothSides) {
  struct Case {
    const char* text;
    bool twoSided;
    const char* error;  // empty: loads
  };
  // The first row leaves the field out and expects false, so older files without it keep loading.
  // The last gives a string where true or false is needed.
  const Case cases[] = {
      {R"({"color": [1, 0, 0, 1]})", false, ""},
      {R"({"twoSided": true})", true, ""},
      {R"({"twoSided": false})", false, ""},
      {R"({"twoSided": "yes"})", false, "field \"twoSided\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    assets.Write("materials/m.json", c.text);
    std::string error;
    // Reads the file directly, not through the registry, so rewriting the same file for each row
    // cannot meet a cached material.
    MaterialPtr m = LoadMaterialFile((assets.dir() / "materials/m.json").string(), assets.dir().string(), &error);
    ASSERT_TRUE(m);
    if (*c.error) {
      EXPECT_TRUE(m->isPlaceholder);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_FALSE(m->isPlaceholder);
      EXPECT_EQ(m->twoSided, c.twoSided);
    }
  }
}

TEST_F(RenderAssets, AMissingMeshFileIsOneClearError) {
  LogCapture log;
  SceneLoadResult r = LoadSceneText(SceneWithField("MeshFilter", "sharedMesh", R"("meshes/missing.obj")"), "scenes/s.json");
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.errors.size(), 1u);
  // The full text is compared: the scene file, the object, the component with its field, then the
  // reason.
  EXPECT_EQ(r.errors[0].Text(), "scenes/s.json: Thing: MeshFilter.sharedMesh: mesh \"meshes/missing.obj\" does not exist");
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);  // the scene error is the one report

  // Read directly (as the renderer's callers do), the same file gives the magenta stand-in.
  MeshPtr m = LoadMeshFile((assets.dir() / "meshes/missing.obj").string());
  ASSERT_TRUE(m);
  EXPECT_TRUE(IsPlaceholder(*m));
  // The same capture still runs: the scene load added nothing, so this one error is from the
  // direct read.
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
}

TEST_F(RenderAssets, BuiltinMeshesMaterialsAndTexturesLoadByPath) {
  std::string why;
  for (const char* name : {"Cube", "Sphere", "Cylinder", "Capsule", "Plane"}) {
    auto m = std::static_pointer_cast<Mesh>(AssetRegistry::Get().Load("mesh", std::string("builtin:") + name, &why));
    ASSERT_TRUE(m) << name << ": " << why;
    EXPECT_GT(m->TriangleCount(), 0);
    // The lookup also works backwards, from the loaded object to its path, which is what saving a
    // scene depends on.
    EXPECT_EQ(AssetRegistry::Get().PathOf("mesh", m), std::string("builtin:") + name);
  }
  EXPECT_FALSE(AssetRegistry::Get().Load("mesh", "builtin:Teapot", &why));
  EXPECT_NE(why.find("does not exist"), std::string::npos) << why;

  // Two pixels of four bytes each, red, green, blue and alpha, with different colours so that a
  // swap would show.
  const uint8_t px[] = {10, 20, 30, 255, 40, 50, 60, 255};
  fs::create_directories(assets.dir() / "textures");
  ASSERT_TRUE(WritePng((assets.dir() / "textures/t.png").string(), 2, 1, px));
  assets.Write("materials/m.json", R"({"color": [0.5, 0.25, 1, 1], "mainTexture": "textures/t.png"})");
  auto mat = std::static_pointer_cast<Material>(AssetRegistry::Get().Load("material", "materials/m.json", &why));
  ASSERT_TRUE(mat) << why;
  // 0.5 and 0.25 are exact in binary, so the colours can be compared for equality.
  EXPECT_EQ(mat->color, Color(0.5f, 0.25f, 1, 1));
  ASSERT_TRUE(mat->mainTexture);
  EXPECT_EQ(mat->mainTexture->width(), 2);
  auto tex = std::static_pointer_cast<Texture>(AssetRegistry::Get().Load("texture", "textures/t.png", &why));
  ASSERT_TRUE(tex) << why;
  // The pixel is compared and not the pointer, so this holds whether or not the material and the
  // registry share one texture. Pixel 1 is the second one, which a reader that repeated the first
  // would get wrong.
  EXPECT_EQ(tex->GetPixel(1, 0), mat->mainTexture->GetPixel(1, 0));
  EXPECT_EQ(AssetRegistry::Get().PathOf("texture", tex), "textures/t.png");

  assets.Write("textures/bad.png", "not a picture");
  EXPECT_FALSE(AssetRegistry::Get().Load("texture", "textures/bad.png", &why));
  EXPECT_NE(why.find("textures/bad.png"), std::string::npos) << why;
  // The closing brace is left out, so this fails as JSON before the colour is looked at.
  assets.Write("materials/bad.json", R"({"color": "red")");
  EXPECT_FALSE(AssetRegistry::Get().Load("material", "materials/bad.json", &why));
  EXPECT_NE(why.find("materials/bad.json"), std::string::npos) << why;
}

}  // namespace
}  // namespace sb
