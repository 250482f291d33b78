/*
 * Checks the OBJ and glTF mesh readers and the built-in mesh lookup against small files written
 * into a temporary folder. Good input must arrive with x negated and the winding reversed, so that
 * faces still point outward. Bad input must give the placeholder mesh and a message that names the
 * fault. A caller that passes an error string gets the message there and nothing is logged;
 * without one the reader logs it. The glTF tests share one 44-byte triangle buffer, which the
 * helpers wrap in JSON with one part altered for each case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "platform/render/mesh_io.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

// Built on first use and kept until the process ends, so the tests that call it share one folder,
// and a file name used twice overwrites the earlier file.
const test::TempDir& Dir() {
  static const test::TempDir dir("sb_mesh_io_test");
  return dir;
}

std::string WriteFile(const std::string& name, const std::string& content) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path goes to a loader. Binary mode keeps .glb bytes unchanged.
  std::ofstream(Dir() / name, std::ios::binary) << content;
  return Dir().File(name);
}

// Every triangle faces away from the mesh's centre (closed convex meshes).
void ExpectOutwardFacing(const Mesh& m) {
  // The centre of the bounds stands in for a point inside the mesh. That holds for a closed convex
  // shape; on a concave one a correct triangle could fail the test.
  Vector3 c = m.bounds.center;
  for (int i = 0; i < m.TriangleCount(); ++i) {
    Vector3 a = m.vertices[m.triangles[i * 3]], b = m.vertices[m.triangles[i * 3 + 1]],
            d = m.vertices[m.triangles[i * 3 + 2]];
    // The normal follows from the corner order. For corners (-0.5,-0.5,0.5), (0.5,-0.5,0.5),
    // (0.5,0.5,0.5) the edges are (1,0,0) and (1,1,0), their cross product is (0,0,1), and its dot
    // product with the centroid is 0.5. Swapping two corners flips the sign, and a triangle
    // without area gives 0, which also fails. Only the sign counts, so the normal is left
    // unnormalised.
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

// The cube's first two faces carry texture indices and the other four do not, so one file covers
// both corner forms.
TEST(ObjLoader, CubeWithQuadsComesInOutwardFacing) {
  LogCapture log;
  auto m = LoadObj(WriteFile("cube.obj", kCubeObj));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
  EXPECT_FALSE(IsPlaceholder(*m));
  EXPECT_EQ(m->name, "Box");
  // Each of the six quads is split into two triangles.
  EXPECT_EQ(m->TriangleCount(), 12);
  EXPECT_TRUE(m->IsValid());
  // The file has no vn lines, so the loader has to supply the normals itself, one for each vertex.
  EXPECT_EQ(m->normals.size(), m->vertices.size());
  EXPECT_EQ(m->bounds.extents, Vector3(0.5f, 0.5f, 0.5f));
  ExpectOutwardFacing(*m);
}

TEST(ObjLoader, MirrorsXAndKeepsNormalsAndNegativeIndices) {
  // Negative indices count back from the newest vertex: with three read, -3 is the first and -1
  // the last. The double slash leaves out the texture index, and all three corners share normal 1.
  auto m = LoadObj(WriteFile("tri.obj", "v 1 0 0\nv 0 1 0\nv 0 0 1\nvn 0 0 1\nf -3//1 -2//1 -1//1\n"));
  ASSERT_EQ(m->VertexCount(), 3);
  // The vertex (1,0,0) has its x negated. The normal (0,0,1) has no x part, so the mirror leaves
  // it as it was.
  EXPECT_EQ(m->vertices[0], Vector3(-1, 0, 0));
  EXPECT_EQ(m->normals[0], Vector3(0, 0, 1));
  // The winding was reversed along with the mirror.
  EXPECT_EQ(m->triangles, (std::vector<int>{0, 2, 1}));
}

TEST(ObjLoader, BadFilesGiveOneErrorAndThePlaceholder) {
  // Each row breaks one rule, and "mentions" is a piece of the message it must produce. The long
  // index in bigidx.obj exceeds even 64 bits and must fail as a number, while -2147483648 still
  // fits in 32 bits and must be refused by the range check, with its value intact in the message.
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
      {"bigidx.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n", "bad face index"},
      {"minidx.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -2147483648\n", "vertex index -2147483648 out of range"},
  };
  for (const Case& c : cases) {
    // The log capture and the error string are new for each row, so an earlier failure cannot
    // satisfy or spoil a later one.
    LogCapture log;
    std::string error;
    std::string path = WriteFile(c.name, c.text);
    auto m = LoadObj(path, &error);
    // An assertion, because the next lines dereference the mesh: even a failed load has to return
    // one.
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(IsPlaceholder(*m)) << c.name;
    EXPECT_EQ(m->colors.front(), Color(1, 0, 1));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0) << c.name;  // the caller asked for the error: it reports it
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
  // Neither call below passes an error string, so each failure has to reach the log itself: one
  // for the missing file and one for the unsupported extension.
  LogCapture log;
  EXPECT_TRUE(IsPlaceholder(*LoadMeshFile("/nonexistent/x.obj")));
  EXPECT_TRUE(IsPlaceholder(*LoadMeshFile(WriteFile("x.fbx", "binary"))));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 2);
}

std::string Base64(const std::vector<uint8_t>& d) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < d.size(); i += 3) {
    // Packs up to three bytes into 24 bits, first byte highest, with zeros for bytes past the end.
    // For {1, 2, 3} this is 0x010203, whose six-bit groups 0, 16, 8, 3 become "AQID".
    uint32_t v = d[i] << 16 | (i + 1 < d.size() ? d[i + 1] << 8 : 0) | (i + 2 < d.size() ? d[i + 2] : 0);
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    // Groups that hold no input byte become padding. The 44-byte triangle leaves two bytes over in
    // its last round, so its text ends in a single "=".
    out += i + 1 < d.size() ? t[(v >> 6) & 63] : '=';
    out += i + 2 < d.size() ? t[v & 63] : '=';
  }
  return out;
}

// One triangle: three float positions and three uint16 indices (padded to 4 bytes).
std::vector<uint8_t> TriangleBuffer(uint16_t lastIndex = 2) {
  float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // The fourth index is the padding: 36 bytes of positions and 8 of indices make 44. With three
  // vertices, a lastIndex above 2 gives a buffer of the right size whose index is out of range.
  uint16_t idx[4] = {0, 1, lastIndex, 0};
  std::vector<uint8_t> b(sizeof pos + sizeof idx);
  // The values are copied in the machine's own byte order. glTF data is little-endian, so these
  // fixtures rely on a little-endian host.
  std::memcpy(b.data(), pos, sizeof pos);
  std::memcpy(b.data() + sizeof pos, idx, sizeof idx);
  return b;
}

std::string TriangleGltf(const std::string& bufferUri, size_t length) {
  // An empty bufferUri leaves the "uri" key out altogether, the form a .glb uses for the buffer
  // held in its binary chunk. The length is written as declared, whatever the real data holds.
  // View 0 covers three positions of 12 bytes, 36 in all; view 1 starts there and covers three
  // 2-byte indices, leaving the two padding bytes unused.
  return R"({"asset":{"version":"2.0"},
    "buffers":[{)" + (bufferUri.empty() ? std::string() : "\"uri\":\"" + bufferUri + "\",") +
         "\"byteLength\":" + std::to_string(length) + R"(}],
    "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                 {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],
    "meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})";
}

TEST(GltfLoader, EmbeddedBufferTriangle) {
  // The file carries no normals, so the normal checked at the end is one the loader worked out.
  // Mirrored and reordered to 0, 2, 1, the corners are (0,0,0), (0,1,0), (-1,0,0); the cross
  // product of their edges is (0,0,1), so the mirror and the reversed winding cancel out.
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
  // Written next to ext.gltf, because a relative uri is resolved against the folder of the glTF
  // file. The stream closes at the end of the statement, before the load.
  std::ofstream(Dir() / "tri.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(buf.data()), buf.size());
  auto ext = LoadGltf(WriteFile("ext.gltf", TriangleGltf("tri.bin", buf.size())));
  EXPECT_FALSE(IsPlaceholder(*ext));

  // Without a uri, buffer 0 refers to the binary chunk. The JSON is then padded with spaces, since
  // GLB chunks must end on a 4-byte boundary and trailing spaces do not change the JSON. This has
  // to happen before the lengths below are taken.
  std::string json = TriangleGltf("", buf.size());
  while (json.size() % 4) json += ' ';
  std::string glb = "glTF";
  auto u32 = [&](uint32_t v) { glb.append(reinterpret_cast<const char*>(&v), 4); };
  u32(2);
  // The total counts the 12-byte file header, an 8-byte header for each of the two chunks, and
  // both payloads.
  u32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + buf.size()));
  u32(static_cast<uint32_t>(json.size()));
  // The chunk type is the text "JSON" read as a little-endian number; the one for the second chunk
  // is "BIN" followed by a zero byte.
  u32(0x4E4F534A);
  glb += json;
  // The 44 bytes are already a multiple of 4, so this chunk needs no padding.
  u32(static_cast<uint32_t>(buf.size()));
  u32(0x004E4942);
  glb.append(reinterpret_cast<const char*>(buf.data()), buf.size());
  // Goes through LoadMeshFile instead of LoadGltf, so the general entry point is shown to accept a
  // .glb as well.
  auto m = LoadMeshFile(WriteFile("tri.glb", glb));
  EXPECT_FALSE(IsPlaceholder(*m));
  EXPECT_EQ(m->TriangleCount(), 1);
}

TEST(GltfLoader, BadFilesGiveOneErrorAndThePlaceholder) {
  auto good = TriangleBuffer();
  // Index 7 with three vertices: the buffer is well formed and only the value in it is wrong.
  auto badIdx = TriangleBuffer(7);
  std::string uri = "data:application/octet-stream;base64,";
  // The rows run from broken JSON to references that lead nowhere. In g.gltf 300 brackets open and
  // one closes, so the depth limit of 256 must stop the parser before it meets the missing ends.
  // In i.gltf and j.gltf an empty accessor is present so that the form of the index is what fails;
  // k.gltf has no accessors at all.
  struct Case {
    const char* name;
    std::string text;
    const char* mentions;
  } cases[] = {
      {"a.gltf", "{\"asset\":", "malformed JSON"},
      {"b.gltf", TriangleGltf(uri + Base64(badIdx), badIdx.size()), "index 7 out of range"},
      {"c.gltf", TriangleGltf(uri + Base64({1, 2, 3}), 3), "bufferView: byteLength is 36, beyond 3"},
      {"d.gltf", TriangleGltf("../../secret.bin", 42), "must stay inside the glTF file's folder"},
      {"e.gltf", TriangleGltf("missing.bin", 42), "buffer \"missing.bin\" does not exist"},
      {"f.gltf", R"({"asset":{"version":"2.0"}})", "meshes"},
      {"g.gltf", "{\"meshes\": [" + std::string(300, '[') + "]}", "values nest deeper than 256 levels"},
      {"h.gltf", "{\"meshes\": 1e999}", "the number 1e999 is too large"},
      {"i.gltf", "{\"accessors\": [{}], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": \"zero\"}}]}]}",
       "POSITION must be a whole number, got \"zero\""},
      {"j.gltf", "{\"accessors\": [{}], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 1e20}}]}]}",
       "POSITION must be a whole number, got 1e+20"},
      {"k.gltf", "{\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}]}",
       "POSITION names an entry of \"accessors\", but there are none"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::string error;
    auto m = LoadGltf(WriteFile(c.name, c.text), &error);
    EXPECT_TRUE(IsPlaceholder(*m)) << c.name;
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0) << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
}

// One triangle in a 44-byte embedded buffer, with the views and accessors given.
std::string GltfWith(const std::string& views, const std::string& accessors) {
  auto buf = TriangleBuffer();
  // The declared 44 bytes match the real data, so a refusal comes from the views or accessors
  // passed in.
  return R"({"buffers":[{"uri":"data:application/octet-stream;base64,)" + Base64(buf) + R"(","byteLength":44}],
    "bufferViews":)" + views + R"(, "accessors":)" + accessors + R"(,
    "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})";
}

// Every offset, stride and count is checked against the real buffer before use: these once crashed
// (a huge stride), read outside the buffer and returned garbage (a negative or near-2^64 offset),
// tried a multi-GB allocation (a huge count) or converted 1e20 to an int.
TEST(GltfLoader, OffsetsStridesAndCountsBeyondTheBufferAreRefused) {
  // These views and indices are valid. Each row below replaces one part, so its message can be
  // tied to that part.
  const std::string views = R"([{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}])";
  const std::string indices = R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"})";
  // Puts the given fields into accessor 0, the positions, and keeps the index accessor valid.
  auto positions = [&](const std::string& fields) {
    return "[{\"bufferView\":0,\"componentType\":5126,\"type\":\"VEC3\"," + fields + "}," + indices + "]";
  };
  // Replaces the view of the positions and keeps the view of the indices.
  auto view0 = [&](const std::string& fields) {
    return "[{\"buffer\":0," + fields + "},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":6}]";
  };
  // The limits follow from the sizes. A stride of 252 puts the third position at byte 504 of a
  // 36-byte view. An accessor offset of 4 ends at 40, past 36. A view at offset 12 has 44 - 12 =
  // 32 bytes left. 18446744073709551604 is 2^64 - 12, so adding 36 in 64 bits would wrap to 24 and
  // look valid; the offset has to be checked before the sum.
  struct Case {
    const char* what;
    std::string views, accessors;
    const char* mentions;
  } cases[] = {
      {"huge stride", view0("\"byteLength\":36,\"byteStride\":4294967295"), positions("\"count\":3"), "byteStride is 4294967295, beyond 252"},
      {"stride past the view", view0("\"byteLength\":36,\"byteStride\":252"), positions("\"count\":3"), "reaches past its buffer view"},
      {"negative view offset", view0("\"byteOffset\":-12,\"byteLength\":36"), positions("\"count\":3"), "byteOffset is negative"},
      {"offset near 2^64", view0("\"byteOffset\":18446744073709551604,\"byteLength\":36"), positions("\"count\":3"), "byteOffset is 18446744073709551604, beyond 44"},
      {"negative accessor offset", views, positions("\"count\":3,\"byteOffset\":-4"), "byteOffset is negative"},
      {"accessor offset past the view", views, positions("\"count\":3,\"byteOffset\":4"), "reaches past its buffer view"},
      {"view longer than the buffer", view0("\"byteOffset\":12,\"byteLength\":36"), positions("\"count\":3"), "byteLength is 36, beyond 32"},
      {"huge count", views, positions("\"count\":4000000000"), "count is 4000000000, beyond 16777216"},
      {"count as a float", views, positions("\"count\":1e20"), "count must be a whole number, got 1e+20"},
      {"negative count", views, positions("\"count\":-1"), "count is negative"},
      {"view index out of range", views,
       "[{\"bufferView\":9,\"componentType\":5126,\"type\":\"VEC3\",\"count\":3}," + indices + "]", "bufferView is 9, beyond 1"},
      {"float indices", views,
       "[{\"bufferView\":0,\"componentType\":5126,\"type\":\"VEC3\",\"count\":3},{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"SCALAR\"}]",
       "indices must be whole numbers"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto m = LoadGltf(WriteFile("bounds.gltf", GltfWith(c.views, c.accessors)), &error);
    EXPECT_TRUE(IsPlaceholder(*m)) << c.what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  // The same helpers with nothing broken must load. Otherwise the rows above could pass because of
  // a mistake in the shared JSON.
  auto m = LoadGltf(WriteFile("bounds.gltf", GltfWith(views, positions("\"count\":3"))), &error);
  EXPECT_FALSE(IsPlaceholder(*m)) << error;
}

// A buffer is opened only when it is a regular file inside the glTF file's folder, links resolved
// first; what a refused link points at is never read or shown.
TEST(GltfLoader, BuffersThatAreNotPlainFilesBesideTheFileAreRefused) {
  const test::TempDir tmp("sb_gltf_links");
  const fs::path& dir = tmp;
  fs::create_directories(dir / "model");
  // Lies one level above the model folder. Its text holds the word that the last check of the loop
  // looks for in the message.
  std::ofstream(dir / "secret.bin") << "TOP-SECRET-BYTES-TOP-SECRET-BYTES-TOP-SECRET";
  // The link's own name is a plain one inside the folder, so a check of the uri text would accept
  // it; only the resolved path shows where it leads.
  fs::create_symlink(dir / "secret.bin", dir / "model" / "out.bin");
  // /dev/zero never ends, so a loader that read it to the end would not return.
  fs::create_symlink("/dev/zero", dir / "model" / "zero.bin");
  // Opening a pipe for reading blocks until someone writes to it. The file type therefore has to
  // be checked before the open, or this test would hang.
  ASSERT_EQ(::mkfifo((dir / "model" / "pipe.bin").c_str(), 0600), 0);
  struct Case {
    const char* uri;
    const char* mentions;
  } cases[] = {
      {"out.bin", "buffer \"out.bin\" leads outside the glTF file's folder"},
      {"zero.bin", "buffer \"zero.bin\" leads outside the glTF file's folder"},
      {"pipe.bin", "buffer \"pipe.bin\" is not a regular file"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "model" / "m.gltf") << TriangleGltf(c.uri, 42);
    std::string error;
    auto m = LoadGltf((dir / "model" / "m.gltf").string(), &error);
    EXPECT_TRUE(IsPlaceholder(*m)) << c.uri;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
  }
}

TEST(BuiltinMesh, KnownNamesOnly) {
  for (const char* n : {"Cube", "Sphere", "Cylinder", "Capsule", "Plane"}) {
    auto m = BuiltinMesh(n);
    ASSERT_NE(m, nullptr) << n;
    EXPECT_TRUE(m->IsValid()) << n;
  }
  // An unknown name gives null, not the placeholder the file loaders return, so callers have to
  // test the result.
  EXPECT_EQ(BuiltinMesh("Teapot"), nullptr);
}

}  // namespace
}  // namespace sb
