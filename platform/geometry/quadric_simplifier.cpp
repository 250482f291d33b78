#include "platform/geometry/quadric_simplifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sb::geometry {

namespace {

// Border planes weigh this much more than a triangle's plane.
constexpr double kBorderWeight = 1000.0;
// Cosine of the largest turn a surviving triangle may take in one contraction.
constexpr double kMinNormalCosine = 0.1;

struct D3 {
  double x, y, z;
};
inline D3 ToD(Vector3 v) { return {v.x, v.y, v.z}; }
inline D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Quadric {
  double a2 = 0, ab = 0, ac = 0, ad = 0, b2 = 0, bc = 0, bd = 0, c2 = 0, cd = 0, d2 = 0;

  void AddPlane(double a, double b, double c, double d, double w) {
    a2 += w * a * a; ab += w * a * b; ac += w * a * c; ad += w * a * d;
    b2 += w * b * b; bc += w * b * c; bd += w * b * d;
    c2 += w * c * c; cd += w * c * d; d2 += w * d * d;
  }
  Quadric& operator+=(const Quadric& o) {
    a2 += o.a2; ab += o.ab; ac += o.ac; ad += o.ad; b2 += o.b2;
    bc += o.bc; bd += o.bd; c2 += o.c2; cd += o.cd; d2 += o.d2;
    return *this;
  }
  double Eval(D3 p) const {
    double x = p.x, y = p.y, z = p.z;
    return a2 * x * x + 2 * ab * x * y + 2 * ac * x * z + 2 * ad * x + b2 * y * y + 2 * bc * y * z +
           2 * bd * y + c2 * z * z + 2 * cd * z + d2;
  }
};

// 16 bytes: the heap is the largest working array. The merged position is recomputed when an
// entry is taken; stamp holds the low 16 bits of both vertices' versions at costing time.
struct Entry {
  float cost;
  int a, b;
  uint32_t stamp;
};

inline uint32_t Stamp(uint32_t va, uint32_t vb) { return (va & 0xFFFFu) << 16 | (vb & 0xFFFFu); }

// Max-heap order with the cheapest on top; ties broken by vertex ids so runs are reproducible.
struct LaterFirst {
  bool operator()(const Entry& l, const Entry& r) const {
    if (l.cost != r.cost) return l.cost > r.cost;
    if (l.a != r.a) return l.a > r.a;
    return l.b > r.b;
  }
};
constexpr LaterFirst Later{};

class Simplifier {
 public:
  Simplifier(HalfEdgeMesh& m, const QemOptions& o) : m_(m), opt_(o) {}

  QemResult Run() {
    QemResult result;
    if (opt_.maxContractions <= 0) return result;
    Setup();
    while (!heap_.empty() && result.contractions < opt_.maxContractions) {
      std::pop_heap(heap_.begin(), heap_.end(), Later);
      Entry e = heap_.back();
      heap_.pop_back();
      if (!m_.vertexAlive[e.a] || !m_.vertexAlive[e.b] || Stamp(version_[e.a], version_[e.b]) != e.stamp) continue;
      if (e.cost > opt_.maxError) break;
      Vector3 target;
      Cost(e.a, e.b, &target);
      if (!TryContract(e.a, e.b, target)) continue;
      ++result.contractions;
      result.lastCost = e.cost;
    }
    return result;
  }

 private:
  void Setup() {
    const int nv = static_cast<int>(m_.positions.size());
    const int nf = m_.FaceSlots();
    q_.assign(nv, Quadric{});
    version_.assign(nv, 0);
    markA_.assign(nv, 0);
    markS_.assign(nv, 0);

    // Vertex -> faces lists, in one pool; a merged vertex gets a fresh list at the pool's end.
    start_.assign(nv, 0);
    count_.assign(nv, 0);
    for (int f = 0; f < nf; ++f)
      if (m_.faceAlive[f])
        for (int k = 0; k < 3; ++k) ++count_[m_.corner[3 * f + k]];
    int total = 0;
    for (int v = 0; v < nv; ++v) {
      start_[v] = total;
      total += count_[v];
      count_[v] = 0;
    }
    pool_.resize(total);
    pool_.reserve(size_t(total) * 2 + 64);
    for (int f = 0; f < nf; ++f)
      if (m_.faceAlive[f])
        for (int k = 0; k < 3; ++k) {
          int v = m_.corner[3 * f + k];
          pool_[start_[v] + count_[v]++] = f;
        }

    const bool borders = m_.pairing != PairingMode::None;
    for (int f = 0; f < nf; ++f) {
      if (!m_.faceAlive[f]) continue;
      D3 p[3];
      for (int k = 0; k < 3; ++k) p[k] = ToD(m_.positions[m_.corner[3 * f + k]]);
      D3 n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
      double len = std::sqrt(Dot(n, n));
      if (!(len > 0)) continue;
      D3 u{n.x / len, n.y / len, n.z / len};
      // Normalised: the unit-normal plane (squared distance) weighted by area. Otherwise the raw
      // cross-product plane, which weighs a triangle by four times its squared area.
      double w = opt_.normalizeTriangles ? 0.5 * len : len * len;
      Quadric fq;
      fq.AddPlane(u.x, u.y, u.z, -Dot(u, p[0]), w);
      for (int k = 0; k < 3; ++k) q_[m_.corner[3 * f + k]] += fq;
      if (!borders) continue;
      for (int k = 0; k < 3; ++k) {
        if (m_.opposite[3 * f + k] >= 0) continue;
        D3 a = p[k], b = p[(k + 1) % 3];
        D3 e = Sub(b, a);
        D3 bn = Cross(e, u);
        double bl = std::sqrt(Dot(bn, bn));
        if (!(bl > 0)) continue;
        bn = {bn.x / bl, bn.y / bl, bn.z / bl};
        double bw = kBorderWeight * Dot(e, e);
        Quadric bq;
        bq.AddPlane(bn.x, bn.y, bn.z, -Dot(bn, a), bw);
        q_[m_.corner[3 * f + k]] += bq;
        q_[m_.corner[3 * f + (k + 1) % 3]] += bq;
      }
    }

    heap_.reserve(size_t(m_.corner.size()) + 64);
    for (int h = 0; h < static_cast<int>(m_.corner.size()); ++h) {
      if (!m_.faceAlive[h / 3]) continue;
      int o = m_.opposite[h];
      if (o >= 0 && o < h) continue;
      heap_.push_back(Cost(m_.corner[h], m_.Target(h)));
    }
    std::make_heap(heap_.begin(), heap_.end(), Later);
  }

  Entry Cost(int a, int b, Vector3* target = nullptr) const {
    Quadric q = q_[a];
    q += q_[b];
    D3 pa = ToD(m_.positions[a]), pb = ToD(m_.positions[b]);
    D3 best{};
    bool solved = false;
    // Minimum of the quadric: A v = -(ad, bd, cd), by Cramer's rule.
    double det = q.a2 * (q.b2 * q.c2 - q.bc * q.bc) - q.ab * (q.ab * q.c2 - q.bc * q.ac) +
                 q.ac * (q.ab * q.bc - q.b2 * q.ac);
    double tr = q.a2 + q.b2 + q.c2;
    if (opt_.optimalPlacement && std::fabs(det) > 1e-10 * tr * tr * tr && tr > 0) {
      double rx = -q.ad, ry = -q.bd, rz = -q.cd;
      double x = (rx * (q.b2 * q.c2 - q.bc * q.bc) - q.ab * (ry * q.c2 - q.bc * rz) + q.ac * (ry * q.bc - q.b2 * rz)) / det;
      double y = (q.a2 * (ry * q.c2 - q.bc * rz) - rx * (q.ab * q.c2 - q.bc * q.ac) + q.ac * (q.ab * rz - ry * q.ac)) / det;
      double z = (q.a2 * (q.b2 * rz - ry * q.bc) - q.ab * (q.ab * rz - ry * q.ac) + rx * (q.ab * q.bc - q.b2 * q.ac)) / det;
      D3 v{x, y, z};
      D3 mid{(pa.x + pb.x) * 0.5, (pa.y + pb.y) * 0.5, (pa.z + pb.z) * 0.5};
      D3 e = Sub(pb, pa), dm = Sub(v, mid);
      // Far from the edge the minimum is an artefact of a nearly flat neighbourhood.
      if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && Dot(dm, dm) <= Dot(e, e)) {
        best = v;
        solved = true;
      }
    }
    if (!solved && !opt_.optimalPlacement) {
      best = q.Eval(pa) <= q.Eval(pb) ? pa : pb;
    } else if (!solved) {
      // Minimum of the quadric along the edge, t in [0, 1].
      D3 d = Sub(pb, pa);
      double qa = q.a2 * d.x * d.x + 2 * q.ab * d.x * d.y + 2 * q.ac * d.x * d.z + q.b2 * d.y * d.y +
                  2 * q.bc * d.y * d.z + q.c2 * d.z * d.z;
      double qb = (q.a2 * pa.x + q.ab * pa.y + q.ac * pa.z + q.ad) * d.x +
                  (q.ab * pa.x + q.b2 * pa.y + q.bc * pa.z + q.bd) * d.y +
                  (q.ac * pa.x + q.bc * pa.y + q.c2 * pa.z + q.cd) * d.z;
      double t = qa > 0 ? std::clamp(-qb / qa, 0.0, 1.0) : 0.5;
      best = {pa.x + t * d.x, pa.y + t * d.y, pa.z + t * d.z};
    }
    double c = std::max(0.0, q.Eval(best));
    if (target) *target = {static_cast<float>(best.x), static_cast<float>(best.y), static_cast<float>(best.z)};
    return {static_cast<float>(c), a, b, Stamp(version_[a], version_[b])};
  }

  bool IsBorderVertex(int v) const {
    for (int i = start_[v], e = start_[v] + count_[v]; i < e; ++i) {
      int f = pool_[i];
      if (!m_.faceAlive[f]) continue;
      for (int k = 0; k < 3; ++k)
        if (m_.corner[3 * f + k] == v) {
          int h = 3 * f + k;
          if (m_.opposite[h] < 0 || m_.opposite[HalfEdgeMesh::Prev(h)] < 0) return true;
        }
    }
    return false;
  }

  bool HasVertex(int f, int v) const {
    return m_.corner[3 * f] == v || m_.corner[3 * f + 1] == v || m_.corner[3 * f + 2] == v;
  }

  // Whether moving vertex `from` of face f to p keeps the face from turning over or collapsing.
  bool KeepsOrientation(int f, int from, D3 p) const {
    D3 c[3], moved[3];
    for (int k = 0; k < 3; ++k) {
      int v = m_.corner[3 * f + k];
      c[k] = ToD(m_.positions[v]);
      moved[k] = v == from ? p : c[k];
    }
    D3 n0 = Cross(Sub(c[1], c[0]), Sub(c[2], c[0]));
    D3 n1 = Cross(Sub(moved[1], moved[0]), Sub(moved[2], moved[0]));
    double l0 = Dot(n0, n0), l1 = Dot(n1, n1);
    if (!(l0 > 0)) return true;  // already degenerate: nothing to turn over
    if (!(l1 > 0)) return false;
    double d = Dot(n0, n1);
    return d > 0 && d * d > kMinNormalCosine * kMinNormalCosine * l0 * l1;
  }

  bool TryContract(int a, int b, Vector3 target) {
    const D3 p = ToD(target);
    const uint32_t sa = ++stamp_;
    for (int i = start_[a], e = start_[a] + count_[a]; i < e; ++i) {
      int f = pool_[i];
      if (!m_.faceAlive[f]) continue;
      for (int k = 0; k < 3; ++k) markA_[m_.corner[3 * f + k]] = sa;
    }
    // Triangles on the edge, and their third corners.
    shared_.clear();
    const uint32_t ss = sa;
    bool interior = true;
    for (int i = start_[b], e = start_[b] + count_[b]; i < e; ++i) {
      int f = pool_[i];
      if (!m_.faceAlive[f] || !HasVertex(f, a)) continue;
      shared_.push_back(f);
      for (int k = 0; k < 3; ++k) {
        int h = 3 * f + k;
        int u = m_.corner[h], w = m_.Target(h);
        if ((u == a && w == b) || (u == b && w == a)) {
          if (m_.opposite[h] < 0) interior = false;
        } else if (u != a && u != b) {
          markS_[u] = ss;
        }
      }
    }
    if (shared_.empty()) return false;
    // Link condition: every common neighbour is the third corner of a triangle on the edge.
    for (int i = start_[b], e = start_[b] + count_[b]; i < e; ++i) {
      int f = pool_[i];
      if (!m_.faceAlive[f]) continue;
      for (int k = 0; k < 3; ++k) {
        int v = m_.corner[3 * f + k];
        if (v != a && v != b && markA_[v] == sa && markS_[v] != ss) return false;
      }
    }
    if (m_.pairing != PairingMode::None && interior && IsBorderVertex(a) && IsBorderVertex(b)) return false;
    for (int i = start_[a], e = start_[a] + count_[a]; i < e; ++i) {
      int f = pool_[i];
      if (m_.faceAlive[f] && !HasVertex(f, b) && !KeepsOrientation(f, a, p)) return false;
    }
    for (int i = start_[b], e = start_[b] + count_[b]; i < e; ++i) {
      int f = pool_[i];
      if (m_.faceAlive[f] && !HasVertex(f, a) && !KeepsOrientation(f, b, p)) return false;
    }

    // Remove the edge's triangles; their two outer edges become one.
    relinked_.clear();
    for (int f : shared_) {
      m_.faceAlive[f] = 0;
      int hab = -1;
      for (int k = 0; k < 3; ++k) {
        int h = 3 * f + k;
        int u = m_.corner[h], w = m_.Target(h);
        if ((u == a && w == b) || (u == b && w == a)) hab = h;
      }
      int o1 = m_.opposite[HalfEdgeMesh::Next(hab)], o2 = m_.opposite[HalfEdgeMesh::Prev(hab)];
      if (o1 >= 0) { m_.opposite[o1] = o2; relinked_.push_back(o1); }
      if (o2 >= 0) { m_.opposite[o2] = o1; relinked_.push_back(o2); }
    }
    for (int h : relinked_) {
      int o = m_.opposite[h];
      if (o >= 0 && (!m_.faceAlive[o / 3] || m_.opposite[o] != h)) m_.opposite[h] = -1;
    }

    // b's triangles now use a; a's list becomes the union of both (without dead ones).
    const int newStart = static_cast<int>(pool_.size());
    for (int i = start_[a], e = start_[a] + count_[a]; i < e; ++i) {
      int f = pool_[i];
      if (m_.faceAlive[f]) pool_.push_back(f);
    }
    for (int i = start_[b], e = start_[b] + count_[b]; i < e; ++i) {
      int f = pool_[i];
      if (!m_.faceAlive[f]) continue;
      for (int k = 0; k < 3; ++k)
        if (m_.corner[3 * f + k] == b) m_.corner[3 * f + k] = a;
      pool_.push_back(f);
    }
    start_[a] = newStart;
    count_[a] = static_cast<int>(pool_.size()) - newStart;
    count_[b] = 0;
    m_.vertexAlive[b] = 0;
    m_.positions[a] = target;
    q_[a] += q_[b];
    ++version_[a];

    const uint32_t sn = ++stamp_;
    markA_[a] = sn;
    for (int i = start_[a], e = start_[a] + count_[a]; i < e; ++i) {
      int f = pool_[i];
      for (int k = 0; k < 3; ++k) {
        int v = m_.corner[3 * f + k];
        if (markA_[v] == sn) continue;
        markA_[v] = sn;
        heap_.push_back(Cost(a, v));
        std::push_heap(heap_.begin(), heap_.end(), Later);
      }
    }
    return true;
  }

  HalfEdgeMesh& m_;
  QemOptions opt_;
  std::vector<Quadric> q_;
  std::vector<uint32_t> version_;
  std::vector<uint32_t> markA_, markS_;
  uint32_t stamp_ = 0;
  std::vector<int> start_, count_, pool_;
  std::vector<Entry> heap_;
  std::vector<int> shared_, relinked_;
};

}  // namespace

QemResult SimplifyQuadric(HalfEdgeMesh& mesh, const QemOptions& options) {
  return Simplifier(mesh, options).Run();
}

}  // namespace sb::geometry
