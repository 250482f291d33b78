/*
 * Collects one frame's overlay drawing in file-level lists that the static methods share. Lines go
 * straight into their own list, while quads and triangles both pass through Append, which stores
 * the vertices and extends or opens a batch according to the texture and the scissor on top of the
 * stack. The reader walks Batches() and uses each one's range to index Vertices(). Nothing here
 * locks, so calls must not overlap across threads.
 */
#include "platform/render/overlay.h"

#include <algorithm>
#include <utility>

namespace sb {

namespace {
std::vector<OverlayLine> g_lines;
std::vector<OverlayVertex> g_vertices;
std::vector<OverlayBatch> g_batches;
std::vector<ScissorRect> g_scissors;
std::vector<TexturePtr> g_prepared;

void Append(const OverlayVertex* v, int count, const TexturePtr& texture) {
  if (count <= 0) return;
  // Drops an incomplete last triangle: a count of 8 stores 6 vertices.
  count -= count % 3;
  bool scissor = !g_scissors.empty();
  ScissorRect rect = scissor ? g_scissors.back() : ScissorRect{};
  // Only the newest batch can grow, which keeps its vertices contiguous and preserves submission
  // order; textures A, B, A give three batches.
  if (g_batches.empty() || g_batches.back().texture != texture.get() || g_batches.back().scissor != scissor ||
      (scissor && !(g_batches.back().rect == rect))) {
    OverlayBatch b;
    b.texture = texture.get();
    b.keepAlive = texture;
    b.scissor = scissor;
    b.rect = rect;
    b.firstVertex = static_cast<int>(g_vertices.size());
    g_batches.push_back(b);
  }
  g_vertices.insert(g_vertices.end(), v, v + count);
  g_batches.back().vertexCount += count;
}
}  // namespace

void OverlayLines::Add(Vector3 a, Vector3 b, Color color) { g_lines.push_back({a, b, color}); }

void OverlayLines::AddBox(const Bounds& box, Color color) {
  Vector3 mn = box.Min(), mx = box.Max();
  Vector3 c[8];
  for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
  // Corner indices use bit 0 for x, bit 1 for y and bit 2 for z, so 5 is (max, min, max). Each
  // edge joins two indices differing in one bit.
  const int e[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (auto& p : e) Add(c[p[0]], c[p[1]], color);
}

void OverlayLines::AddCross(Vector3 p, float s, Color color) {
  Add(p - Vector3{s, 0, 0}, p + Vector3{s, 0, 0}, color);
  Add(p - Vector3{0, s, 0}, p + Vector3{0, s, 0}, color);
  Add(p - Vector3{0, 0, s}, p + Vector3{0, 0, s}, color);
}

const std::vector<OverlayLine>& OverlayLines::Lines() { return g_lines; }
void OverlayLines::Clear() { g_lines.clear(); }

void Overlay2D::Quad(float x, float y, float w, float h, Color color, const TexturePtr& texture, Vector2 uv0,
                     Vector2 uv1) {
  OverlayVertex a{{x, y}, uv0, color}, b{{x + w, y}, {uv1.x, uv0.y}, color};
  OverlayVertex c{{x + w, y + h}, uv1, color}, d{{x, y + h}, {uv0.x, uv1.y}, color};
  OverlayVertex v[6] = {a, b, c, a, c, d};
  Append(v, 6, texture);
}

void Overlay2D::Triangles(const OverlayVertex* vertices, int count, const TexturePtr& texture) {
  Append(vertices, count, texture);
}

void Overlay2D::PushScissor(ScissorRect r) {
  if (!g_scissors.empty()) {
    const ScissorRect& o = g_scissors.back();
    int x0 = std::max(r.x, o.x), y0 = std::max(r.y, o.y);
    int x1 = std::min(r.x + r.width, o.x + o.width), y1 = std::min(r.y + r.height, o.y + o.height);
    // Disjoint rectangles give zero size, never negative. Pushing x 80, width 40 inside x 0, width
    // 100 leaves x 80, width 20.
    r = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  g_scissors.push_back(r);
}

void Overlay2D::PopScissor() {
  if (!g_scissors.empty()) g_scissors.pop_back();
}

void Overlay2D::Prepare(const TexturePtr& texture) {
  if (texture && std::find(g_prepared.begin(), g_prepared.end(), texture) == g_prepared.end())
    g_prepared.push_back(texture);
}

// Leaves the list empty, so a texture can be asked for again later.
std::vector<TexturePtr> Overlay2D::TakePrepared() { return std::exchange(g_prepared, {}); }

const std::vector<OverlayVertex>& Overlay2D::Vertices() { return g_vertices; }
const std::vector<OverlayBatch>& Overlay2D::Batches() { return g_batches; }
void Overlay2D::Clear() {
  g_vertices.clear();
  g_batches.clear();
  // Keeps an unmatched PushScissor from clipping what is added after the clear.
  g_scissors.clear();
}

}  // namespace sb
