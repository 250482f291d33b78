/*
 * Cuts the convex hull of a mesh into Voronoi cells around seeded random sites and keeps the
 * results for reuse. Sites are drawn inside the hull, then a copy of the hull is clipped for each
 * site by the bisecting planes towards its neighbours, and what is left becomes one fragment with
 * render mesh, collider hull and inner box. The geometry is worked out in the source mesh's space
 * with doubles and turned to floats relative to each cell's centroid on output. Failures come back
 * as an error text in the result, and the cache stores those too, so a bad mesh is not computed
 * again until it changes.
 */
#include "platform/destruction/fracture.h"

#include <algorithm>
#include <cmath>

#include "platform/destruction/convex.h"

namespace sb {

namespace {

using convex::Plane;
using convex::Polyhedron;
using convex::Vec;

// splitmix64: tiny, fast and the same everywhere (unlike the standard distributions).
struct Random {
  uint64_t state;
  // The shift happens in 64 bits, so no seed bit is lost and different seeds start from different
  // states.
  explicit Random(uint32_t seed) : state(0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) << 1)) {}
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits and divides by 2^53, so the value is in [0, 1) and exact in a double.
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Faces share no vertices, so each keeps its flat normal. The fan from corner 0 relies on faces
// being convex. Positions are relative to origin, but UVs use the unshifted point so the texture
// runs on across neighbouring fragments.
std::shared_ptr<Mesh> MeshFromPolyhedron(const Polyhedron& p, Vec origin, const std::string& name) {
  auto m = std::make_shared<Mesh>();
  m->name = name;
  for (const auto& f : p.faces) {
    Vec n(0, 0, 0);
    // Summing the fan's cross products weights the normal by area, so a sliver at one corner
    // cannot spoil it.
    for (size_t i = 1; i + 1 < f.size(); ++i)
      n = n + (p.vertices[f[i]] - p.vertices[f[0]]).Cross(p.vertices[f[i + 1]] - p.vertices[f[0]]);
    Vector3 normal = n.Normalized().ToFloat();
    // Box projection: the two axes across the face's dominant one.
    int dominant = std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z) ? 0
                   : std::fabs(n.y) >= std::fabs(n.z)                                   ? 1
                                                                                        : 2;
    int base = m->VertexCount();
    for (int i : f) {
      Vec w = p.vertices[i];
      Vector3 local = (w - origin).ToFloat();
      m->vertices.push_back(local);
      m->normals.push_back(normal);
      Vector3 wf = w.ToFloat();
      Vector2 uv = dominant == 0 ? Vector2{wf.z, wf.y} : dominant == 1 ? Vector2{wf.x, wf.z} : Vector2{wf.x, wf.y};
      m->uv.push_back(uv);
    }
    for (size_t i = 1; i + 1 < f.size(); ++i)
      m->triangles.insert(m->triangles.end(), {base, base + static_cast<int>(i), base + static_cast<int>(i) + 1});
  }
  m->RecalculateBounds();
  return m;
}

// Largest k with the box origin +- k * half inside every plane.
float InnerBoxScale(const std::vector<Plane>& planes, Vec origin, Vec half) {
  double k = 1;
  for (const Plane& pl : planes) {
    double room = pl.d - pl.n.Dot(origin);
    // How far the box extends along the plane's normal. With room 0.2 and reach 0.5 the box must
    // shrink to k = 0.4.
    double reach = std::fabs(pl.n.x) * half.x + std::fabs(pl.n.y) * half.y + std::fabs(pl.n.z) * half.z;
    if (reach > 0) k = std::min(k, room / reach);
  }
  return static_cast<float>(std::max(k, 0.0));
}

}  // namespace

std::shared_ptr<const FractureResult> FractureMesh(const Mesh& mesh, const FractureSettings& settings) {
  auto result = std::make_shared<FractureResult>();
  const std::string what = "mesh \"" + mesh.name + "\"";
  Polyhedron hull;
  std::string why;
  if (!convex::Hull(mesh.vertices, &hull, &why)) {
    result->error = what + " cannot be fractured: " + why;
    return result;
  }
  const double hullVolume = hull.Volume();
  result->hullVolume = static_cast<float>(hullVolume);
  const std::vector<Plane> hullPlanes = hull.Planes();

  Vec mn = hull.vertices[0], mx = hull.vertices[0];
  for (const Vec& v : hull.vertices) {
    mn = {std::min(mn.x, v.x), std::min(mn.y, v.y), std::min(mn.z, v.z)};
    mx = {std::max(mx.x, v.x), std::max(mx.y, v.y), std::max(mx.z, v.z)};
  }
  const double size = (mx - mn).Length();
  const double eps = size * 1e-9;

  // Sites strictly inside the hull, a little away from its faces.
  const int pieces = std::clamp(settings.pieces, 1, 512);
  const double inset = size * 0.01;
  std::vector<Vec> sites;
  Random rng(settings.seed);
  // Rejection sampling with a bounded number of tries: a thin hull may end up with fewer sites
  // than pieces. A slab thinner than 2% of its diagonal has no point far enough from both faces,
  // so the centroid becomes the only site and the whole hull one fragment.
  for (int attempt = 0; attempt < pieces * 400 && static_cast<int>(sites.size()) < pieces; ++attempt) {
    // Braces evaluate left to right, which fixes the order of the three draws; a constructor call
    // in parentheses would not.
    Vec p{mn.x + (mx.x - mn.x) * rng.Unit(), mn.y + (mx.y - mn.y) * rng.Unit(), mn.z + (mx.z - mn.z) * rng.Unit()};
    bool inside = true;
    for (const Plane& pl : hullPlanes)
      if (pl.Distance(p) > -inset) {
        inside = false;
        break;
      }
    if (inside) sites.push_back(p);
  }
  if (sites.empty()) sites.push_back(hull.Centroid());

  std::vector<int> order(sites.size());
  for (size_t i = 0; i < sites.size(); ++i) {
    Polyhedron cell = hull;
    for (size_t j = 0; j < sites.size(); ++j) order[j] = static_cast<int>(j);
    // Nearest neighbours first: they cut the most, and the far ones can then be skipped.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      double da = (sites[a] - sites[i]).Dot(sites[a] - sites[i]);
      double db = (sites[b] - sites[i]).Dot(sites[b] - sites[i]);
      // The index breaks ties, so equal distances are cut in the same order with any sort
      // implementation.
      return da != db ? da < db : a < b;
    });
    double reach = 0;
    for (const Vec& v : cell.vertices) reach = std::max(reach, (v - sites[i]).Length());
    bool alive = true;
    std::vector<Plane> cuts = hullPlanes;  // the exact planes the cell was cut by
    for (int j : order) {
      if (j == static_cast<int>(i)) continue;
      Vec d = sites[j] - sites[i];
      double half = 0.5 * d.Length();
      if (half <= eps) continue;  // coincident sites: the first keeps the cell
      // The bisector lies half the distance away, beyond the cell's farthest vertex, so it cuts
      // nothing. With reach 1, a site 2.5 away (half 1.25) ends the loop, as later ones are no
      // nearer.
      if (half > reach) break;
      Vec n = d * (0.5 / half);
      Plane bisector{n, n.Dot((sites[i] + sites[j]) * 0.5)};
      alive = cell.Clip(bisector, eps);
      if (!alive) break;
      cuts.push_back(bisector);
      // The cell has shrunk, so measuring again lets the loop stop sooner.
      reach = 0;
      for (const Vec& v : cell.vertices) reach = std::max(reach, (v - sites[i]).Length());
    }
    if (!alive) continue;
    double volume = cell.Volume();
    // Written as a negation so that a NaN volume is dropped as well as a sliver.
    if (!(volume > hullVolume * 1e-7)) continue;

    FragmentShape frag;
    Vec c = cell.Centroid();
    frag.center = c.ToFloat();
    frag.volume = static_cast<float>(volume);
    frag.mesh = MeshFromPolyhedron(cell, c, mesh.name + " fragment " + std::to_string(result->fragments.size()));

    // Every face lies on one of the cutting planes; the others are farther away, so the
    // smallest distance to any of them is the distance to the nearest face.
    double inr = 1e300;
    for (const Plane& pl : cuts) inr = std::min(inr, pl.d - pl.n.Dot(c));
    frag.inradius = static_cast<float>(std::max(inr, 0.0));

    Vec cmn = cell.vertices[0], cmx = cell.vertices[0];
    for (const Vec& v : cell.vertices) {
      cmn = {std::min(cmn.x, v.x), std::min(cmn.y, v.y), std::min(cmn.z, v.z)};
      cmx = {std::max(cmx.x, v.x), std::max(cmx.y, v.y), std::max(cmx.z, v.z)};
    }
    frag.bounds = Bounds::FromMinMax((cmn - c).ToFloat(), (cmx - c).ToFloat());
    // The centroid is rarely the middle of the bounds, so the shorter side counts: bounds -1 to 3
    // with centroid 0.5 give 1.5, not 2.5.
    Vec halfExt{std::min(c.x - cmn.x, cmx.x - c.x), std::min(c.y - cmn.y, cmx.y - c.y),
                std::min(c.z - cmn.z, cmx.z - c.z)};
    frag.innerBox = (halfExt * (2.0 * InnerBoxScale(cuts, c, halfExt))).ToFloat();

    std::vector<Vec> corners = convex::ReducePoints(cell.vertices, settings.hullPointLimit);
    std::vector<Vector3> local;
    for (const Vec& p : corners) local.push_back((p - c).ToFloat());
    Polyhedron colliderHull;
    // If the reduced points no longer form a hull, the fragment has no collider mesh but still
    // gets its points.
    if (convex::Hull(local, &colliderHull, nullptr)) {
      frag.colliderMesh = MeshFromPolyhedron(colliderHull, Vec{}, frag.mesh->name + " collider");
      frag.hullPoints.clear();
      for (const Vec& v : colliderHull.vertices) frag.hullPoints.push_back(v.ToFloat());
    } else {
      frag.hullPoints = local;
    }
    result->fragments.push_back(std::move(frag));
  }
  if (result->fragments.empty()) result->error = what + " cannot be fractured: no cell kept a volume";
  return result;
}

FractureCache& FractureCache::Get() {
  static FractureCache cache;
  return cache;
}

std::shared_ptr<const FractureResult> FractureCache::Fracture(const std::shared_ptr<Mesh>& mesh,
                                                              const FractureSettings& settings) {
  if (!mesh) {
    auto r = std::make_shared<FractureResult>();
    r->error = "no mesh to fracture";
    return r;
  }
  // Forget entries whose mesh is gone.
  std::erase_if(entries_, [](const Entry& e) { return e.mesh.expired(); });
  for (const Entry& e : entries_) {
    // The version makes an edited mesh compute afresh; its older entries stay until the mesh
    // itself is gone.
    if (e.address == mesh.get() && e.version == mesh->Version() && e.settings == settings &&
        e.mesh.lock() == mesh)
      return e.result;
  }
  ++computed_;
  auto result = FractureMesh(*mesh, settings);
  entries_.push_back({mesh, mesh.get(), mesh->Version(), settings, result});
  return result;
}

// Results already handed out stay valid, since callers share ownership of them.
void FractureCache::Clear() { entries_.clear(); }

}  // namespace sb
