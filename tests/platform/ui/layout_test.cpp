/*
 * Checks UI geometry by laying out small canvases and comparing the results with values worked out
 * by hand. Most tests build rectangles through the fixture, run a frame so the layout takes
 * effect, then read world corners or the triangles of the draw list. Rectangle sizes are in canvas
 * units while corners and vertices are in pixels, so the canvas scale links the two. The last test
 * needs no canvas and covers UTF-8 decoding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/font.h"
#include "ui_fixture.h"

using namespace sb;
using namespace sb::testui;

namespace {

void ExpectNear(Vector2 a, Vector2 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
}

}  // namespace

class LayoutOnScreens : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LayoutOnScreens, AnchoredRectanglesLandWhereTheirAnchorsSay) {
  Fixture f;
  auto [w, h] = GetParam();
  f.input.SetScreenSize(w, h);
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  // The smaller ratio wins. At 390x844 the width decides (0.361 against 0.440), at 844x390 the
  // height does (0.203 against 0.781).
  const float s = std::min(W / 1080.0f, H / 1920.0f);  // the reference fits the screen

  // With stretched anchors the size is added to the anchored area, so {0, 0} means exactly the
  // lower half at any scale.
  auto* lower = f.Rect("Lower", nullptr, {0, 0}, {1, 0.5f}, {0, 0})->GetComponent<UIRect>();
  auto* corner = f.Rect("Corner", nullptr, {1, 1}, {1, 1}, {200, 100}, {-20, -30}, {1, 1})->GetComponent<UIRect>();
  // A child stretched over its parent's left half with a 10-unit inset.
  auto* child = f.Rect("Child", corner->gameObject(), {0, 0}, {0.5f, 1}, {-20, -20})->GetComponent<UIRect>();
  f.engine.RunFrame();

  auto lc = lower->WorldCorners();
  ExpectNear(lc[0], {0, 0}, "lower half, bottom-left");
  ExpectNear(lc[2], {W, H / 2}, "lower half, top-right");

  auto cc = corner->WorldCorners();
  // The pivot {1, 1} puts the offset {-20, -30} on the top-right corner itself. The 200x100 size
  // then extends left and down, to 220 and 130 units from the screen's corner.
  ExpectNear(cc[2], {W - 20 * s, H - 30 * s}, "corner, top-right");
  ExpectNear(cc[0], {W - 220 * s, H - 130 * s}, "corner, bottom-left");

  // The parent spans 220 to 20 units from the right edge, so its left half spans 220 to 120. The
  // size of -20 takes 10 off each side, leaving 210 to 130; vertically 130 to 30 becomes 120 to
  // 40.
  auto ch = child->WorldCorners();
  ExpectNear(ch[0], {W - 210 * s, H - 120 * s}, "child, bottom-left");
  ExpectNear(ch[2], {W - 130 * s, H - 40 * s}, "child, top-right");
}

// Covers a screen limited by its width, one equal to the reference (scale 1), and a wide and a
// square one limited by their height.
INSTANTIATE_TEST_SUITE_P(Screens, LayoutOnScreens,
                         ::testing::Values(std::pair{390, 844}, std::pair{1080, 1920}, std::pair{844, 390},
                                           std::pair{600, 600}));

TEST(Layout, APositionSetByOtherCodeStaysAndFollowsItsAnchorOnResize) {
  Fixture f;
  auto* hand = f.Rect("Hand", nullptr, {0, 0}, {0, 0}, {50, 50})->GetComponent<UIRect>();
  f.engine.RunFrame();
  hand->transform()->SetPosition({111, 222, -1.84f});
  // Several frames, so that a layout pass writing the old anchored position back would show.
  f.engine.RunFrames(3);
  Vector3 at = hand->transform()->position();
  EXPECT_NEAR(at.x, 111, 1e-3f);
  EXPECT_NEAR(at.y, 222, 1e-3f);
  EXPECT_NEAR(at.z, -1.84f, 1e-5f);
  ExpectNear(hand->WorldCenter(), {111, 222}, "hand centre");
  // Anchored to the bottom-left corner, the hand keeps its offset from it in canvas units.
  const float s0 = f.ui.CanvasScale();
  f.input.SetScreenSize(780, 1688);
  f.engine.RunFrame();
  const float s1 = f.ui.CanvasScale();
  // Dividing by s0 turns pixels into canvas units and multiplying by s1 gives the new pixels: a
  // doubled scale would put the hand at (222, 444).
  ExpectNear(hand->WorldCenter(), {111 / s0 * s1, 222 / s0 * s1}, "after resize");
}

TEST(Layout, HiddenObjectsAreLaidOutTooSoTheyShowInPlace) {
  Fixture f;
  GameObject* panel = f.Rect("Panel", nullptr, {0, 0}, {1, 1}, {0, 0});
  panel->SetActive(false);
  f.engine.RunFrame();
  auto* r = panel->GetComponent<UIRect>();
  // rect() is filled in even though the panel is inactive; its width is in canvas units and needs
  // the scale to compare with screen pixels.
  EXPECT_NEAR(r->rect().width * f.ui.CanvasScale(), f.input.screenWidth(), 1e-3f);
}

// Area of the triangles an image's fill produces, as a fraction of the rectangle.
static float FilledFraction(Fixture& f, Image* img) {
  UiDrawList list;
  f.ui.BuildDrawList(list);
  auto* r = img->gameObject()->GetComponent<UIRect>();
  // The scale is applied twice because both width and height go from canvas units to pixels.
  float rectArea = r->rect().width * r->rect().height * f.ui.CanvasScale() * f.ui.CanvasScale();
  double area = 0;
  // Adds up every batch, so the image must be the only thing the canvas draws. Overlapping
  // triangles would count twice.
  for (auto& b : list.batches)
    for (size_t i = 0; i + 2 < b.vertices.size(); i += 3) {
      Vector2 a = b.vertices[i].position, c = b.vertices[i + 1].position, d = b.vertices[i + 2].position;
      // Half the cross product of two edges is the triangle's area; fabs makes the winding order
      // irrelevant.
      area += std::fabs((c.x - a.x) * (d.y - a.y) - (c.y - a.y) * (d.x - a.x)) * 0.5;
    }
  return static_cast<float>(area / rectArea);
}

struct FillCase {
  const char* method;
  const char* origin;
  float amount;
  float expected;  // visible fraction of the rectangle
};

// Test listings and failure messages describe the case.
void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.method << (*c.origin ? " from " : "") << c.origin << " at " << c.amount;
}

class FillAreas : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillAreas, CoverTheFillAmountOfTheRectangleClampedTo01) {
  Fixture f;
  const FillCase& c = GetParam();
  // A wide rectangle: a radial fill still splits it at its corners and edge midpoints.
  Image* img = f.Panel("Bar", nullptr, {600, 300}, {0, 0})->GetComponent<Image>();
  img->fillMethod = c.method;
  img->fillOrigin = c.origin;
  img->SetFillAmount(c.amount);
  f.engine.RunFrame();
  EXPECT_NEAR(FilledFraction(f, img), c.expected, 1e-4f) << c.method << " " << c.origin << " " << c.amount;
}

// Expected differs from amount where the fill is clamped (1.7 gives 1, -0.2 gives 0) or the method
// is None, which shows the whole image. Radial at 0.125 from the top must reach the corner: on
// 600x300 that triangle is 300 * 150 / 2 = 22500 of 180000, exactly an eighth. A true 45 degree
// sweep would cover only half of that.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillAreas,
    ::testing::Values(FillCase{"None", "", 0.3f, 1}, FillCase{"Horizontal", "Left", 0.3f, 0.3f},
                      FillCase{"Horizontal", "Right", 0.75f, 0.75f}, FillCase{"Vertical", "Bottom", 0.5f, 0.5f},
                      FillCase{"Vertical", "Top", 1.7f, 1}, FillCase{"Horizontal", "Left", -0.2f, 0},
                      FillCase{"Radial", "Top", 0.125f, 0.125f}, FillCase{"Radial", "Top", 0.25f, 0.25f},
                      FillCase{"Radial", "Left", 0.625f, 0.625f}, FillCase{"Radial", "Bottom", 0.875f, 0.875f},
                      FillCase{"Radial", "Right", 1, 1}, FillCase{"Radial", "Top", 0, 0}));

TEST(Fill, RadialFillClockwiseFromTopCoversTheRightHalfFirst) {
  Fixture f;
  Image* img = f.Panel("Dial", nullptr, {400, 400}, {0, 0})->GetComponent<Image>();
  img->fillMethod = "Radial";
  img->fillOrigin = "Top";
  img->SetFillAmount(0.5f);
  f.engine.RunFrame();
  UiDrawList list;
  f.ui.BuildDrawList(list);
  float cx = f.input.screenWidth() * 0.5f;
  ASSERT_FALSE(list.batches.empty());
  // Vertices on the centre line belong to either half, hence the small tolerance.
  for (auto& v : list.batches[0].vertices) EXPECT_GE(v.position.x, cx - 1e-3f);
  img->fillClockwise = false;
  // The list is reused, so batches[0] shows the new direction only if building replaces its old
  // contents. No frame is run in between.
  f.ui.BuildDrawList(list);
  for (auto& v : list.batches[0].vertices) EXPECT_LE(v.position.x, cx + 1e-3f);
}

TEST(Utf8, DecodesCodePointsAndReplacesMalformedBytes) {
  // One, two, two, three and four bytes long. For example C3 87 gives (3 << 6) | 7 = 0xC7.
  EXPECT_EQ(DecodeUtf8("A\xC3\x87\xC4\x9E\xE2\x82\xAC\xF0\x9F\x98\x80"),
            (std::vector<uint32_t>{'A', 0xC7, 0x11E, 0x20AC, 0x1F600}));
  EXPECT_EQ(DecodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD}));
  // Each rejected byte yields its own replacement, and decoding resumes at the 'a'. The literal is
  // split because "\xAFa" would be read as one longer hex escape.
  EXPECT_EQ(DecodeUtf8("\xC0\xAF" "a"), (std::vector<uint32_t>{0xFFFD, 0xFFFD, 'a'}));  // overlong
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), (std::vector<uint32_t>{0xFFFD, 0xFFFD, 0xFFFD}));  // surrogate
  // Drops a whole character, here two bytes; the stray continuation byte in the last case goes
  // alone and leaves the x.
  EXPECT_EQ(Utf8DropLast("ab\xC4\x9E"), "ab");
  EXPECT_EQ(Utf8DropLast("\xF0\x9F\x98\x80"), "");
  EXPECT_EQ(Utf8DropLast("x\x80"), "x");
}
