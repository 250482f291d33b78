/*
 * Checks how overlay drawing is gathered into lists and how long those lists last. Quads go into
 * one static vertex list, and a new batch starts when the texture or the scissor rectangle
 * changes. The renderer test runs without GL and shows that the lists outlive their frame and are
 * emptied in the next one.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/overlay.h"
#include "platform/render/renderer.h"

namespace sb {
namespace {

TEST(Overlay2DTest, BatchesBreakOnTextureAndScissorChanges) {
  // The lists are static and shared by the whole process, so the test clears them before and
  // after.
  Overlay2D::Clear();
  auto font = std::make_shared<Texture>(4, 4, Texture::Format::Alpha8);
  Overlay2D::Quad(0, 0, 10, 10, Color::White());
  Overlay2D::Quad(10, 0, 10, 10, Color::White());  // same state: same batch
  Overlay2D::Quad(0, 0, 5, 5, Color::White(), font);
  Overlay2D::PushScissor({0, 0, 100, 50});
  Overlay2D::PushScissor({50, 10, 100, 100});  // intersected with the enclosing one
  Overlay2D::Quad(0, 0, 5, 5, Color::White(), font);
  Overlay2D::PopScissor();
  Overlay2D::PopScissor();
  Overlay2D::Quad(0, 0, 5, 5, Color::White(), font);
  const auto& b = Overlay2D::Batches();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].vertexCount, 12);
  EXPECT_EQ(b[1].texture, font.get());
  EXPECT_TRUE(b[2].scissor);
  // The overlap of x 0..100 with 50..150 and of y 0..50 with 10..110 is x 50..100, y 10..50.
  EXPECT_EQ(b[2].rect, (ScissorRect{50, 10, 50, 40}));
  EXPECT_FALSE(b[3].scissor);
  // A quad takes six vertices: 12 + 6 + 6 come before this batch, and its own six make 30.
  EXPECT_EQ(b[3].firstVertex, 24);
  EXPECT_EQ(Overlay2D::Vertices().size(), 30u);
  // Quad corners: top-left first, uv0 at the top-left.
  EXPECT_EQ(Overlay2D::Vertices()[0].position, Vector2(0, 0));
  EXPECT_EQ(Overlay2D::Vertices()[2].position, Vector2(10, 10));
  EXPECT_EQ(Overlay2D::Vertices()[2].uv, Vector2(1, 1));
  Overlay2D::Clear();
}

// Draws overlays in its first Update only.
class OverlayOnce : public Component {
  SB_COMPONENT(OverlayOnce)
 public:
  bool done = false;
  void Update() override {
    if (done) return;
    done = true;
    OverlayLines::Add({0, 0, 0}, {1, 1, 1}, Color::White());
    OverlayLines::AddBox({{0, 0, 0}, {1, 1, 1}}, Color::White());
    Overlay2D::Quad(0, 0, 1, 1, Color::White());
  }
};

TEST(Overlay2DTest, RendererWithoutGLKeepsTheListsUntilTheNextFrame) {
  Engine engine;
  Renderer renderer;
  engine.AddSystem(&renderer);
  engine.scene().CreateObject("O")->AddComponent<OverlayOnce>();
  // The component adds one line and a box of 12 edges, hence 13 lines.
  engine.RunFrames(1);
  // Kept after the frame, for a screenshot taken between frames.
  EXPECT_EQ(OverlayLines::Lines().size(), 13u);
  EXPECT_EQ(Overlay2D::Batches().size(), 1u);
  // OverlayOnce draws nothing this time, so anything left would be from the first frame.
  engine.RunFrames(1);
  EXPECT_TRUE(OverlayLines::Lines().empty());
  EXPECT_TRUE(Overlay2D::Batches().empty());
  EXPECT_FALSE(renderer.hasGL());
  LogCapture log;
  EXPECT_FALSE(renderer.SaveScreenshot("/tmp/never.png"));
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
}

}  // namespace
}  // namespace sb
