// Coins that fly from a payout to the money counter, and the camera shake of a demolition.
#include <gtest/gtest.h>

#include "../platform/ui/ui_fixture.h"
#include "flow/feedback.h"
#include "flow/flow_components.h"
#include "flow/loading.h"
#include "platform/render/render_components.h"

using namespace sb;

namespace {
struct CoinWorld : testui::Fixture {
  CoinWorld() {
    RegisterFlowComponents();
    panel = Rect("MoneyPanel", nullptr, {1, 1}, {1, 1}, {340, 120}, {-40, -70}, {1, 1});
    icon = Rect("Coin", panel, {0, 0.5f}, {0, 0.5f}, {84, 84}, {62, 0});
    icon->AddComponent<Image>();
    GameObject* layer = Rect("CoinLayer", nullptr, {0, 0}, {1, 1}, {0, 0});
    coins = layer->AddComponent<CoinFlight>();
    coins->counter = icon;
    coins->punchTarget = panel;
    coins->poolSize = 8;
    engine.RunFrame();
  }
  std::vector<GameObject*> Flying() {
    std::vector<GameObject*> out;
    for (int i = 0; i < coins->transform()->childCount(); ++i)
      if (GameObject* o = coins->transform()->GetChild(i)->gameObject(); o->activeSelf()) out.push_back(o);
    return out;
  }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
  GameObject* panel = nullptr;
  GameObject* icon = nullptr;
  CoinFlight* coins = nullptr;
};
}  // namespace

// A coin pops up from the fragment's place, then closes in on the counter and lands there within
// its flight time; the counter's panel swells as it lands and settles back to its own size.
TEST(CoinFlight, ACoinFliesFromThePayoutToTheCounterWhichPunches) {
  CoinWorld w;
  const Vector2 start = w.FromCenter({0, -400});
  ASSERT_TRUE(w.coins->PopFrom(start));
  const Vector2 counter = w.icon->GetComponent<UIRect>()->WorldCenter();
  const int frames = static_cast<int>(std::ceil(w.coins->flightTime * 60)) + 1;
  float last = 1e9f, highest = start.y;
  int closer = 0;
  for (int f = 0; f < frames && !w.Flying().empty(); ++f) {
    w.engine.RunFrame();
    std::vector<GameObject*> flying = w.Flying();
    if (flying.empty()) break;
    ASSERT_EQ(flying.size(), 1u);
    const Vector2 at = flying[0]->GetComponent<UIRect>()->WorldCenter();
    highest = std::max(highest, at.y);
    const float d = CoinWorld::Distance(at, counter);
    if (d < last) ++closer;
    last = d;
    EXPECT_FLOAT_EQ(w.panel->transform()->localScale().x, 1) << "no punch before the coin lands";
  }
  EXPECT_TRUE(w.Flying().empty()) << "landed within its flight time";
  EXPECT_GT(highest, start.y + 10) << "it pops up first";
  EXPECT_GT(closer, frames / 2);
  EXPECT_LT(last, 40 * w.ui.CanvasScale() + 1) << "its last place was at the counter";
  EXPECT_EQ(w.coins->landed(), 1);
  EXPECT_GT(w.panel->transform()->localScale().x, 1.05f);
  w.engine.RunFrames(static_cast<int>(std::ceil(w.coins->punchTime * 60)) + 2);
  EXPECT_FLOAT_EQ(w.panel->transform()->localScale().x, 1);
}

// A shower of payouts flies at most the pool's coins at once; when they have landed the pool
// serves again. Nothing is created per coin.
TEST(CoinFlight, AShowerFliesAtMostThePoolAndTheCoinsAreReused) {
  CoinWorld w;
  const int children = w.coins->transform()->childCount();
  int popped = 0;
  for (int i = 0; i < 20; ++i) popped += w.coins->PopFrom(w.FromCenter({float(i * 10 - 100), -300})) ? 1 : 0;
  EXPECT_EQ(popped, 8);
  EXPECT_EQ(w.coins->coinsInFlight(), 8);
  w.engine.RunFrames(static_cast<int>(std::ceil(w.coins->flightTime * 60)) + 1);
  EXPECT_EQ(w.coins->coinsInFlight(), 0);
  EXPECT_EQ(w.coins->landed(), 8);
  EXPECT_TRUE(w.coins->PopFrom(w.FromCenter({0, 0})));
  EXPECT_EQ(w.coins->transform()->childCount(), children);
}

// Without a camera looking at it, or behind the camera, a payout pops no coin.
TEST(CoinFlight, APointBehindTheCameraPopsNothing) {
  CoinWorld w;
  GameObject* cam = w.engine.scene().CreateObject("Main Camera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>();
  w.engine.RunFrame();
  EXPECT_FALSE(CoinFlight::Pop({0, 0, -5})) << "behind";
  EXPECT_TRUE(CoinFlight::Pop({0, 0, 5}));
}

// A kick shakes the view, not the camera: the transform stays where the follow put it while the
// drawn view moves, and the shake has died out after its decay time.
TEST(CameraShake, AKickShakesTheViewAndDiesOut) {
  CoinWorld w;
  GameObject* cam = w.engine.scene().CreateObject("Main Camera");
  cam->tag = "MainCamera";
  cam->transform()->SetPosition({-8, 10, 0});
  auto* camera = cam->AddComponent<Camera>();
  auto* shake = cam->AddComponent<CameraShake>();
  w.engine.RunFrame();
  const Vector3 world{0, 0, 0};
  const Vector3 still = camera->WorldToScreenPoint(world);
  CameraShake::Kick(0.5f);
  float moved = 0;
  for (int f = 0; f < 6; ++f) {
    w.engine.RunFrame();
    moved = std::max(moved, (camera->WorldToScreenPoint(world) - still).Magnitude());
    EXPECT_EQ(cam->transform()->position(), Vector3(-8, 10, 0));
  }
  EXPECT_GT(moved, 1.0f) << "pixels";
  EXPECT_LE(Vector3::Distance(camera->viewOffset, {}), shake->amplitude + 1e-5f);
  w.engine.RunFrames(static_cast<int>(std::ceil(shake->decay * 60)) + 1);
  EXPECT_EQ(shake->shake(), 0);
  EXPECT_EQ(camera->viewOffset, Vector3());
}

// A scene opens behind its cover: opaque on the first frame, clearer every frame, gone after its
// time, and never in the way of a press meant for what lies under it.
TEST(FadeOnStart, TheCoverFadesOutOverItsTimeAndTakesNoPress) {
  CoinWorld w;
  Button* play = w.MakeButton("PlayButton", nullptr, {400, 200}, {0, 0}, "PlayButton");
  GameObject* cover = w.Rect("StartFade", nullptr, {0, 0}, {1, 1}, {0, 0});
  cover->AddComponent<Image>()->color = Color(0.1f, 0.1f, 0.2f, 1);
  auto* fade = cover->AddComponent<FadeOnStart>();
  fade->seconds = 0.5f;
  w.engine.RunFrame();
  float last = cover->GetComponent<Image>()->alpha();
  EXPECT_GT(last, 0.9f);
  EXPECT_EQ(w.ui.PressTargetAt(w.FromCenter({0, 0})), play);
  int frames = 1;
  while (cover->activeSelf() && frames < 120) {
    w.engine.RunFrame();
    ++frames;
    const float a = cover->GetComponent<Image>()->alpha();
    EXPECT_LT(a, last);
    last = a;
  }
  EXPECT_FALSE(cover->activeSelf());
  EXPECT_NEAR(frames, 30, 1) << "half a second of frames";
}
