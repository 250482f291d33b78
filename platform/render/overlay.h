// Immediate-mode drawing on top of the 3D scene, collected during the frame and drawn (then
// cleared) by the renderer at the end of its Render. Works with no GL too: the lists are simply
// cleared, so callers never need to know whether pictures are made.
//
// Overlay lines: coloured 3D line segments in world space (editor gizmos, path handles, debug),
// drawn over the scene without depth testing.
//
// Overlay2D: coloured or textured triangles in screen pixels (Screen::width() x Screen::height(),
// origin top-left, y down), drawn after the lines in submission order, with alpha blending.
// Textures are ordinary Texture objects: RGBA8 for images, Alpha8 for font atlases (the texel is
// the alpha, the vertex colour the colour). Consecutive triangles with the same texture and
// scissor are drawn in one call.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/texture.h"

namespace sb {

struct OverlayLine {
  Vector3 a, b;
  Color color;
};

class OverlayLines {
 public:
  static void Add(Vector3 a, Vector3 b, Color color);
  // Twelve edges of an axis-aligned box.
  static void AddBox(const Bounds& box, Color color);
  // A small three-axis cross at p.
  static void AddCross(Vector3 p, float size, Color color);
  static const std::vector<OverlayLine>& Lines();
  static void Clear();
};

struct OverlayVertex {
  Vector2 position;  // screen pixels, origin top-left
  Vector2 uv;
  Color color;
};

struct ScissorRect {
  int x = 0, y = 0, width = 0, height = 0;  // pixels, origin top-left
  bool operator==(const ScissorRect&) const = default;
};

// One run of triangles drawn with one texture and one scissor.
struct OverlayBatch {
  const Texture* texture = nullptr;  // null: untextured
  TexturePtr keepAlive;              // holds the texture until drawn
  bool scissor = false;
  ScissorRect rect;
  int firstVertex = 0;
  int vertexCount = 0;
};

class Overlay2D {
 public:
  // Axis-aligned rectangle at (x, y) top-left, w by h pixels; uv0 top-left, uv1 bottom-right.
  static void Quad(float x, float y, float w, float h, Color color, const TexturePtr& texture = nullptr,
                   Vector2 uv0 = {0, 0}, Vector2 uv1 = {1, 1});
  // Any triangles (three vertices each), e.g. for radial fills.
  static void Triangles(const OverlayVertex* vertices, int count, const TexturePtr& texture = nullptr);
  // Clips what follows to the rectangle (intersected with an enclosing scissor) until PopScissor.
  static void PushScissor(ScissorRect rect);
  static void PopScissor();

  // Asks for the texture to be sent to GL with the next drawn frame without drawing it, so a
  // texture that shows only later (a hidden panel's sprite) is not sent in the middle of play.
  // Kept until a frame is drawn (Clear does not drop it); each texture once.
  static void Prepare(const TexturePtr& texture);
  // The textures asked for since the last call, handed over to the caller (the renderer).
  static std::vector<TexturePtr> TakePrepared();

  static const std::vector<OverlayVertex>& Vertices();
  static const std::vector<OverlayBatch>& Batches();
  static void Clear();
};

}  // namespace sb
