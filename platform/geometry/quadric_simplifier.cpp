#include "platform/geometry/quadric_simplifier.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/core/std_compat.h"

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
  // Eval at two points, the same operations in the same order, so each value is bit-identical to
  // Eval's; with vector extensions both go through one register pair.
  void Eval2(D3 p, D3 r, double* ep, double* er) const {
#if defined(__GNUC__)
    typedef double V2 __attribute__((vector_size(16)));
    V2 x = {p.x, r.x}, y = {p.y, r.y}, z = {p.z, r.z};
    V2 e = a2 * x * x + 2 * ab * x * y + 2 * ac * x * z + 2 * ad * x + b2 * y * y + 2 * bc * y * z + 2 * bd * y +
           c2 * z * z + 2 * cd * z + d2;
    *ep = e[0];
    *er = e[1];
#else
    *ep = Eval(p);
    *er = Eval(r);
#endif
  }
};

// 16 bytes, four to a cache line. key packs the cost's bits (costs are never
// negative, so their bit patterns order like the values) above vertex a, so the usual
// (cost, a, b) order is one integer comparison and then b. The merged position is recomputed when
// an entry is taken; id is the entry's handle, which the edge's half-edges hold.
struct Entry {
  uint64_t key;
  int b;
  int id;

  float Cost() const { return BitCast<float>(static_cast<uint32_t>(key >> 32)); }
  int A() const { return static_cast<int>(static_cast<uint32_t>(key)); }
};

inline Entry MakeEntry(double cost, int a, int b) {
  uint32_t bits = BitCast<uint32_t>(static_cast<float>(cost));
  return {uint64_t(bits) << 32 | static_cast<uint32_t>(a), b, -1};
}

// Cheapest first; ties broken by vertex ids so runs are reproducible.
inline bool Before(const Entry& l, const Entry& r) { return l.key < r.key || (l.key == r.key && l.b < r.b); }

// The edges' entries, one per live edge, cheapest first. Only the cheapest few are kept in order:
// entries below a threshold sit in an indexed min-heap with four children per node (a node's
// children fill one 64-byte cache line), all others sit unordered in a flat array by handle.
// Handles are given out in face order and re-used around the contracted edge, so the entries a
// contraction re-keys lie close together in that array, while the heap stays small enough to
// stay in cache. When the heap runs dry the threshold moves up to about the cheapest third of
// the remaining entries (estimated from a sample), and those entries are heapified. Every entry
// above the threshold is at least as expensive as every entry in the heap, so the heap's top is
// always the cheapest live entry: the order is exactly that of one heap over all entries.
class EntryHeap {
 public:
  EntryHeap() = default;
  EntryHeap(const EntryHeap&) = delete;
  EntryHeap& operator=(const EntryHeap&) = delete;
  ~EntryHeap() { Free(); }

  // Room for n entries in all (more can be added).
  void Reserve(size_t n) {
    slot_.reserve(n);
    cold_.reserve(n);
    ReserveHot(n);
  }
  bool Empty() const { return live_ == 0; }
  // The heap's top when it holds one: most likely the next entry popped.
  const Entry* PeekHot() const { return size_ ? &data_[0] : nullptr; }
  bool Contains(int id) const { return slot_[id] != kGone; }

  // A new entry, its handle returned.
  int Push(Entry e) {
    e.id = static_cast<int>(slot_.size());
    slot_.push_back(kCold);
    cold_.push_back(e);
    ++live_;
    if (IsHot(e)) {
      slot_[e.id] = kGone;  // placed below
      InsertHot(e);
    }
    return e.id;
  }
  // Gives the entry with handle id a new key.
  void Update(int id, Entry e) {
    e.id = id;
    const int s = slot_[id];
    if (IsHot(e)) {
      if (s >= 0)
        MoveHot(static_cast<size_t>(s), e);
      else
        InsertHot(e);
    } else {
      if (s >= 0) RemoveHot(static_cast<size_t>(s));
      cold_[id] = e;
      slot_[id] = kCold;
    }
  }
  void Remove(int id) {
    const int s = slot_[id];
    if (s >= 0) RemoveHot(static_cast<size_t>(s));
    slot_[id] = kGone;
    --live_;
  }
  Entry Pop() {
    if (size_ == 0) Refill();
    Entry top = data_[0];
    slot_[top.id] = kGone;
    --live_;
    Entry last = data_[--size_];
    if (size_ == 0) return top;
    // The last entry usually belongs near the bottom: walk the hole down along the smaller
    // children without comparing against it, then move it up from there.
    size_t i = 0;
    while (true) {
      size_t c = 4 * i + 1;
      if (c + 3 < size_) {
#if defined(__GNUC__)
        // The next level is one of four lines; fetching all four overlaps their latencies.
        for (size_t k = 0; k < 4; ++k) __builtin_prefetch(data_ + 4 * (c + k) + 1);
#endif
        size_t m = Before(data_[c + 1], data_[c]) ? c + 1 : c;
        size_t m2 = Before(data_[c + 3], data_[c + 2]) ? c + 3 : c + 2;
        if (Before(data_[m2], data_[m])) m = m2;
        Place(i, data_[m]);
        i = m;
      } else {
        if (c < size_) {
          size_t m = c;
          for (size_t k = c + 1; k < size_; ++k)
            if (Before(data_[k], data_[m])) m = k;
          Place(i, data_[m]);
          i = m;
        }
        break;
      }
    }
    SiftUp(i, last);
    return top;
  }

 private:
  // Three slots before the root put every group of four children (4i+1 .. 4i+4) on a line.
  static constexpr size_t kPad = 3;
  static constexpr int kCold = -1, kGone = -2;  // slot_ values besides a heap slot

  bool IsHot(const Entry& e) const { return allHot_ || Before(e, threshold_); }

  // Moves the cheapest of the entries above the threshold into the (empty) heap; takeAll: every
  // entry left.
  void Refill(bool takeAll = false) {
    sample_.clear();
    const size_t n = slot_.size();
    const size_t step = std::max<size_t>(1, n / 4096);
    for (size_t id = 0; id < n; id += step)
      if (slot_[id] == kCold) sample_.push_back(cold_[id]);
    allHot_ = takeAll || sample_.size() < 64;
    if (!allHot_) {
      auto nth = sample_.begin() + sample_.size() / 3;
      std::nth_element(sample_.begin(), nth, sample_.end(), Before);
      threshold_ = *nth;
    }
    for (size_t id = 0; id < n; ++id)
      if (slot_[id] == kCold && IsHot(cold_[id])) {
        if (size_ == cap_) ReserveHot(cap_ * 2 + 64);
        data_[size_++] = cold_[id];
      }
    if (size_ == 0 && !allHot_) {  // nothing lies before the estimate (equal entries): take all
      Refill(true);
      return;
    }
    for (size_t i = 0; i < size_; ++i) slot_[data_[i].id] = static_cast<int>(i);
    if (size_ < 2) return;
    for (size_t i = (size_ - 2) / 4 + 1; i-- > 0;) SiftDown(i, data_[i]);
  }

  void ReserveHot(size_t n) {
    if (n <= cap_) return;
    Entry* slots = static_cast<Entry*>(::operator new((n + kPad) * sizeof(Entry), std::align_val_t{64}));
    if (size_) std::memcpy(slots + kPad, data_, size_ * sizeof(Entry));
    Free();
    data_ = slots + kPad;
    cap_ = n;
  }
  void InsertHot(const Entry& e) {
    if (size_ == cap_) ReserveHot(cap_ * 2 + 64);
    SiftUp(size_++, e);
  }
  void MoveHot(size_t i, const Entry& e) {
    if (i > 0 && Before(e, data_[(i - 1) / 4]))
      SiftUp(i, e);
    else
      SiftDown(i, e);
  }
  void RemoveHot(size_t i) {
    Entry last = data_[--size_];
    if (i == size_) return;
    MoveHot(i, last);
  }
  void Place(size_t i, const Entry& e) {
    data_[i] = e;
    slot_[e.id] = static_cast<int>(i);
  }
  void SiftUp(size_t i, Entry e) {
    while (i > 0) {
      size_t parent = (i - 1) / 4;
      if (!Before(e, data_[parent])) break;
      Place(i, data_[parent]);
      i = parent;
    }
    Place(i, e);
  }
  void SiftDown(size_t i, Entry e) {
    while (true) {
      size_t c = 4 * i + 1;
      if (c >= size_) break;
      size_t end = std::min(c + 4, size_), m = c;
      for (size_t k = c + 1; k < end; ++k)
        if (Before(data_[k], data_[m])) m = k;
      if (!Before(data_[m], e)) break;
      Place(i, data_[m]);
      i = m;
    }
    Place(i, e);
  }
  void Free() {
    if (data_) ::operator delete(data_ - kPad, std::align_val_t{64});
    data_ = nullptr;
  }

  Entry* data_ = nullptr;  // the heap
  size_t size_ = 0, cap_ = 0;
  std::vector<int> slot_;     // per handle: its heap slot, kCold or kGone
  std::vector<Entry> cold_;   // per handle: its entry while above the threshold
  size_t live_ = 0;
  Entry threshold_{};         // entries before it are in the heap (unless allHot_)
  bool allHot_ = false;
  std::vector<Entry> sample_;
};

class Simplifier {
 public:
  Simplifier(HalfEdgeMesh& m, const QemOptions& o) : m_(m), opt_(o) {}

  QemResult Run() {
    QemResult result;
    if (opt_.maxContractions <= 0) return result;
    Setup();
    while (!heap_.Empty() && result.contractions < opt_.maxContractions) {
      const Entry e = heap_.Pop();
      const int a = e.A(), b = e.b;
      if (e.Cost() > opt_.maxError) break;
      if (const Entry* next = heap_.PeekHot()) Prefetch(*next);
      Vector3 target;
      Cost(a, b, &target);
      if (!TryContract(a, b, target)) continue;
      ++result.contractions;
      result.lastCost = e.Cost();
    }
    for (size_t v = 0; v < vert_.size(); ++v) m_.positions[v] = vert_[v].pos;
    return result;
  }

 private:
  void Setup() {
    const int nv = static_cast<int>(m_.positions.size());
    const int nf = m_.FaceSlots();
    const int* corner = m_.corner.data();
    const uint8_t* faceAlive = m_.faceAlive.data();

    // Vertex -> faces lists, in one pool; a merged vertex gets a fresh list at the pool's end.
    std::vector<int> startOf(nv, 0), countOf(nv, 0);
    int* count = countOf.data();
    int* start = startOf.data();
    for (int f = 0; f < nf; ++f)
      if (faceAlive[f]) {
        ++count[corner[3 * f]];
        ++count[corner[3 * f + 1]];
        ++count[corner[3 * f + 2]];
      }
    int total = 0;
    for (int v = 0; v < nv; ++v) {
      start[v] = total;
      total += count[v];
      count[v] = 0;
    }
    pool_.reserve(size_t(total) * 2 + 64);
    pool_.resize(total);
    int* pool = pool_.data();
    for (int f = 0; f < nf; ++f)
      if (faceAlive[f])
        for (int k = 0; k < 3; ++k) {
          int v = corner[3 * f + k];
          pool[start[v] + count[v]++] = f;
        }

    const int* opposite = m_.opposite.data();
    // Connected parts (triangles joined through shared vertices), their live face counts and
    // whether each is closed (every half-edge paired). A contraction never takes a part below
    // its last faces: a tetrahedron for a closed part, one triangle for an open one.
    part_.resize(nv);
    for (int v = 0; v < nv; ++v) part_[v] = v;
    for (int f = 0; f < nf; ++f)
      if (faceAlive[f]) {
        Join(corner[3 * f], corner[3 * f + 1]);
        Join(corner[3 * f], corner[3 * f + 2]);
      }
    for (int v = 0; v < nv; ++v) part_[v] = Root(v);
    partFaces_.assign(nv, 0);
    partClosed_.assign(nv, 1);
    for (int f = 0; f < nf; ++f) {
      if (!faceAlive[f]) continue;
      const int root = part_[corner[3 * f]];
      ++partFaces_[root];
      if (opposite[3 * f] < 0 || opposite[3 * f + 1] < 0 || opposite[3 * f + 2] < 0) partClosed_[root] = 0;
    }

    // Each vertex's record is written once, in one pass.
    vert_.clear();
    vert_.reserve(nv);
    for (int v = 0; v < nv; ++v) {
      Vert& r = vert_.emplace_back();
      r.pos = m_.positions[v];
      r.start = start[v];
      r.count = count[v];
      r.part = part_[v];
    }

    const bool borders = m_.pairing != PairingMode::None;
    const Vector3* pos = m_.positions.data();
    Vert* q = vert_.data();
    for (int f = 0; f < nf; ++f) {
      if (!faceAlive[f]) continue;
      const int c0 = corner[3 * f], c1 = corner[3 * f + 1], c2 = corner[3 * f + 2];
      D3 p[3] = {ToD(pos[c0]), ToD(pos[c1]), ToD(pos[c2])};
      D3 n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
      double len = std::sqrt(Dot(n, n));
      if (!(len > 0)) continue;
      D3 u{n.x / len, n.y / len, n.z / len};
      // Normalised: the unit-normal plane (squared distance) weighted by area. Otherwise the raw
      // cross-product plane, which weighs a triangle by four times its squared area.
      double w = opt_.normalizeTriangles ? 0.5 * len : len * len;
      Quadric fq;
      fq.AddPlane(u.x, u.y, u.z, -Dot(u, p[0]), w);
      q[c0].q += fq;
      q[c1].q += fq;
      q[c2].q += fq;
      if (!borders) continue;
      for (int k = 0; k < 3; ++k) {
        if (opposite[3 * f + k] >= 0) continue;
        const int k1 = k == 2 ? 0 : k + 1;
        D3 a = p[k], b = p[k1];
        D3 e = Sub(b, a);
        D3 bn = Cross(e, u);
        double bl = std::sqrt(Dot(bn, bn));
        if (!(bl > 0)) continue;
        bn = {bn.x / bl, bn.y / bl, bn.z / bl};
        double bw = kBorderWeight * Dot(e, e);
        Quadric bq;
        bq.AddPlane(bn.x, bn.y, bn.z, -Dot(bn, a), bw);
        q[corner[3 * f + k]].q += bq;
        q[corner[3 * f + k1]].q += bq;
      }
    }

    // One entry per edge (per half-edge where it has no opposite); both half-edges of an edge
    // hold its handle.
    heap_.Reserve(m_.corner.size() / 2 + m_.corner.size() / 8 + 64);
    entryOf_.assign(m_.corner.size(), -1);
    for (int f = 0; f < nf; ++f) {
      if (!faceAlive[f]) continue;
      for (int k = 0; k < 3; ++k) {
        const int h = 3 * f + k;
        const int o = opposite[h];
        if (o >= 0 && o < h) continue;
        const int id = heap_.Push(Cost(corner[h], corner[k == 2 ? h - 2 : h + 1]));
        entryOf_[h] = id;
        if (o >= 0) entryOf_[o] = id;
      }
    }
  }

  Entry Cost(int a, int b, Vector3* target = nullptr) const {
    const Vert& va = vert_[a];
    const Vert& vb = vert_[b];
    Quadric q = va.q;
    q += vb.q;
    D3 pa = ToD(va.pos), pb = ToD(vb.pos);
    if (!opt_.optimalPlacement) {
      // The better end point; its value is the cost.
      double ea, eb;
      q.Eval2(pa, pb, &ea, &eb);
      bool first = ea <= eb;
      if (target) *target = first ? va.pos : vb.pos;
      return MakeEntry(std::max(0.0, first ? ea : eb), a, b);
    }
    D3 best{};
    bool solved = false;
    // Minimum of the quadric: A v = -(ad, bd, cd), by Cramer's rule.
    double det = q.a2 * (q.b2 * q.c2 - q.bc * q.bc) - q.ab * (q.ab * q.c2 - q.bc * q.ac) +
                 q.ac * (q.ab * q.bc - q.b2 * q.ac);
    double tr = q.a2 + q.b2 + q.c2;
    if (std::fabs(det) > 1e-10 * tr * tr * tr && tr > 0) {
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
    if (!solved) {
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
    return MakeEntry(c, a, b);
  }

  // A contraction re-costs the edges to every neighbour: their quadrics (two cache lines each)
  // start on their way while the contraction is checked.
  void PrefetchQuadric(int v) const {
#if defined(__GNUC__)
    __builtin_prefetch(&vert_[v]);
    __builtin_prefetch(reinterpret_cast<const char*>(&vert_[v]) + 64);
#else
    (void)v;
#endif
  }

  // The next contraction is most likely the heap's new top: its vertices' data starts on its way
  // to the cache while this one is made.
  void Prefetch(const Entry& next) const {
#if defined(__GNUC__)
    for (int v : {next.A(), next.b}) {
      PrefetchQuadric(v);
    }
#else
    (void)next;
#endif
  }

  // Whether moving corner k of face f to p keeps the face from turning over or collapsing.
  bool KeepsOrientation(int f, int k, D3 p) const {
    const int* corner = m_.corner.data() + 3 * f;
    D3 c[3] = {ToD(vert_[corner[0]].pos), ToD(vert_[corner[1]].pos), ToD(vert_[corner[2]].pos)};
    D3 moved[3] = {c[0], c[1], c[2]};
    moved[k] = p;
    D3 n0 = Cross(Sub(c[1], c[0]), Sub(c[2], c[0]));
    D3 n1 = Cross(Sub(moved[1], moved[0]), Sub(moved[2], moved[0]));
    double l0 = Dot(n0, n0), l1 = Dot(n1, n1);
    if (!(l0 > 0)) return true;  // already degenerate: nothing to turn over
    if (!(l1 > 0)) return false;
    double d = Dot(n0, n1);
    return d > 0 && d * d > kMinNormalCosine * kMinNormalCosine * l0 * l1;
  }

  // The corner of face f at vertex v (every live face has three distinct corners).
  int CornerOf(int f, int v) const {
    const int* c = m_.corner.data() + 3 * f;
    return c[0] == v ? 0 : c[1] == v ? 1 : 2;
  }

  // Notes the handles of the edges at v through face f, whose corner k is v: the half-edge
  // leaving v always, the one entering v when it has no opposite (an unpaired half-edge may share
  // its handle with another one seen here). Returns whether either half-edge is unpaired, which
  // makes v a border vertex.
  bool NoteEdges(int f, int k) {
    const int* opposite = m_.opposite.data();
    const int out = 3 * f + k;
    const int in = k == 0 ? out + 2 : out - 1;
    const bool outOpen = opposite[out] < 0, inOpen = opposite[in] < 0;
    const int outId = entryOf_[out];
    if (outId >= 0 && heap_.Contains(outId) &&
        !(outOpen && std::find(stale_.begin(), stale_.end(), outId) != stale_.end()))
      stale_.push_back(outId);
    if (inOpen) {
      const int inId = entryOf_[in];
      if (inId >= 0 && heap_.Contains(inId) && std::find(stale_.begin(), stale_.end(), inId) == stale_.end())
        stale_.push_back(inId);
    }
    return outOpen || inOpen;
  }

  // Contracts edge (a, b) into a at target, unless that would change the topology, turn a
  // triangle over or leave a part below its last faces. Each vertex's faces are walked once for
  // all the checks; the walks also note the corner of the vertex in each face, the edges' heap
  // handles and whether the vertex is on a border, which the contraction itself then uses.
  bool TryContract(int a, int b, Vector3 target) {
    const D3 p = ToD(target);
    const int* corner = m_.corner.data();
    const uint8_t* faceAlive = m_.faceAlive.data();
    const int* opposite = m_.opposite.data();
    const uint32_t sa = ++stamp_;
    Vert& va = vert_[a];
    Vert& vb = vert_[b];
    const int aBegin = va.start, aEnd = aBegin + va.count;
    const int bBegin = vb.start, bEnd = bBegin + vb.count;
    stale_.clear();
    keptA_.clear();
    keptB_.clear();
    shared_.clear();
    bool interior = true, borderA = false, borderB = false, turns = false;
    int sharedCount = 0;
#if defined(__GNUC__)
    // The walks below stall on each neighbour in turn; asking for all of them first overlaps
    // those waits.
    for (int range = 0; range < 2; ++range)
      for (int i = range ? bBegin : aBegin, e = range ? bEnd : aEnd; i < e; ++i) {
        const int* c = corner + 3 * pool_[i];
        PrefetchQuadric(c[0]);
        PrefetchQuadric(c[1]);
        PrefetchQuadric(c[2]);
      }
#endif
    // a's faces: mark their corners; on the edge's triangles mark the third corners.
    for (int i = aBegin; i < aEnd; ++i) {
      const int f = pool_[i];
      if (!faceAlive[f]) continue;
      const int k = CornerOf(f, a);
      const int out = 3 * f + k;
      const int next = k == 2 ? out - 2 : out + 1, prev = k == 0 ? out + 2 : out - 1;
      const int u = corner[next], w = corner[prev];
      va.markA = sa;
      vert_[u].markA = sa;
      vert_[w].markA = sa;
      PrefetchQuadric(u);
      PrefetchQuadric(w);
      if (u == b || w == b) {
        ++sharedCount;
        vert_[u == b ? w : u].markS = sa;
        if (opposite[u == b ? out : prev] < 0) interior = false;
      } else {
        keptA_.push_back({f, k});
        if (!turns && !KeepsOrientation(f, k, p)) turns = true;
      }
      borderA |= NoteEdges(f, k);
    }
    if (sharedCount == 0) return false;
    // The part keeps its last faces: a closed part stays a closed solid (a tetrahedron at least),
    // an open one keeps at least one triangle.
    const int part = va.part;
    if (partFaces_[part] - sharedCount < (partClosed_[part] ? 4 : 1)) return false;
    if (turns) return false;
    // b's faces. Link condition: every common neighbour is the third corner of a triangle on the
    // edge. b's other triangles must not turn over either.
    for (int i = bBegin; i < bEnd; ++i) {
      const int f = pool_[i];
      if (!faceAlive[f]) continue;
      const int k = CornerOf(f, b);
      const int out = 3 * f + k;
      const int next = k == 2 ? out - 2 : out + 1, prev = k == 0 ? out + 2 : out - 1;
      const int u = corner[next], w = corner[prev];
      if (u == a || w == a) {
        shared_.push_back({f, u == a ? out : prev});
      } else {
        const Vert &vu = vert_[u], &vw = vert_[w];
        if ((vu.markA == sa && vu.markS != sa) || (vw.markA == sa && vw.markS != sa)) return false;
        if (!KeepsOrientation(f, k, p)) return false;
        keptB_.push_back({f, k});
      }
      borderB |= NoteEdges(f, k);
    }
    if (m_.pairing != PairingMode::None && interior && borderA && borderB) return false;

    // Remove the edge's triangles; their two outer edges become one.
    relinked_.clear();
    for (const FaceCorner& s : shared_) {
      m_.faceAlive[s.f] = 0;
      const int hab = s.k;  // the half-edge on the edge
      int o1 = m_.opposite[HalfEdgeMesh::Next(hab)], o2 = m_.opposite[HalfEdgeMesh::Prev(hab)];
      if (o1 >= 0) { m_.opposite[o1] = o2; relinked_.push_back(o1); }
      if (o2 >= 0) { m_.opposite[o2] = o1; relinked_.push_back(o2); }
    }
    for (int h : relinked_) {
      int o = m_.opposite[h];
      if (o >= 0 && (!faceAlive[o / 3] || m_.opposite[o] != h)) m_.opposite[h] = -1;
    }

    // b's triangles now use a; a's list becomes the union of both (without the dead ones).
    const int newStart = static_cast<int>(pool_.size());
    for (const FaceCorner& fc : keptA_) pool_.push_back(fc.f);
    for (const FaceCorner& fc : keptB_) {
      m_.corner[3 * fc.f + fc.k] = a;
      pool_.push_back(fc.f);
    }
    partFaces_[part] -= sharedCount;
    va.start = newStart;
    va.count = static_cast<int>(pool_.size()) - newStart;
    vb.count = 0;
    m_.vertexAlive[b] = 0;
    va.pos = target;
    va.q += vb.q;

    // One entry per edge around a, re-using the stale entries' places; the rest leave the heap.
    // Each face's two half-edges at a then take the handles of their edges.
    const uint32_t sn = ++stamp_;
    va.markA = sn;
    size_t reused = 0;
    auto recost = [&](int v) {
      Vert& vv = vert_[v];
      if (vv.markA == sn) return;
      vv.markA = sn;
      if (reused < stale_.size()) {
        vv.edgeId = stale_[reused++];
        heap_.Update(vv.edgeId, Cost(a, v));
      } else {
        vv.edgeId = heap_.Push(Cost(a, v));
      }
    };
    for (const std::vector<FaceCorner>* kept : {&keptA_, &keptB_})
      for (const FaceCorner& fc : *kept) {
        const int out = 3 * fc.f + fc.k;
        const int next = fc.k == 2 ? out - 2 : out + 1, prev = fc.k == 0 ? out + 2 : out - 1;
        const int u = corner[next], w = corner[prev];
        recost(u);
        recost(w);
        entryOf_[out] = vert_[u].edgeId;
        entryOf_[prev] = vert_[w].edgeId;
      }
    for (size_t i = reused; i < stale_.size(); ++i) heap_.Remove(stale_[i]);
    return true;
  }

  int Root(int v) {
    while (part_[v] != v) v = part_[v] = part_[part_[v]];
    return v;
  }
  void Join(int a, int b) {
    a = Root(a);
    b = Root(b);
    if (a != b) part_[std::max(a, b)] = std::min(a, b);
  }

  HalfEdgeMesh& m_;
  QemOptions opt_;
  std::vector<int> part_;          // per vertex: its part (the lowest vertex id in it)
  std::vector<int> partFaces_;     // per part: live faces
  std::vector<uint8_t> partClosed_;  // per part: no border at build
  // Everything a contraction reads or writes per vertex, in two cache lines.
  struct alignas(64) Vert {
    Quadric q;
    Vector3 pos;
    int start = 0, count = 0;  // its faces: pool_[start .. start + count), dead ones included
    uint32_t markA = 0, markS = 0;
    int edgeId = -1;           // the handle of its edge to the merged vertex
    int part = 0;              // its part (the lowest vertex id in it)
  };
  std::vector<Vert> vert_;
  std::vector<int> entryOf_;       // per half-edge: the handle of its edge's entry, or -1
  uint32_t stamp_ = 0;
  std::vector<int> pool_;
  EntryHeap heap_;
  struct FaceCorner {
    int f, k;  // a face and one of its corners (in shared_: the half-edge on the edge)
  };
  std::vector<FaceCorner> shared_, keptA_, keptB_;
  std::vector<int> relinked_, stale_;
};

}  // namespace

QemResult SimplifyQuadric(HalfEdgeMesh& mesh, const QemOptions& options) {
  return Simplifier(mesh, options).Run();
}

}  // namespace sb::geometry
