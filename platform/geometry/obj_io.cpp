/*
 * Parses OBJ text into a Mesh and formats a Mesh as OBJ text, with file wrappers around both.
 * ParseObj reads line by line, and its two helpers move the cursor s past what they consume, so
 * they must be called in reading order. The first bad line ends the parse with null; normals and
 * bounds are computed once all triangles are in.
 */
#include "platform/geometry/obj_io.h"

#include "platform/core/file_read.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sb::geometry {

namespace {

bool ParseFloat(const char*& s, float* out) {
  while (*s == ' ' || *s == '\t') ++s;
  char* end = nullptr;
  // strtof sets errno on a range error but doesn't clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  float v = std::strtof(s, &end);
  // strtof also accepts words such as "inf" and "nan", hence the finite check.
  if (end == s || errno == ERANGE || !std::isfinite(v)) return false;
  s = end;
  *out = v;
  return true;
}

// One face corner "v", "v/t", "v//n" or "v/t/n"; returns the position index, 0-based.
bool ParseCorner(const char*& s, int vertexCount, int* out, std::string* why) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (end == s || errno == ERANGE) {
    *why = "malformed face index";
    return false;
  }
  s = end;
  while (*s == '/' || (*s >= '0' && *s <= '9') || *s == '-') ++s;  // texture and normal indices
  if (*s != '\0' && *s != ' ' && *s != '\t' && *s != '\r') {
    *why = "malformed face index";
    return false;
  }
  // With 5 vertices so far, 2 gives 1, -1 gives 4 and -5 gives 0; -6 gives -1 and is rejected.
  long index = v > 0 ? v - 1 : vertexCount + v;  // negative: relative to the last vertex so far
  if (v == 0 || index < 0 || index >= vertexCount) {
    *why = "face index " + std::to_string(v) + " out of range";
    return false;
  }
  *out = static_cast<int>(index);
  return true;
}

}  // namespace

MeshPtr ParseObj(const std::string& text, const std::string& sourceName, std::string* error) {
  auto mesh = std::make_shared<Mesh>();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) -> MeshPtr {
    if (error) *error = sourceName + ":" + std::to_string(lineNo) + ": " + why;
    return nullptr;
  };
  std::vector<int> poly;
  while (std::getline(in, line)) {
    ++lineNo;
    const char* s = line.c_str();
    while (*s == ' ' || *s == '\t') ++s;
    if (s[0] == 'v' && (s[1] == ' ' || s[1] == '\t')) {
      s += 2;
      Vector3 p;
      if (!ParseFloat(s, &p.x) || !ParseFloat(s, &p.y) || !ParseFloat(s, &p.z))
        return fail("a vertex needs three finite numbers");
      mesh->vertices.push_back(p);
    } else if (s[0] == 'f' && (s[1] == ' ' || s[1] == '\t')) {
      s += 2;
      poly.clear();
      std::string why;
      while (true) {
        while (*s == ' ' || *s == '\t' || *s == '\r') ++s;
        if (*s == '\0') break;
        int idx;
        // The count covers the vertices read so far, so a face can't refer to one defined further
        // down.
        if (!ParseCorner(s, mesh->VertexCount(), &idx, &why)) return fail(why);
        poly.push_back(idx);
      }
      if (poly.size() < 3) return fail("a face needs at least three corners");
      // Corners 0 1 2 3 become (0,1,2) and (0,2,3), which keeps the winding; n corners give n - 2
      // triangles.
      for (size_t i = 1; i + 1 < poly.size(); ++i)
        mesh->triangles.insert(mesh->triangles.end(), {poly[0], poly[i], poly[i + 1]});
    }
    // Everything else (comments, vt, vn, groups, materials) carries nothing we use.
  }
  mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  return mesh;
}

MeshPtr ReadObj(const std::string& path, std::string* error) {
  std::string text, why;
  if (!ReadRegularFile(path, &text, &why)) {
    if (error) *error = path + ": " + why;
    return nullptr;
  }
  MeshPtr m = ParseObj(text, path, error);
  if (m) {
    std::string name = path;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // The directory is already cut off, so its dots don't matter. "a.b.obj" becomes "a.b", and a
    // leading dot is kept, so ".obj" stays whole.
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    m->name = name;
  }
  return m;
}

std::string FormatObj(const Mesh& mesh) {
  std::string out;
  out.reserve(mesh.vertices.size() * 40 + mesh.triangles.size() * 8);
  // A float in %.9g takes at most 15 characters, as in -1.23456789e-38, so a vertex line needs 51
  // bytes at most, terminator included.
  char buf[128];
  for (const Vector3& v : mesh.vertices) {
    std::snprintf(buf, sizeof buf, "v %.9g %.9g %.9g\n", v.x, v.y, v.z);
    out += buf;
  }
  // Written as i + 2 < size because size - 2 would wrap around for an empty list.
  for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    std::snprintf(buf, sizeof buf, "f %d %d %d\n", mesh.triangles[i] + 1, mesh.triangles[i + 1] + 1,
                  mesh.triangles[i + 2] + 1);
    out += buf;
  }
  return out;
}

bool WriteObj(const Mesh& mesh, const std::string& path, std::string* error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    if (error) *error = path + ": cannot write the file";
    return false;
  }
  f << FormatObj(mesh);
  // Closing flushes the buffer, so some write errors show up only now; the stream is tested again
  // afterwards.
  f.close();
  if (!f) {
    if (error) *error = path + ": writing failed";
    return false;
  }
  return true;
}

}  // namespace sb::geometry
