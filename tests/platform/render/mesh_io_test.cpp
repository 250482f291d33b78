#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "platform/render/mesh_io.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

const test::TempDir& Dir() {
  static const test::TempDir dir("sb_mesh_io_test");
  return dir;
}

std::string WriteFile(const std::string& name, const std::string& content) {
  std::ofstream(Dir() / name, std::ios::binary) << content;
  return Dir().File(name);
}

// Every triangle faces away from the mesh's centre (closed convex meshes).
void ExpectOutwardFacing(const Mesh& m) {
  Vector3 c = m.bounds.center;
  for (int i = 0; i < m.TriangleCount(); ++i) {
    Vector3 a = m.vertices[m.triangles[i * 3]], b = m.vertices[m.triangles[i * 3 + 1]],
            d = m.vertices[m.triangles[i * 3 + 2]];
    Vector3 n = Vector3::Cross(b - a, d - a);
    EXPECT_GT(Vector3::Dot(n, (a + b + d) / 3 - c), 0) << "triangle " << i;
  }
}

// A unit cube written the usual right-handed way (counter-clockwise seen from outside).
const char* kCubeObj = R"(# cube
o Box
v -0.5 -0.5 0.5
v 0.5 -0.5 0.5
v 0.5 0.5 0.5
v -0.5 0.5 0.5
v -0.5 -0.5 -0.5
v 0.5 -0.5 -0.5
v 0.5 0.5 -0.5
v -0.5 0.5 -0.5
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3 4/4
f 6/1 5/2 8/3 7/4
f 5 1 4 8
f 2 6 7 3
f 4 3 7 8
f 5 6 2 1
)";

TEST(ObjLoader, CubeWithQuadsComesInOutwardFacing) {
  LogCapture log;
  auto m = LoadObj(WriteFile("cube.obj", kCubeObj));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
  EXPECT_FALSE(IsPlaceholder(*m));
  EXPECT_EQ(m->name, "Box");
  EXPECT_EQ(m->TriangleCount(), 12);
  EXPECT_TRUE(m->IsValid());
  EXPECT_EQ(m->normals.size(), m->vertices.size());
  EXPECT_EQ(m->bounds.extents, Vector3(0.5f, 0.5f, 0.5f));
  ExpectOutwardFacing(*m);
}

TEST(ObjLoader, MirrorsXAndKeepsNormalsAndNegativeIndices) {
  auto m = LoadObj(WriteFile("tri.obj", "v 1 0 0\nv 0 1 0\nv 0 0 1\nvn 0 0 1\nf -3//1 -2//1 -1//1\n"));
  ASSERT_EQ(m->VertexCount(), 3);
  EXPECT_EQ(m->vertices[0], Vector3(-1, 0, 0));
  EXPECT_EQ(m->normals[0], Vector3(0, 0, 1));
  // The winding was reversed along with the mirror.
  EXPECT_EQ(m->triangles, (std::vector<int>{0, 2, 1}));
}

TEST(ObjLoader, BadFilesGiveOneErrorAndThePlaceholder) {
  struct Case {
    const char* name;
    const char* text;
    const char* mentions;
  } cases[] = {
      {"idx.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "line 4"},
      {"num.obj", "v 0 zero 0\n", "line 1"},
      {"short.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n", "at least 3"},
      {"empty.obj", "# nothing\n", "no faces"},
      {"uv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/4 2/1 3/1\n", "texture index"},
      {"nan.obj", "v nan 0 0\n", "line 1"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::string error;
    std::string path = WriteFile(c.name, c.text);
    auto m = LoadObj(path, &error);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(IsPlaceholder(*m)) << c.name;
    EXPECT_EQ(m->colors.front(), Color(1, 0, 1));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
  LogCapture log;
  EXPECT_TRUE(IsPlaceholder(*LoadMeshFile("/nonexistent/x.obj")));
  EXPECT_TRUE(IsPlaceholder(*LoadMeshFile(WriteFile("x.fbx", "binary"))));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
}

std::string Base64(const std::vector<uint8_t>& d) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < d.size(); i += 3) {
    uint32_t v = d[i] << 16 | (i + 1 < d.size() ? d[i + 1] << 8 : 0) | (i + 2 < d.size() ? d[i + 2] : 0);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < d.size() ? t[(v >> 6) & 63] : '=';
    out += i + 2 < d.size() ? t[v & 63] : '=';
  }
  return out;
}

// One triangle: three float positions and three uint16 indices (padded to 4 bytes).
std::vector<uint8_t> TriangleBuffer(uint16_t lastIndex = 2) {
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  uint16_t idx[4] = {0, 1, lastIndex, 0};
  std::vector<uint8_t> b(sizeof pos + sizeof idx);
  std::memcpy(b.data(), pos, sizeof pos);
  std::memcpy(b.data() + sizeof pos, idx, sizeof idx);
  return b;
}

std::string TriangleGltf(const std::string& bufferUri, size_t length) {
  return R"({"asset":{"version":"2.0"},
    "buffers":[{)" + (bufferUri.empty() ? std::string() : "\"uri\":\"" + bufferUri + "\",") +
         "\"byteLength\":" + std::to_string(length) + R"(}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                 {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
    "meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})";
}

TEST(GltfLoader, EmbeddedBufferTriangle) {
  auto buf = TriangleBuffer();
  LogCapture log;
  auto m = LoadGltf(WriteFile("tri.gltf", TriangleGltf("data:application/octet-stream;base64," + Base64(buf), buf.size())));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
  ASSERT_FALSE(IsPlaceholder(*m));
  EXPECT_EQ(m->name, "Tri");
  ASSERT_EQ(m->VertexCount(), 3);
  EXPECT_EQ(m->vertices[1], Vector3(-1, 0, 0));  // mirrored
  EXPECT_EQ(m->triangles, (std::vector<int>{0, 2, 1}));
  // Counter-clockwise in the file (facing +z there) faces +z here too.
  EXPECT_GT(m->normals[0].z, 0.99f);
}

TEST(GltfLoader, BinaryGlbWithExternalBufferAndWithBinChunk) {
  auto buf = TriangleBuffer();
  std::ofstream(Dir() / "tri.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(buf.data()), buf.size());
  auto ext = LoadGltf(WriteFile("ext.gltf", TriangleGltf("tri.bin", buf.size())));
  EXPECT_FALSE(IsPlaceholder(*ext));

  std::string json = TriangleGltf("", buf.size());
  while (json.size() % 4) json += ' ';
  std::string glb = "glTF";
  auto u32 = [&](uint32_t v) { glb.append(reinterpret_cast<const char*>(&v), 4); };
  u32(2);
  u32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + buf.size()));
  u32(static_cast<uint32_t>(json.size()));
  u32(0x4E4F534A);
  glb += json;
  u32(static_cast<uint32_t>(buf.size()));
  u32(0x004E4942);
  glb.append(reinterpret_cast<const char*>(buf.data()), buf.size());
  auto m = LoadMeshFile(WriteFile("tri.glb", glb));
  EXPECT_FALSE(IsPlaceholder(*m));
  EXPECT_EQ(m->TriangleCount(), 1);
}

TEST(GltfLoader, BadFilesGiveOneErrorAndThePlaceholder) {
  auto good = TriangleBuffer();
  auto badIdx = TriangleBuffer(7);
  std::string uri = "data:application/octet-stream;base64,";
  struct Case {
    const char* name;
    std::string text;
    const char* mentions;
  } cases[] = {
      {"a.gltf", "{\"asset\":", "malformed JSON"},
      {"b.gltf", TriangleGltf(uri + Base64(badIdx), badIdx.size()), "index 7 out of range"},
      {"c.gltf", TriangleGltf(uri + Base64({1, 2, 3}), 3), "past its buffer"},
      {"d.gltf", TriangleGltf("../../secret.bin", 42), "beside the file"},
      {"e.gltf", TriangleGltf("missing.bin", 42), "cannot open buffer"},
      {"f.gltf", R"({"asset":{"version":"2.0"}})", "meshes"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::string error;
    auto m = LoadGltf(WriteFile(c.name, c.text), &error);
    EXPECT_TRUE(IsPlaceholder(*m)) << c.name;
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
}

TEST(BuiltinMesh, KnownNamesOnly) {
  for (const char* n : {"Cube", "Sphere", "Cylinder", "Capsule", "Plane"}) {
    auto m = BuiltinMesh(n);
    ASSERT_NE(m, nullptr) << n;
    EXPECT_TRUE(m->IsValid()) << n;
  }
  EXPECT_EQ(BuiltinMesh("Teapot"), nullptr);
}

}  // namespace
}  // namespace sb
