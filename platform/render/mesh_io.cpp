/*
 * Reads meshes from OBJ and glTF files and writes them as OBJ text. LoadMeshFile picks a loader by
 * extension; LoadObj hands text with the mesh asset header to the strict ParseMeshAsset and reads
 * the rest as general OBJ. Inside the loaders, faults in the content travel as exceptions and end
 * in Fail, which returns a magenta cube instead of null. Successful loads pass through
 * ToLeftHanded and then Finish, in that order, because Finish may derive normals from the winding.
 * Writing applies the opposite mirror, so a written asset loads back with the same coordinates and
 * triangle order.
 */
#include "platform/render/mesh_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"
#include "platform/core/json_text.h"
#include "platform/core/log.h"
#include "platform/core/std_compat.h"
#include "platform/render/relative_path.h"

namespace sb {

// Builds a new cube per call, so Fail can write a path into it without touching other
// placeholders.
MeshPtr PlaceholderMesh() {
  auto m = Mesh::Cube();
  m->name = "Placeholder";
  m->colors.assign(m->vertices.size(), Color(1, 0, 1));
  m->MarkChanged();
  return m;
}

// The name is the whole test, so it must stay equal to the one PlaceholderMesh sets.
bool IsPlaceholder(const Mesh& m) { return m.name == "Placeholder"; }

// Names match exactly, case included. An unknown name gives null, unlike the file loaders, which
// give a placeholder.
MeshPtr BuiltinMesh(std::string_view name) {
  if (name == "Cube") return Mesh::Cube();
  if (name == "Sphere") return Mesh::Sphere();
  if (name == "Cylinder") return Mesh::Cylinder();
  if (name == "Capsule") return Mesh::Capsule();
  if (name == "Plane") return Mesh::Plane();
  return nullptr;
}

namespace {

// A fault in a file's content. The helpers below throw it and the loaders catch it, adding the
// path and, for text formats, the line.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// With error given the caller reports the fault (and decides what stands in); without, it is
// logged here, once.
MeshPtr Fail(const std::string& path, const std::string& why, std::string* error) {
  if (error) *error = "mesh " + path + ": " + why;
  else Log::Error("mesh " + path + ": " + why + "; using the magenta placeholder");
  auto m = PlaceholderMesh();
  // Keeps the requested path on the placeholder, so it still refers to the file that failed.
  m->assetPath = path;
  return m;
}

// Mirror x and reverse each triangle (right-handed file to left-handed world).
void ToLeftHanded(Mesh& m) {
  // Mirroring one axis turns each triangle's facing around, so the winding has to be swapped along
  // with it; with either step alone the surfaces would face inward.
  for (auto& v : m.vertices) v.x = -v.x;
  for (auto& n : m.normals) n.x = -n.x;
  for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) std::swap(m.triangles[i + 1], m.triangles[i + 2]);
}

// The last step of a successful load. A name found in the file wins over the file's stem. Normals
// are computed when their count does not match the vertices, which is how the loaders ask for it:
// they leave the list empty.
void Finish(Mesh& m, const std::string& path) {
  m.assetPath = path;
  if (m.name.empty()) m.name = std::filesystem::path(path).stem().string();
  if (m.normals.size() != m.vertices.size()) m.RecalculateNormals();
  m.RecalculateBounds();
  m.MarkChanged();
}

std::string ReadAll(const std::string& path, bool* ok, std::string* why) {
  std::string text;
  *ok = ReadRegularFile(path, &text, why);
  return text;
}

// The header must be the whole first line, so a longer line that merely begins with the same text
// is left to the general OBJ reader.
bool IsMeshAssetText(std::string_view text) {
  if (text.substr(0, kMeshAssetHeader.size()) != kMeshAssetHeader) return false;
  return text.size() == kMeshAssetHeader.size() || text[kMeshAssetHeader.size()] == '\n' ||
         text[kMeshAssetHeader.size()] == '\r';
}

// Whitespace-separated words of one line.
std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line and are valid only while the text behind it lives.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Blanks at the end of a line leave an empty stretch here, which is not a word; callers may
    // rely on a word having a first character.
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Infinity and NaN are refused even where the text parses as a number, so they cannot reach
// positions or bounds.
float ParseFloat(std::string_view w) {
  float f = 0;
  if (!ParseFloatText(w, &f) || !std::isfinite(f))
    throw LoadError("bad number \"" + std::string(w) + "\"");
  return f;
}

int ParseIndex(std::string_view w) {
  int i = 0;
  auto r = std::from_chars(w.data(), w.data() + w.size(), i);
  // The whole word must be used up: "3x" stops at the x and is refused, as is an empty word. A
  // negative number passes, and its meaning is left to the caller.
  if (r.ec != std::errc() || r.ptr != w.data() + w.size()) throw LoadError("bad face index \"" + std::string(w) + "\"");
  return i;
}

// The strict reader of our own mesh assets: every v line is one vertex, in order.
MeshPtr ParseMeshAsset(std::string_view text, const std::string& path, std::string* error) {
  auto m = std::make_shared<Mesh>();
  std::vector<Vector2> tex;
  std::vector<Vector3> nrm;
  // Set by the first vertex; all later ones must agree with it, or the colour list would not line
  // up with the vertices.
  bool colours = false;
  int lineNo = 0;
  try {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // The last line may lack a newline; start then moves past the end of the text and the loop
      // stops.
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::vector<std::string_view> w = Words(line);
      if (w.empty() || w[0][0] == '#') continue;
      if (w[0] == "o") {
        // Only blanks can precede the tag, so the first 'o' is the tag itself. The name is cut
        // from the line, not taken from the words, to keep the spaces inside it.
        const size_t at = line.find('o');
        std::string_view rest = line.substr(at + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        m->name = std::string(rest);
      } else if (w[0] == "v") {
        if (w.size() != 4 && w.size() != 8) throw LoadError("a vertex has x y z, or x y z r g b a");
        if (m->vertices.empty()) colours = w.size() == 8;
        if (colours != (w.size() == 8)) throw LoadError("vertex colours on some vertices only");
        m->vertices.push_back({ParseFloat(w[1]), ParseFloat(w[2]), ParseFloat(w[3])});
        if (colours) m->colors.push_back({ParseFloat(w[4]), ParseFloat(w[5]), ParseFloat(w[6]), ParseFloat(w[7])});
      } else if (w[0] == "vt") {
        if (w.size() != 3) throw LoadError("a texture coordinate has u v");
        tex.push_back({ParseFloat(w[1]), ParseFloat(w[2])});
      } else if (w[0] == "vn") {
        if (w.size() != 4) throw LoadError("a normal has x y z");
        nrm.push_back({ParseFloat(w[1]), ParseFloat(w[2]), ParseFloat(w[3])});
      } else if (w[0] == "f") {
        if (w.size() != 4) throw LoadError("a face of a mesh asset is a triangle");
        for (size_t k = 1; k < 4; ++k) {
          // "a", "a/a", "a//a" or "a/a/a": every index of a corner names the same vertex.
          std::string_view corner = w[k];
          const size_t slash = corner.find('/');
          const int v = ParseIndex(corner.substr(0, slash));
          // Indices count from 1, and a face can use just the vertices listed above it. Negative,
          // relative indices are refused here, though LoadObj accepts them in general OBJ files.
          if (v < 1 || v > m->VertexCount()) throw LoadError("vertex index " + std::to_string(v) + " out of range");
          // Walks the parts after the first slash. For "5//5" the first part is empty and is
          // skipped, the second must be 5 again; "5/6/5" is refused.
          for (size_t s = slash; s != std::string_view::npos;) {
            const size_t next = corner.find('/', s + 1);
            std::string_view part = corner.substr(s + 1, next == std::string_view::npos ? std::string_view::npos : next - s - 1);
            if (!part.empty() && ParseIndex(part) != v)
              throw LoadError("corner \"" + std::string(corner) + "\" names different vertices");
            s = next;
          }
          m->triangles.push_back(v - 1);
        }
      } else {
        throw LoadError("unexpected \"" + std::string(w[0]) + "\" in a mesh asset");
      }
    }
    // The checks below concern the whole file, and 0 keeps the line prefix out of their message.
    lineNo = 0;
    // Corners carry a single index for all channels, so the lists are used as they stand and must
    // match the vertices one to one. A channel may also be absent.
    if (!tex.empty() && tex.size() != m->vertices.size())
      throw LoadError(std::to_string(tex.size()) + " texture coordinates for " + std::to_string(m->VertexCount()) + " vertices");
    if (!nrm.empty() && nrm.size() != m->vertices.size())
      throw LoadError(std::to_string(nrm.size()) + " normals for " + std::to_string(m->VertexCount()) + " vertices");
  } catch (const std::exception& e) {
    return Fail(path, (lineNo ? "line " + std::to_string(lineNo) + ": " : std::string()) + e.what(), error);
  }
  if (m->triangles.empty()) return Fail(path, "no faces", error);
  // The lists move over as read: without vt lines the mesh has no texture coordinates, and without
  // vn lines Finish computes the normals.
  m->uv = std::move(tex);
  m->normals = std::move(nrm);
  ToLeftHanded(*m);
  Finish(*m, path);
  return m;
}

// The text must begin with kMeshAssetHeader on a line of its own; IsMeshAssetText looks for
// exactly that when the file is loaded again.
const std::string& MeshAssetHeaderLines() {
  static const std::string lines = std::string(kMeshAssetHeader) + "\n# right-handed; one OBJ vertex per mesh vertex";
  return lines;
}
}  // namespace

std::string FormatMeshAsset(const Mesh& mesh, std::string* error) { return FormatMeshObj(mesh, MeshAssetHeaderLines(), error); }

// Returns an empty string on failure and sets *error when given. Success is never empty, since the
// name line is always written, and WriteMeshObjFile relies on that to tell the two apart.
std::string FormatMeshObj(const Mesh& mesh, std::string_view header, std::string* error) {
  std::string why;
  // IsValid accepts an empty mesh, so emptiness is tested apart; why is still empty in that case
  // and selects the other message.
  if (!mesh.IsValid(&why) || mesh.vertices.empty() || mesh.triangles.empty()) {
    if (error) *error = "mesh \"" + mesh.name + "\" cannot be written: " + (why.empty() ? "it has no triangles" : why);
    return {};
  }
  auto finite = [](const auto& list) {
    for (const auto& v : list)
      if (!v.IsFinite()) return false;
    return true;
  };
  bool coloursFinite = true;
  for (const Color& c : mesh.colors)
    coloursFinite = coloursFinite && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
  bool uvFinite = true;
  for (const Vector2& t : mesh.uv) uvFinite = uvFinite && std::isfinite(t.x) && std::isfinite(t.y);
  // Both readers refuse numbers that are not finite, so writing one would make a file that loads
  // as a placeholder.
  if (!finite(mesh.vertices) || !finite(mesh.normals) || !uvFinite || !coloursFinite) {
    if (error) *error = "mesh \"" + mesh.name + "\" cannot be written: it has a value that is not a finite number";
    return {};
  }
  std::string name = mesh.name.empty() ? std::string("mesh") : mesh.name;
  // A line break inside the name would start a new line in the file, and the rest of the name
  // would be read as a record.
  for (char& c : name)
    if (c == '\n' || c == '\r') c = ' ';
  std::string out = std::string(header) + "\no " + name + "\n";
  // Large enough for the longest line, a coloured vertex: seven numbers of at most 15 characters
  // each, with separators about 115.
  char line[256];
  const bool colours = !mesh.colors.empty();
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vector3& v = mesh.vertices[i];
    if (colours) {
      const Color& c = mesh.colors[i];
      // Nine significant digits are enough for a float to read back as exactly the same value.
      // Negating x undoes the mirror that loading applies.
      std::snprintf(line, sizeof line, "v %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", -v.x, v.y, v.z, c.r, c.g, c.b, c.a);
    } else {
      std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", -v.x, v.y, v.z);
    }
    out += line;
  }
  for (const Vector2& t : mesh.uv) {
    std::snprintf(line, sizeof line, "vt %.9g %.9g\n", t.x, t.y);
    out += line;
  }
  for (const Vector3& n : mesh.normals) {
    std::snprintf(line, sizeof line, "vn %.9g %.9g %.9g\n", -n.x, n.y, n.z);
    out += line;
  }
  const bool uv = !mesh.uv.empty(), nr = !mesh.normals.empty();
  // Appends one corner, turning the 0-based index into the file's 1-based one, repeated for each
  // channel present. Index 4 becomes " 5/5/5" with both channels, " 5//5" with normals alone.
  auto corner = [&](int i) {
    const int k = i + 1;
    if (uv && nr) std::snprintf(line, sizeof line, " %d/%d/%d", k, k, k);
    else if (uv) std::snprintf(line, sizeof line, " %d/%d", k, k);
    else if (nr) std::snprintf(line, sizeof line, " %d//%d", k, k);
    else std::snprintf(line, sizeof line, " %d", k);
    out += line;
  };
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    out += "f";
    // Triangle 0 1 2 is written as "f 1 3 2"; on loading, ToLeftHanded swaps the last two and
    // gives 0 1 2 again.
    corner(mesh.triangles[t]);
    corner(mesh.triangles[t + 2]);  // reversed winding for the right-handed file
    corner(mesh.triangles[t + 1]);
    out += "\n";
  }
  return out;
}

bool WriteMeshAsset(const Mesh& mesh, const std::string& path, std::string* error) {
  return WriteMeshObjFile(mesh, path, MeshAssetHeaderLines(), error);
}

bool WriteMeshObjFile(const Mesh& mesh, const std::string& path, std::string_view header, std::string* error) {
  std::string text = FormatMeshObj(mesh, header, error);
  // The mesh was refused and *error is already filled in; an existing file at path is not touched.
  if (text.empty()) return false;
  std::string why;
  // Success returns at once, and the two failures share the error report after the switch. Only
  // the rename message keeps the detail that came back in why.
  switch (ReplaceFileContent(path, text, ".writing", &why)) {
    case FileReplaceFailure::None: return true;
    case FileReplaceFailure::Write: why = "cannot write " + path; break;
    case FileReplaceFailure::Rename: why = "cannot replace " + path + ": " + why; break;
  }
  if (error) *error = why;
  return false;
}

MeshPtr LoadObj(const std::string& path, std::string* error) {
  bool ok = false;
  std::string why;
  std::string text = ReadAll(path, &ok, &why);
  if (!ok) return Fail(path, why, error);
  // Decided by content, not by extension: a mesh asset keeps its vertex order through the strict
  // reader, while the code below renumbers vertices in the order faces use them.
  if (IsMeshAssetText(text)) return ParseMeshAsset(text, path, error);
  // The file numbers positions, normals and texture coordinates separately, while a mesh has one
  // index per vertex. These lists hold the raw values until the faces combine them.
  std::vector<Vector3> pos, nrm;
  std::vector<Vector2> tex;
  auto m = std::make_shared<Mesh>();
  // One output vertex per distinct (v, vt, vn) triple.
  std::map<std::tuple<int, int, int>, int> seen;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  try {
    while (std::getline(lines, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::istringstream ls(line);
      std::string tag;
      if (!(ls >> tag) || tag[0] == '#') continue;
      // Reads the first n values and ignores what follows, so a v line with extra numbers such as
      // vertex colours loads with its position alone.
      auto readFloats = [&](int n, float* out) {
        for (int i = 0; i < n; ++i)
          if (!(ls >> out[i]) || !std::isfinite(out[i])) throw LoadError("bad number");
      };
      if (tag == "v") {
        float f[3];
        readFloats(3, f);
        pos.push_back({f[0], f[1], f[2]});
      } else if (tag == "vn") {
        float f[3];
        readFloats(3, f);
        nrm.push_back({f[0], f[1], f[2]});
      } else if (tag == "vt") {
        float f[2];
        readFloats(2, f);
        tex.push_back({f[0], f[1]});
      } else if (tag == "f") {
        std::vector<int> face;
        std::string corner;
        while (ls >> corner) {
          // Position, texture coordinate and normal, with 0 for a part left out, as the format
          // counts from 1. "7//3" gives 7, 0, 3.
          int idx[3] = {0, 0, 0};
          size_t start = 0;
          for (int k = 0; k < 3 && start <= corner.size(); ++k) {
            size_t slash = corner.find('/', start);
            std::string part = corner.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!part.empty()) idx[k] = ParseIndex(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
          }
          // Turns a file index into a 0-based one, or -1 when out of range. With 8 entries, -1
          // becomes 8 and then 7, the latest entry so far; -9 becomes 0 and is refused.
          auto resolve = [](int i, size_t n) -> int {
            if (i < 0) i = static_cast<int>(n) + i + 1;  // relative to the end
            if (i < 1 || i > static_cast<int>(n)) return -1;
            return i - 1;
          };
          int v = resolve(idx[0], pos.size());
          if (v < 0) throw LoadError("vertex index " + std::to_string(idx[0]) + " out of range");
          int t = idx[1] ? resolve(idx[1], tex.size()) : -1;
          int n = idx[2] ? resolve(idx[2], nrm.size()) : -1;
          // A missing part is allowed, but a given one that leads nowhere is a fault; idx tells
          // the two apart, since t is -1 in both cases.
          if (idx[1] && t < 0) throw LoadError("texture index " + std::to_string(idx[1]) + " out of range");
          if (idx[2] && n < 0) throw LoadError("normal index " + std::to_string(idx[2]) + " out of range");
          auto key = std::make_tuple(v, t, n);
          auto it = seen.find(key);
          // A cube with 8 positions and a normal per face ends up with 24 vertices, as each
          // position is met with three normals; corners that agree in all three parts share one
          // vertex.
          if (it == seen.end()) {
            it = seen.emplace(key, m->VertexCount()).first;
            m->vertices.push_back(pos[v]);
            // Missing values are filled with zeros so the lists stay as long as the vertices. A
            // zero normal also serves as the mark looked for after the loop.
            m->uv.push_back(t >= 0 ? tex[t] : Vector2{});
            m->normals.push_back(n >= 0 ? nrm[n] : Vector3{});
          }
          face.push_back(it->second);
        }
        if (face.size() < 3) throw LoadError("a face needs at least 3 corners");
        // Splits the face into a fan around its first corner: four corners give 0 1 2 and 0 2 3.
        // This suits convex faces.
        for (size_t i = 1; i + 1 < face.size(); ++i)
          m->triangles.insert(m->triangles.end(), {face[0], face[i], face[i + 1]});
      } else if (tag == "o" || tag == "g") {
        // The first o or g line with a name decides, and just its first word is taken.
        if (m->name.empty()) ls >> m->name;
      }
      // Materials, smoothing groups and lines are ignored.
    }
  } catch (const std::exception& e) {
    return Fail(path, "line " + std::to_string(lineNo) + ": " + e.what(), error);
  }
  if (m->triangles.empty()) return Fail(path, "no faces", error);
  // Normals missing on some corners: recompute them all.
  bool allNormals = !nrm.empty();
  for (auto& n : m->normals)
    if (n == Vector3::Zero()) allNormals = false;
  // The empty list no longer matches the vertex count, which makes Finish compute all normals
  // after the winding has been swapped.
  if (!allNormals) m->normals.clear();
  ToLeftHanded(*m);
  Finish(*m, path);
  return m;
}

namespace {

using nlohmann::json;

// Four characters carry 24 bits, which is three bytes. Decoding stops at '=', and bits too few for
// a byte are dropped: "TQ==" holds 12 bits, gives the byte 0x4D and leaves 4. Spaces and line
// breaks are refused like other foreign characters.
std::vector<uint8_t> DecodeBase64(std::string_view s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  int buf = 0, bits = 0;
  for (char c : s) {
    if (c == '=') break;
    int v = val(c);
    if (v < 0) throw LoadError("bad base64 data");
    buf = (buf << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((buf >> bits) & 0xff));
    }
  }
  return out;
}

// The most elements one accessor, and all primitives of a mesh together, may hold: the vertex
// limit of generated meshes. It keeps every offset product below 2^32 (stride <= 252), so the
// bounds arithmetic below cannot wrap.
constexpr uint64_t kMaxGltfElements = uint64_t{1} << 24;

// A whole number from 0 to max, from a field of the document; throws naming the field. A float
// (1e20, 3.5) is refused rather than converted.
uint64_t Whole(const json& j, const std::string& where, uint64_t max) {
  uint64_t v = 0;
  // Unsigned is tested first because the JSON library also counts unsigned numbers as integers;
  // read as int64_t, a very large one would look negative.
  if (j.is_number_unsigned()) {
    v = j.get<uint64_t>();
  } else if (j.is_number_integer()) {
    if (j.get<int64_t>() < 0) throw LoadError(where + " is negative");
    v = static_cast<uint64_t>(j.get<int64_t>());
  } else {
    throw LoadError(where + " must be a whole number, got " + JsonExcerpt(j, 30));
  }
  if (v > max) throw LoadError(where + " is " + std::to_string(v) + ", beyond " + std::to_string(max));
  return v;
}

// The reference points into the document, so it holds only while the document is alive and
// unchanged.
const json& Field(const json& obj, const char* key, const std::string& where) {
  if (!obj.is_object()) throw LoadError(where + " must be an object");
  auto it = obj.find(key);
  if (it == obj.end()) throw LoadError(where + " has no \"" + key + "\"");
  return *it;
}

const json& Item(const json& doc, const char* list, const json& index, const std::string& where) {
  auto it = doc.find(list);
  // Refusing an empty list first keeps size() - 1, the highest index allowed below, from wrapping
  // around.
  if (it == doc.end() || !it->is_array() || it->empty()) throw LoadError(where + " names an entry of \"" + list + "\", but there are none");
  return (*it)[Whole(index, where, it->size() - 1)];
}

// The parsed document with its buffers' bytes. LoadGltf fills buffers in document order before the
// first Read, because buffer views refer to them by position.
struct Gltf {
  json doc;
  std::vector<std::vector<uint8_t>> buffers;

  // Reads accessor a as count x comps numbers (floats, or whole numbers for indices). Every offset,
  // stride and count is checked against the real size of the buffer before a byte is read.
  template <class T>
  std::vector<T> Read(const json& index, int wantComps, const std::string& use) {
    const std::string at = "accessor " + JsonExcerpt(index, 20) + " (" + use + ")";
    const json& acc = Item(doc, "accessors", index, use);
    const uint64_t count = Whole(Field(acc, "count", at), at + ": count", kMaxGltfElements);
    const uint64_t ctype = Whole(Field(acc, "componentType", at), at + ": componentType", 0xffff);
    const json& typeField = Field(acc, "type", at);
    const std::string type = typeField.is_string() ? typeField.get<std::string>() : "";
    // An unknown type gives 0, which matches no wanted count and is refused with the mismatches.
    const int comps = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 0;
    if (comps != wantComps) throw LoadError(at + " has type " + JsonExcerpt(typeField, 20));
    // This list and the switch below must cover the same codes. A code without a size is refused
    // here, so the switch needs no default.
    const uint64_t csize = ctype == 5126 || ctype == 5125 ? 4 : ctype == 5123 || ctype == 5122 ? 2 : ctype == 5121 || ctype == 5120 ? 1 : 0;
    if (!csize) throw LoadError(at + ": unsupported component type " + std::to_string(ctype));
    if (!acc.contains("bufferView")) return std::vector<T>(count * comps);  // all zeros
    const json& view = Item(doc, "bufferViews", acc["bufferView"], at + ": bufferView");
    const std::string vat = at + ": bufferView";
    if (buffers.empty()) throw LoadError(vat + " names a buffer, but there are none");
    const auto& data = buffers[Whole(Field(view, "buffer", vat), vat + ": buffer", buffers.size() - 1)];
    const uint64_t size = data.size();
    // Each limit is what the previous check left over, so the subtractions cannot go below zero.
    // In a buffer of 100 bytes, a view at offset 40 may be at most 60 long, and the accessor may
    // start at most at the view's length.
    const uint64_t viewOffset = view.contains("byteOffset") ? Whole(view["byteOffset"], vat + ": byteOffset", size) : 0;
    const uint64_t viewLength =
        view.contains("byteLength") ? Whole(view["byteLength"], vat + ": byteLength", size - viewOffset) : size - viewOffset;
    const uint64_t elem = csize * comps;
    uint64_t stride = view.contains("byteStride") ? Whole(view["byteStride"], vat + ": byteStride", 252) : 0;
    // Without a stride the elements lie back to back: three floats are 12 bytes apart.
    if (!stride) stride = elem;
    if (stride < elem) throw LoadError(vat + ": byteStride " + std::to_string(stride) + " is smaller than one element");
    const uint64_t accOffset = acc.contains("byteOffset") ? Whole(acc["byteOffset"], at + ": byteOffset", viewLength) : 0;
    // The last element needs its own bytes, not a full stride: 3 elements of 12 bytes at stride 16
    // need 16 * 2 + 12 = 44 bytes. Zero elements are let through first, as count - 1 would wrap.
    if (count > 0 && stride * (count - 1) + elem > viewLength - accOffset)
      throw LoadError(at + " reaches past its buffer view");
    const uint8_t* base = data.data() + viewOffset + accOffset;
    std::vector<T> out(count * comps);
    for (uint64_t i = 0; i < count; ++i)
      for (int c = 0; c < comps; ++c) {
        // The address may not be aligned for the type, which is why the values wider than a byte
        // are copied out with memcpy.
        const uint8_t* p = base + stride * i + csize * c;
        // A double holds each of these types exactly, the full range of uint32_t included, so the
        // detour loses nothing.
        double v = 0;
        switch (ctype) {
          case 5126: { float f; std::memcpy(&f, p, 4); v = f; break; }
          case 5125: { uint32_t u; std::memcpy(&u, p, 4); v = u; break; }
          case 5123: { uint16_t u; std::memcpy(&u, p, 2); v = u; break; }
          case 5122: { int16_t s; std::memcpy(&s, p, 2); v = s; break; }
          case 5121: v = *p; break;
          case 5120: v = static_cast<int8_t>(*p); break;
        }
        // The requested type decides the rule: floats must be finite, and a request for whole
        // numbers refuses float data instead of rounding it.
        if constexpr (std::is_floating_point_v<T>) {
          if (!std::isfinite(v)) throw LoadError(at + " holds a value that is not a finite number");
        } else {
          if (ctype == 5126) throw LoadError(at + ": indices must be whole numbers, not floats");
        }
        out[i * comps + c] = static_cast<T>(v);
      }
    return out;
  }
};

}  // namespace

MeshPtr LoadGltf(const std::string& path, std::string* error) {
  bool ok = false;
  std::string why;
  std::string bytes = ReadAll(path, &ok, &why);
  if (!ok) return Fail(path, why, error);
  Gltf g;
  // Bytes of the binary chunk. It stays empty for a plain .gltf file or a .glb without such a
  // chunk.
  std::vector<uint8_t> glbBin;
  // Recognised by its first bytes, whatever the extension; a file without them is taken as JSON
  // text as a whole.
  bool glb = bytes.size() >= 12 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  std::string_view jsonText = bytes;
  try {
    if (glb) {
      // Header, then a JSON chunk and an optional BIN chunk.
      size_t pos = 12;
      jsonText = {};
      bool haveJson = false;
      while (pos + 8 <= bytes.size()) {
        uint32_t len, type;
        std::memcpy(&len, bytes.data() + pos, 4);
        std::memcpy(&type, bytes.data() + pos + 4, 4);
        pos += 8;
        // Compared with what is left rather than by adding len to pos, so a huge length is caught
        // without overflow.
        if (len > bytes.size() - pos) throw LoadError("truncated chunk");
        // The first JSON chunk counts. The view points into bytes, which must stay unchanged until
        // the text is parsed. Chunks of other types are stepped over.
        if (type == 0x4E4F534A && !haveJson) jsonText = std::string_view(bytes).substr(pos, len), haveJson = true;
        else if (type == 0x004E4942) glbBin.assign(bytes.begin() + pos, bytes.begin() + pos + len);
        pos += len;
        // Chunks start at multiples of 4: position 27 moves on by 1, while 28 stays, thanks to the
        // outer remainder.
        pos += (4 - pos % 4) % 4;
      }
      if (!haveJson || jsonText.empty()) throw LoadError("no JSON chunk");
    }
  } catch (const std::exception& e) {
    return Fail(path, e.what(), error);
  }
  JsonFault fault;
  if (!ParseJsonText(jsonText, &g.doc, &fault)) return Fail(path, fault.After("malformed JSON"), error);
  auto m = std::make_shared<Mesh>();
  try {
    if (!g.doc.is_object()) throw LoadError("the document must be a JSON object");
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (g.doc.contains("buffers")) {
      const json& buffers = g.doc["buffers"];
      if (!buffers.is_array()) throw LoadError("\"buffers\" must be a list");
      for (const json& b : buffers) {
        if (!b.is_object() || !b.contains("uri")) {
          // A buffer without a uri stands for the binary chunk. It is added even when that is
          // empty, to keep the later buffers at their positions; reading elements from it then
          // fails the bounds check in Read.
          g.buffers.push_back(glbBin);
          continue;
        }
        if (!b["uri"].is_string()) throw LoadError("a buffer's uri must be a string");
        const std::string uri = b["uri"].get<std::string>();
        const std::string shown = JsonExcerpt(b["uri"], 60);
        // True only when the uri starts with "data:"; the bytes are then in the uri itself, as
        // base64 after the first comma.
        if (uri.rfind("data:", 0) == 0) {
          size_t comma = uri.find(',');
          if (comma == std::string::npos || uri.find(";base64") == std::string::npos)
            throw LoadError("unsupported data URI");
          g.buffers.push_back(DecodeBase64(std::string_view(uri).substr(comma + 1)));
        } else {
          // Links are resolved first: a buffer that leads out of the file's folder is never opened,
          // and nothing of what it points at is shown.
          std::filesystem::path file;
          std::string bwhy;
          if (!ResolveBelow(dir, uri, "the glTF file's folder", &file, &bwhy)) throw LoadError("buffer " + bwhy);
          std::string data;
          if (!ReadRegularFile(file, &data, &bwhy)) throw LoadError("buffer " + shown + " " + bwhy);
          g.buffers.emplace_back(data.begin(), data.end());
        }
      }
    }
    const json& meshes = Field(g.doc, "meshes", "the document");
    if (!meshes.is_array() || meshes.empty()) throw LoadError("no meshes");
    const json& mesh = meshes[0];
    if (!mesh.is_object()) throw LoadError("mesh 0 must be an object");
    if (mesh.contains("name") && mesh["name"].is_string()) m->name = mesh["name"].get<std::string>();
    const json& prims = Field(mesh, "primitives", "mesh 0");
    if (!prims.is_array()) throw LoadError("mesh 0: \"primitives\" must be a list");
    // Every triangle primitive of the first mesh, merged.
    uint64_t total = 0;
    for (const json& prim : prims) {
      if (!prim.is_object()) throw LoadError("a primitive must be an object");
      // 4 means triangles, which is also what an absent mode means. Points, lines, strips and fans
      // are passed over, and a mesh made of those alone ends as "no triangles".
      if (prim.contains("mode") && Whole(prim["mode"], "a primitive's mode", 6) != 4) continue;
      const json& attrs = Field(prim, "attributes", "a primitive");
      std::vector<float> p = g.Read<float>(Field(attrs, "POSITION", "a primitive's attributes"), 3, "POSITION");
      size_t n = p.size() / 3;
      total += n;
      // Checked before this primitive's vertices are added. The cap also keeps vertex indices well
      // inside an int.
      if (total > kMaxGltfElements) throw LoadError("more than " + std::to_string(kMaxGltfElements) + " vertices");
      std::vector<float> nr, uv;
      if (attrs.contains("NORMAL")) nr = g.Read<float>(attrs["NORMAL"], 3, "NORMAL");
      if (attrs.contains("TEXCOORD_0")) uv = g.Read<float>(attrs["TEXCOORD_0"], 2, "TEXCOORD_0");
      // Each primitive counts its vertices from 0, so its indices are shifted by what is already
      // merged: after a first primitive of 100 vertices, index 5 becomes 105.
      int base = m->VertexCount();
      for (size_t i = 0; i < n; ++i) {
        m->vertices.push_back({p[i * 3], p[i * 3 + 1], p[i * 3 + 2]});
        if (!m->vertices.back().IsFinite()) throw LoadError("non-finite position");
        // Primitives may differ in the channels they have. Zeros keep the merged lists the same
        // length, and a zero normal causes all normals to be recomputed below.
        m->normals.push_back(nr.size() == n * 3 ? Vector3{nr[i * 3], nr[i * 3 + 1], nr[i * 3 + 2]} : Vector3{});
        m->uv.push_back(uv.size() == n * 2 ? Vector2{uv[i * 2], uv[i * 2 + 1]} : Vector2{});
      }
      std::vector<int64_t> idx;
      // Read as int64_t, which holds each 32-bit index as well as the negative values a signed
      // type can carry. Without indices, the vertices form triangles in the order they are stored.
      if (prim.contains("indices")) idx = g.Read<int64_t>(prim["indices"], 1, "indices");
      else
        for (size_t i = 0; i < n; ++i) idx.push_back(static_cast<int64_t>(i));
      if (idx.size() % 3) throw LoadError("index count is not a multiple of 3");
      if (m->triangles.size() + idx.size() > 3 * kMaxGltfElements)
        throw LoadError("more than " + std::to_string(kMaxGltfElements) + " triangles");
      for (int64_t i : idx) {
        // Compared with this primitive's own count, so an index cannot reach into the vertices of
        // another primitive.
        if (i < 0 || i >= static_cast<int64_t>(n)) throw LoadError("index " + std::to_string(i) + " out of range");
        m->triangles.push_back(base + static_cast<int>(i));
      }
    }
  } catch (const std::bad_alloc&) {
    // Must come before the general handler, which would also catch std::bad_alloc and show the
    // library's own text.
    return Fail(path, "too large to hold in memory", error);
  } catch (const std::exception& e) {
    return Fail(path, e.what(), error);
  }
  if (m->triangles.empty()) return Fail(path, "no triangles", error);
  bool allNormals = true;
  for (auto& n : m->normals)
    if (n == Vector3::Zero()) allNormals = false;
  // One missing normal drops them all, so the shading comes from a single method across the merged
  // mesh; Finish fills the list again.
  if (!allNormals) m->normals.clear();
  ToLeftHanded(*m);
  Finish(*m, path);
  return m;
}

MeshPtr LoadMeshFile(const std::string& path, std::string* error) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Lets "Rock.OBJ" load like "rock.obj". The cast matters because tolower is undefined for
  // negative values, which a plain char can hold.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".obj") return LoadObj(path, error);
  // Both extensions share one loader, which tells the text form from the binary one by the file's
  // content.
  if (ext == ".gltf" || ext == ".glb") return LoadGltf(path, error);
  return Fail(path, "unknown mesh format \"" + ext + "\" (expected .obj, .gltf or .glb)", error);
}

}  // namespace sb
