#include "platform/geometry/half_edge_mesh.h"

#include <bit>
#include <cmath>

#include "platform/geometry/geometry_util.h"

namespace sb::geometry {

using detail::FaceNormal;
using detail::FloatBits;
using detail::Mix64;

namespace {

// Merges vertices whose positions are bit-identical; fills remap[v] with the merged index.
std::vector<Vector3> WeldExact(const std::vector<Vector3>& in, std::vector<int>& remap) {
  const size_t n = in.size();
  size_t cap = std::bit_ceil(n * 2 + 2);
  std::vector<int> table(cap, -1);
  std::vector<Vector3> out;
  out.reserve(n);
  remap.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector3 p = in[i];
    uint32_t bx = FloatBits(p.x), by = FloatBits(p.y), bz = FloatBits(p.z);
    uint64_t h = Mix64((uint64_t(bx) << 32 | by) ^ Mix64(bz));
    size_t slot = h & (cap - 1);
    while (true) {
      int id = table[slot];
      if (id < 0) {
        id = static_cast<int>(out.size());
        table[slot] = id;
        out.push_back({p.x + 0.0f, p.y + 0.0f, p.z + 0.0f});
        remap[i] = id;
        break;
      }
      const Vector3 q = out[id];
      if (FloatBits(q.x) == bx && FloatBits(q.y) == by && FloatBits(q.z) == bz) {
        remap[i] = id;
        break;
      }
      slot = (slot + 1) & (cap - 1);
    }
  }
  return out;
}

// Pairs a->b with b->a when each occurs exactly once; everything else stays -1.
void PairOpposites(HalfEdgeMesh& m) {
  const int nv = static_cast<int>(m.positions.size());
  const int nh = static_cast<int>(m.corner.size());
  std::vector<int> start(nv + 1, 0);
  for (int h = 0; h < nh; ++h) ++start[m.corner[h] + 1];
  for (int v = 0; v < nv; ++v) start[v + 1] += start[v];
  std::vector<int> out(nh);
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int h = 0; h < nh; ++h) out[fill[m.corner[h]]++] = h;

  // Target vertex of each outgoing half-edge, in the same order as out.
  std::vector<int> outTarget(nh);
  for (int i = 0; i < nh; ++i) outTarget[i] = m.Target(out[i]);

  for (int h = 0; h < nh; ++h) {
    if (m.opposite[h] >= 0) continue;
    const int a = m.corner[h], b = m.Target(h);
    int same = 0, reverse = 0, candidate = -1;
    for (int i = start[a]; i < start[a + 1] && same < 2; ++i)
      if (outTarget[i] == b) ++same;
    for (int i = start[b]; i < start[b + 1] && reverse < 2; ++i)
      if (outTarget[i] == a) {
        ++reverse;
        candidate = out[i];
      }
    if (same == 1 && reverse == 1) {
      m.opposite[h] = candidate;
      m.opposite[candidate] = h;
    }
  }
}

}  // namespace

int HalfEdgeMesh::LiveFaceCount() const {
  int n = 0;
  for (uint8_t a : faceAlive) n += a;
  return n;
}

std::optional<HalfEdgeMesh> HalfEdgeMesh::Build(const IndexedMesh& mesh, PairingMode mode, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<HalfEdgeMesh> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (mode != PairingMode::Precise && mode != PairingMode::Fast && mode != PairingMode::None)
    return fail("unknown pairing mode " + std::to_string(static_cast<int>(mode)));
  if (mesh.vertices.empty() || mesh.triangles.empty()) return fail("the mesh has no triangles");
  if (mesh.triangles.size() % 3 != 0) return fail("the triangle list length is not a multiple of 3");
  const int nv = static_cast<int>(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    if (!mesh.vertices[i].IsFinite()) return fail("vertex " + std::to_string(i) + " is not finite");
  for (size_t i = 0; i < mesh.triangles.size(); ++i) {
    int t = mesh.triangles[i];
    if (t < 0 || t >= nv)
      return fail("triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(t) + ", out of range");
  }

  HalfEdgeMesh m;
  m.pairing = mode;
  std::vector<int> remap;
  if (mode == PairingMode::Precise) {
    m.positions = WeldExact(mesh.vertices, remap);
  } else {
    m.positions = mesh.vertices;
    remap.resize(nv);
    for (int i = 0; i < nv; ++i) remap[i] = i;
  }
  m.vertexAlive.assign(m.positions.size(), 1);
  m.corner.reserve(mesh.triangles.size());
  for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
    int a = remap[mesh.triangles[i]], b = remap[mesh.triangles[i + 1]], c = remap[mesh.triangles[i + 2]];
    if (a == b || b == c || c == a) {
      ++m.droppedTriangles;
      continue;
    }
    m.corner.insert(m.corner.end(), {a, b, c});
  }
  if (m.corner.empty()) return fail("every triangle repeats a vertex");
  m.faceAlive.assign(m.corner.size() / 3, 1);
  m.opposite.assign(m.corner.size(), -1);
  if (mode != PairingMode::None) PairOpposites(m);
  return m;
}

namespace {

// Groups vertices whose positions agree within tol on every axis (transitively), with a hash grid
// of cells 64 * tol wide: a point only probes the neighbour cells it is within tol of, which for
// almost every point is none.
class ToleranceClusters {
 public:
  ToleranceClusters(const std::vector<Vector3>& pos, const std::vector<int>& used, float tol)
      : pos_(pos), parent_(pos.size(), -1), tol_(tol), cell_(64.0 * tol), inv_(1.0 / cell_) {
    cap_ = std::bit_ceil(used.size() * 2 + 2);
    table_.assign(cap_, -1);
    next_.assign(pos.size(), -1);
    key_.resize(pos.size());
    for (int v : used) {
      parent_[v] = v;
      key_[v] = CellOf(pos_[v]);
      Insert(v);
    }
  }

  int Find(int v) {
    while (parent_[v] != v) {
      parent_[v] = parent_[parent_[v]];
      v = parent_[v];
    }
    return v;
  }

 private:
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  Key CellOf(Vector3 p) const {
    return {static_cast<int64_t>(std::floor(p.x * inv_)), static_cast<int64_t>(std::floor(p.y * inv_)),
            static_cast<int64_t>(std::floor(p.z * inv_))};
  }
  size_t Slot(Key k) const {
    return Mix64(uint64_t(k.x) * 0x9E3779B97F4A7C15ULL ^ Mix64(uint64_t(k.y)) ^ (uint64_t(k.z) << 21)) & (cap_ - 1);
  }
  // Head vertex of the cell's chain, or -1; with create, the slot is claimed for v.
  int& Head(Key k, bool* found) {
    size_t s = Slot(k);
    while (true) {
      int id = table_[s];
      if (id < 0) {
        *found = false;
        return table_[s];
      }
      if (key_[id] == k) {
        *found = true;
        return table_[s];
      }
      s = (s + 1) & (cap_ - 1);
    }
  }
  void Insert(int v) {
    const Vector3 p = pos_[v];
    const Key k = key_[v];
    int range[3][2];
    for (int axis = 0; axis < 3; ++axis) {
      double c = axis == 0 ? k.x : axis == 1 ? k.y : k.z;
      double lo = c * cell_, hi = (c + 1) * cell_;
      range[axis][0] = (p[axis] - lo <= tol_) ? -1 : 0;
      range[axis][1] = (hi - p[axis] <= tol_) ? 1 : 0;
    }
    for (int dx = range[0][0]; dx <= range[0][1]; ++dx)
      for (int dy = range[1][0]; dy <= range[1][1]; ++dy)
        for (int dz = range[2][0]; dz <= range[2][1]; ++dz) {
          bool found;
          int& head = Head({k.x + dx, k.y + dy, k.z + dz}, &found);
          if (!found) continue;
          for (int u = head; u >= 0; u = next_[u]) {
            const Vector3 q = pos_[u];
            if (std::fabs(q.x - p.x) <= tol_ && std::fabs(q.y - p.y) <= tol_ && std::fabs(q.z - p.z) <= tol_)
              Union(u, v);
          }
        }
    bool found;
    int& head = Head(k, &found);
    next_[v] = found ? head : -1;
    head = v;
  }
  void Union(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (a < b) parent_[b] = a; else parent_[a] = b;
  }

  const std::vector<Vector3>& pos_;
  std::vector<int> parent_;
  std::vector<int> table_;
  std::vector<int> next_;
  std::vector<Key> key_;
  size_t cap_ = 0;
  float tol_;
  double cell_, inv_;
};

bool NormalsAgree(Vector3 a, Vector3 b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace

IndexedMesh HalfEdgeMesh::ToIndexedMesh(const std::string& name, VertexSharing sharing) const {
  IndexedMesh out;
  out.name = name;
  const int nf = FaceSlots();
  const int live = LiveFaceCount();
  out.triangles.reserve(size_t(live) * 3);

  if (sharing == VertexSharing::Hard) {
    out.vertices.reserve(size_t(live) * 3);
    out.normals.reserve(size_t(live) * 3);
    for (int f = 0; f < nf; ++f) {
      if (!faceAlive[f]) continue;
      Vector3 a = positions[corner[3 * f]], b = positions[corner[3 * f + 1]], c = positions[corner[3 * f + 2]];
      Vector3 n = FaceNormal(a, b, c);
      for (Vector3 p : {a, b, c}) {
        out.triangles.push_back(static_cast<int>(out.vertices.size()));
        out.vertices.push_back(p);
        out.normals.push_back(n);
      }
    }
    return out;
  }

  std::vector<int> used;
  {
    std::vector<uint8_t> seen(positions.size(), 0);
    for (int f = 0; f < nf; ++f) {
      if (!faceAlive[f]) continue;
      for (int k = 0; k < 3; ++k) {
        int v = corner[3 * f + k];
        if (!seen[v]) {
          seen[v] = 1;
          used.push_back(v);
        }
      }
    }
  }
  ToleranceClusters clusters(positions, used, kSharingTolerance);

  if (sharing == VertexSharing::Soft) {
    std::vector<int> index(positions.size(), -1);
    std::vector<Vector3> normalSum;
    for (int f = 0; f < nf; ++f) {
      if (!faceAlive[f]) continue;
      Vector3 a = positions[corner[3 * f]], b = positions[corner[3 * f + 1]], c = positions[corner[3 * f + 2]];
      Vector3 area = Vector3::Cross(b - a, c - a);
      for (int k = 0; k < 3; ++k) {
        int root = clusters.Find(corner[3 * f + k]);
        if (index[root] < 0) {
          index[root] = static_cast<int>(out.vertices.size());
          out.vertices.push_back(positions[root]);
          normalSum.push_back({});
        }
        normalSum[index[root]] += area;
        out.triangles.push_back(index[root]);
      }
    }
    // Area-weighted average direction, normalised in double.
    out.normals.resize(normalSum.size());
    for (size_t i = 0; i < normalSum.size(); ++i) {
      Vector3 s = normalSum[i];
      double len = std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z);
      out.normals[i] = len > 0 ? Vector3{float(s.x / len), float(s.y / len), float(s.z / len)} : Vector3{};
    }
    return out;
  }

  // HardSoft: within a position cluster, one output vertex per distinct face normal.
  std::vector<int> firstOut(positions.size(), -1);
  std::vector<int> nextOut;
  for (int f = 0; f < nf; ++f) {
    if (!faceAlive[f]) continue;
    Vector3 a = positions[corner[3 * f]], b = positions[corner[3 * f + 1]], c = positions[corner[3 * f + 2]];
    Vector3 n = FaceNormal(a, b, c);
    for (int k = 0; k < 3; ++k) {
      int root = clusters.Find(corner[3 * f + k]);
      int found = -1;
      for (int o = firstOut[root]; o >= 0; o = nextOut[o])
        if (NormalsAgree(out.normals[o], n, kSharingTolerance)) {
          found = o;
          break;
        }
      if (found < 0) {
        found = static_cast<int>(out.vertices.size());
        out.vertices.push_back(positions[root]);
        out.normals.push_back(n);
        nextOut.push_back(firstOut[root]);
        firstOut[root] = found;
      }
      out.triangles.push_back(found);
    }
  }
  return out;
}

}  // namespace sb::geometry
