/*
 * Turns an indexed triangle list into half-edge arrays and back. Build checks its input first, so
 * later steps can index without testing, then sends each source vertex through remap (welded or
 * identity), drops triangles that repeat a vertex and pairs opposites once the corner list has its
 * final length. ToIndexedMesh works from the live faces: Hard copies corners straight out, while
 * Soft and HardSoft first group the used vertices by position and then share output vertices
 * within a group. The two directions match positions differently: welding compares exact bits,
 * converting back allows a tolerance.
 */
#include "platform/geometry/half_edge_mesh.h"

#include <algorithm>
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
  // A power of two lets the mask cap - 1 stand in for a modulo, and a size above 2n leaves empty
  // slots, which is what ends the probe loop. Three vertices give bit_ceil(8) = 8 slots and mask
  // 7.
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
        // Adding 0.0f stores -0 as +0, so the merged position doesn't depend on which sign came
        // first.
        out.push_back({p.x + 0.0f, p.y + 0.0f, p.z + 0.0f});
        remap[i] = id;
        break;
      }
      // Different positions can land on the same slot, so the bits are compared before merging; a
      // mismatch moves on to the next slot.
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

// Pairs a->b with b->a when each occurs exactly once; everything else stays -1. Half-edges are
// bucketed by origin; each edge is examined once, from the half-edge whose origin is the lower
// vertex (an edge with no such half-edge has no b->a and stays unpaired anyway).
void PairOpposites(HalfEdgeMesh& m) {
  const int nv = static_cast<int>(m.positions.size());
  const int nh = static_cast<int>(m.corner.size());
  const int* corner = m.corner.data();
  // Counts go one place up so that the running sum turns them into ranges: v's half-edges end up
  // in out[start[v]] to out[start[v + 1] - 1]. Faces (0,1,2) and (0,2,3) give start = 0, 2, 3, 5,
  // 6.
  std::vector<int> start(nv + 1, 0);
  for (int h = 0; h < nh; ++h) ++start[corner[h] + 1];
  for (int v = 0; v < nv; ++v) start[v + 1] += start[v];
  // Outgoing half-edges with their targets, grouped by origin.
  struct Out {
    int target, h;
  };
  std::vector<Out> out(nh);
  {
    // Write cursors are a separate copy because they advance while filling, and start is still
    // needed for the lookups below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int h = 0; h < nh; h += 3) {
      const int a = corner[h], b = corner[h + 1], c = corner[h + 2];
      out[fill[a]++] = {b, h};
      out[fill[b]++] = {c, h + 1};
      out[fill[c]++] = {a, h + 2};
    }
  }
  int* opposite = m.opposite.data();
  for (int a = 0; a < nv; ++a) {
    const int aBegin = start[a], aEnd = start[a + 1];
    for (int i = aBegin; i < aEnd; ++i) {
      const int b = out[i].target;
      if (b < a) continue;
      int same = 0;
      // The count includes entry i itself, so 1 means that no other face runs a->b.
      for (int j = aBegin; j < aEnd; ++j) same += out[j].target == b;
      if (same != 1) continue;
      int reverse = 0, candidate = -1;
      for (int j = start[b], e = start[b + 1]; j < e; ++j)
        if (out[j].target == a) {
          ++reverse;
          candidate = out[j].h;
        }
      // With faces (0,1,2) and (0,2,3), half-edge 3 runs 0->2 and half-edge 2 runs 2->0, so
      // opposite[3] = 2 and opposite[2] = 3. Writing both sides together keeps the links
      // symmetric.
      if (reverse == 1) {
        opposite[out[i].h] = candidate;
        opposite[candidate] = out[i].h;
      }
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
  // An enum with a fixed underlying type can hold any int32_t, so a value cast from a number has
  // to be checked here.
  if (mode != PairingMode::Precise && mode != PairingMode::Fast && mode != PairingMode::None)
    return fail("unknown pairing mode " + std::to_string(static_cast<int>(mode)));
  if (mesh.vertices.empty() || mesh.triangles.empty()) return fail("the mesh has no triangles");
  if (mesh.triangles.size() % 3 != 0) return fail("the triangle list length is not a multiple of 3");
  const int nv = static_cast<int>(mesh.vertices.size());
  // ToIndexedMesh later converts coordinates to integer grid cells, and that conversion is
  // undefined for NaN and infinity.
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
    // An identity remap lets the triangle loop below serve all modes.
    m.positions = mesh.vertices;
    remap.resize(nv);
    for (int i = 0; i < nv; ++i) remap[i] = i;
  }
  m.vertexAlive.assign(m.positions.size(), 1);
  m.corner.resize(mesh.triangles.size());
  size_t kept = 0;
  for (size_t i = 0; i < mesh.triangles.size(); i += 3) {
    int a = remap[mesh.triangles[i]], b = remap[mesh.triangles[i + 1]], c = remap[mesh.triangles[i + 2]];
    // Tested after remapping, so welding can drop a triangle with three different source indices:
    // if vertices 1 and 4 coincide, (1,4,2) becomes (1,1,2).
    if (a == b || b == c || c == a) {
      ++m.droppedTriangles;
      continue;
    }
    // Kept triangles are packed to the front, so face numbers can differ from source triangle
    // numbers: when triangle 1 of three is dropped, triangle 2 becomes face 1.
    m.corner[kept] = a;
    m.corner[kept + 1] = b;
    m.corner[kept + 2] = c;
    kept += 3;
  }
  m.corner.resize(kept);
  if (m.corner.empty()) return fail("every triangle repeats a vertex");
  m.faceAlive.assign(m.corner.size() / 3, 1);
  m.opposite.assign(m.corner.size(), -1);
  if (mode != PairingMode::None) PairOpposites(m);
  return m;
}

namespace {

// Groups vertices whose positions agree within tol on every axis (transitively), with a hash grid
// of cells 64 * tol wide: a point only probes the neighbour cells it is within tol of, which for
// almost every point is none. A table slot holds a tag of the cell's hash next to the head of the
// cell's vertex chain, so probing an empty or foreign cell touches only the table.
class ToleranceClusters {
 public:
  // Vertices go in one at a time and are compared with those already present, so a close pair is
  // found when its second member arrives. Only the used vertices become their own parent here, so
  // Find must be called with those alone.
  ToleranceClusters(const Vector3* pos, size_t count, const std::vector<int>& used, float tol)
      : pos_(pos), parent_(count), next_(count), tol_(tol), cell_(64.0 * tol), inv_(1.0 / cell_) {
    cap_ = std::bit_ceil(used.size() * 2 + 2);
    table_.assign(cap_, Slot{0, -1});
    for (int v : used) {
      parent_[v] = v;
      Insert(v);
    }
  }

  // Whether any two vertices were joined; when not, every vertex is its own cluster.
  bool AnyJoined() const { return joined_; }

  // Each step points v at its grandparent, which shortens the path for later calls: with 5 -> 3 ->
  // 1, Find(5) sets parent_[5] to 1 and returns 1.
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
  struct Slot {
    uint32_t tag;
    int head;  // -1: empty
  };
  // The cast truncates toward zero, so negative fractions need one less: -0.5 casts to 0 and
  // becomes -1, while -2.0 stays -2. Without this, the cells on both sides of zero would merge
  // into one of double width.
  static int64_t Floor(double x) {
    int64_t t = static_cast<int64_t>(x);
    return t - (x < static_cast<double>(t));
  }
  Key CellOf(Vector3 p) const { return {Floor(p.x * inv_), Floor(p.y * inv_), Floor(p.z * inv_)}; }
  static uint64_t Hash(Key k) {
    return Mix64(uint64_t(k.x) * 0x9E3779B97F4A7C15ULL ^ Mix64(uint64_t(k.y)) ^ (uint64_t(k.z) << 21));
  }
  // The slot of cell k: its chain when present (head >= 0), else the empty slot to claim.
  Slot& SlotOf(Key k) {
    const uint64_t h = Hash(k);
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    size_t s = h & (cap_ - 1);
    while (true) {
      Slot& slot = table_[s];
      // Equal tags can still come from different cells, so the cell itself is checked too. The
      // chain's head is enough for that, since a chain holds vertices of one cell.
      if (slot.head < 0 || (slot.tag == tag && CellOf(pos_[slot.head]) == k)) {
        // Setting the tag doesn't claim an empty slot; only a head of 0 or more does. A neighbour
        // probe that finds nothing therefore leaves the slot free.
        slot.tag = tag;
        return slot;
      }
      s = (s + 1) & (cap_ - 1);
    }
  }
  void Insert(int v) {
    const Vector3 p = pos_[v];
    const Key k = CellOf(p);
    int range[3][2];
    for (int axis = 0; axis < 3; ++axis) {
      double c = axis == 0 ? k.x : axis == 1 ? k.y : k.z;
      double lo = c * cell_, hi = (c + 1) * cell_;
      // With tol 0.00001 a cell is 0.00064 wide. A coordinate of 0.000645 lies in cell 1, 0.000005
      // above its lower face, so cell 0 is probed as well; 0.0001 is far from both faces and stays
      // in its own cell.
      range[axis][0] = (p[axis] - lo <= tol_) ? -1 : 0;
      range[axis][1] = (hi - p[axis] <= tol_) ? 1 : 0;
    }
    for (int dx = range[0][0]; dx <= range[0][1]; ++dx)
      for (int dy = range[1][0]; dy <= range[1][1]; ++dy)
        for (int dz = range[2][0]; dz <= range[2][1]; ++dz) {
          const Key n{k.x + dx, k.y + dy, k.z + dz};
          if (dx == 0 && dy == 0 && dz == 0) continue;  // own cell: below, with the insertion
          Slot& slot = SlotOf(n);
          Scan(slot.head, p, v);
        }
    Slot& own = SlotOf(k);
    // The scan runs before v is linked in, so v isn't compared with itself.
    Scan(own.head, p, v);
    next_[v] = own.head;
    own.head = v;
  }
  // Doesn't stop at the first match, because v may bridge two clusters: with x at 0 and 0.000016
  // already present and apart, adding 0.000008 joins all three.
  void Scan(int head, Vector3 p, int v) {
    for (int u = head; u >= 0; u = next_[u]) {
      const Vector3 q = pos_[u];
      if (std::fabs(q.x - p.x) <= tol_ && std::fabs(q.y - p.y) <= tol_ && std::fabs(q.z - p.z) <= tol_)
        Union(u, v);
    }
  }
  void Union(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    // The lower index becomes the root, so a cluster's root is its lowest vertex and the choice
    // doesn't depend on the order of joining.
    if (a < b) parent_[b] = a; else parent_[a] = b;
    joined_ = true;
  }

  const Vector3* pos_;
  std::vector<int> parent_;
  std::vector<int> next_;
  std::vector<Slot> table_;
  size_t cap_ = 0;
  float tol_;
  // inv_ is computed from cell_, and members are initialised in declaration order, so cell_ must
  // stay declared first.
  double cell_, inv_;
  bool joined_ = false;
};

bool NormalsAgree(Vector3 a, Vector3 b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace

IndexedMesh HalfEdgeMesh::ToIndexedMesh(const std::string& name, VertexSharing sharing, bool withNormals) const {
  IndexedMesh out;
  out.name = name;
  const int nf = FaceSlots();
  const int live = LiveFaceCount();
  const int* c = corner.data();
  const Vector3* pos = positions.data();
  const uint8_t* alive = faceAlive.data();
  out.triangles.resize(size_t(live) * 3);
  int* tri = out.triangles.data();

  if (sharing == VertexSharing::Hard) {
    out.vertices.resize(size_t(live) * 3);
    if (withNormals) out.normals.resize(size_t(live) * 3);
    int o = 0;
    for (int f = 0; f < nf; ++f) {
      if (!alive[f]) continue;
      Vector3 a = pos[c[3 * f]], b = pos[c[3 * f + 1]], d = pos[c[3 * f + 2]];
      out.vertices[o] = a;
      out.vertices[o + 1] = b;
      out.vertices[o + 2] = d;
      if (withNormals) {
        Vector3 n = FaceNormal(a, b, d);
        out.normals[o] = out.normals[o + 1] = out.normals[o + 2] = n;
      }
      tri[o] = o;
      tri[o + 1] = o + 1;
      tri[o + 2] = o + 2;
      o += 3;
    }
    return out;
  }

  // Used vertices in first-use order; index[v] is -2 once v is seen, its output index later.
  std::vector<int> index(positions.size(), -1);
  std::vector<int> used;
  used.reserve(std::min(positions.size(), size_t(live) * 3));
  for (int f = 0; f < nf; ++f) {
    if (!alive[f]) continue;
    for (int k = 0; k < 3; ++k) {
      int v = c[3 * f + k];
      if (index[v] == -1) {
        // Still negative, so the Soft branch's test for an unnumbered vertex holds for -2 as well.
        index[v] = -2;
        used.push_back(v);
      }
    }
  }
  ToleranceClusters clusters(pos, positions.size(), used, kSharingTolerance);

  const bool joined = clusters.AnyJoined();

  if (sharing == VertexSharing::Soft) {
    out.vertices.reserve(used.size());
    std::vector<Vector3> normalSum;
    if (withNormals) normalSum.reserve(used.size());
    int t = 0;
    for (int f = 0; f < nf; ++f) {
      if (!alive[f]) continue;
      Vector3 area;
      if (withNormals) {
        Vector3 a = pos[c[3 * f]], b = pos[c[3 * f + 1]], d = pos[c[3 * f + 2]];
        // The cross product is left unnormalised: its length is twice the triangle's area, which
        // gives the weighting, and the factor of two drops out when the sum is normalised.
        area = Vector3::Cross(b - a, d - a);
      }
      for (int k = 0; k < 3; ++k) {
        int root = joined ? clusters.Find(c[3 * f + k]) : c[3 * f + k];
        // Output numbers are kept at the cluster's root, so whichever member is met first, the
        // shared vertex takes the root's position.
        if (index[root] < 0) {
          index[root] = static_cast<int>(out.vertices.size());
          out.vertices.push_back(pos[root]);
          if (withNormals) normalSum.push_back({});
        }
        if (withNormals) normalSum[index[root]] += area;
        tri[t++] = index[root];
      }
    }
    if (!withNormals) return out;
    // Area-weighted average direction, normalised in double.
    out.normals.resize(normalSum.size());
    for (size_t i = 0; i < normalSum.size(); ++i) {
      Vector3 s = normalSum[i];
      double len = std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z);
      // Faces that cancel out, such as two back to back, can sum to zero; the normal is then zero
      // instead of a division by zero.
      out.normals[i] = len > 0 ? Vector3{float(s.x / len), float(s.y / len), float(s.z / len)} : Vector3{};
    }
    return out;
  }

  // HardSoft: within a position cluster, one output vertex per distinct face normal.
  std::vector<int>& firstOut = index;
  // The array now holds, per cluster root, the newest output vertex made there, or -1; nextOut
  // links that one to the older ones.
  for (int v : used) firstOut[v] = -1;
  std::vector<int> nextOut;
  out.vertices.reserve(used.size() * 2);
  out.normals.reserve(used.size() * 2);
  nextOut.reserve(used.size() * 2);
  int t = 0;
  for (int f = 0; f < nf; ++f) {
    if (!alive[f]) continue;
    Vector3 a = pos[c[3 * f]], b = pos[c[3 * f + 1]], d = pos[c[3 * f + 2]];
    Vector3 n = FaceNormal(a, b, d);
    for (int k = 0; k < 3; ++k) {
      int root = joined ? clusters.Find(c[3 * f + k]) : c[3 * f + k];
      int found = -1;
      // A face is compared with the normal that created each output vertex, not with an average,
      // so sharing can't drift along a curve. A cube with 8 welded corners gives 24 output
      // vertices, three normals at each corner.
      for (int o = firstOut[root]; o >= 0; o = nextOut[o])
        if (NormalsAgree(out.normals[o], n, kSharingTolerance)) {
          found = o;
          break;
        }
      if (found < 0) {
        found = static_cast<int>(out.vertices.size());
        out.vertices.push_back(pos[root]);
        out.normals.push_back(n);
        nextOut.push_back(firstOut[root]);
        firstOut[root] = found;
      }
      tri[t++] = found;
    }
  }
  // The normals were needed to decide the sharing, so they are dropped only at the end.
  if (!withNormals) out.normals = {};
  return out;
}

}  // namespace sb::geometry
