// The display helpers: tutorial hand, camera follow and the level bar's driver.
#include "tests/flow/flow_fixture.h"

#include "platform/render/render_components.h"
#include "platform/scene/resources.h"

namespace sb::test {
namespace {

// Checks the hand, camera and level bar helpers by running engine frames and reading what they
// leave on scene objects. Each fixture builds a small scene by hand in SetUp. A test then queues
// pointer input or sets the play flag, runs frames, and looks at positions, sprites or the bar's
// fill. Queued input takes effect only when a frame runs, so the checks come after RunFrame. The
// bar tests first check the share formula alone, then a bar driven frame by frame together with
// the money it pays.
class HandTest : public FlowTest {
 protected:
  void SetUp() override {
    hand = Make("Hand");
    // The Image sits on a child of the hand, so the sprite checks also prove that the helper
    // reaches the picture below the object it moves.
    GameObject* picture = Make("Picture", hand);
    image = picture->AddComponent<Image>();
    GameObject* tutorial = Make("HandTutorial");
    helper = tutorial->AddComponent<HandTutorial>();
    helper->Hand = hand;
  }
  // An image without a sprite gives an empty name, so a name check fails cleanly instead of
  // dereferencing null.
  std::string SpriteName() const { return image->sprite ? image->sprite->name : ""; }

  GameObject* hand = nullptr;
  Image* image = nullptr;
  HandTutorial* helper = nullptr;
};

// The pointer at (100, 200) puts the hand at x = 100 + 11 and y = 200 - 0.48, with z at -1.84.
TEST_F(HandTest, HandFollowsThePointerWithItsOffset) {
  input.Queue(InputEvent::Move(0, {100, 200}));
  engine.RunFrame();
  Vector3 p = hand->transform()->position();
  EXPECT_NEAR(p.x, 111.0f, 1e-4f);
  EXPECT_NEAR(p.y, 199.52f, 1e-4f);
  EXPECT_NEAR(p.z, -1.84f, 1e-4f);
}

TEST_F(HandTest, PressShowsHandTouchAndReleaseShowsHand) {
  input.Queue(InputEvent::Down(0, {50, 60}));
  engine.RunFrame();
  EXPECT_EQ(SpriteName(), "HandTouch");
  engine.RunFrames(3);  // held: no change
  EXPECT_EQ(SpriteName(), "HandTouch");
  input.Queue(InputEvent::Up(0, {50, 60}));
  engine.RunFrame();
  EXPECT_EQ(SpriteName(), "Hand");
}

// Both events are handled in the same frame and in queue order, so the release has the last word.
TEST_F(HandTest, PressAndReleaseInOneFrameEndsWithHand) {
  input.Queue(InputEvent::Down(0, {50, 60}));
  input.Queue(InputEvent::Up(0, {50, 60}));
  engine.RunFrame();
  EXPECT_EQ(SpriteName(), "Hand");
  ASSERT_NE(image->sprite, nullptr);
  EXPECT_GT(image->sprite->width, 0);  // the packaged picture, not a stand-in
}

// The pointer press would both move the hand and set a sprite if the helper still had its Hand;
// the image starts with no sprite and must keep none.
TEST_F(HandTest, WithoutAHandNothingMovesOrChanges) {
  helper->Hand = nullptr;
  hand->transform()->SetPosition({5, 6, 7});
  input.Queue(InputEvent::Down(0, {50, 60}));
  engine.RunFrame();
  EXPECT_EQ(hand->transform()->position(), Vector3(5, 6, 7));
  EXPECT_EQ(image->sprite, nullptr);
}

TEST(HandSprites, BothPicturesArePackaged) {
  for (const char* name : {"Hand", "HandTouch"}) {
    std::shared_ptr<Sprite> s = Resources::LoadSprite(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->name, name);
    EXPECT_GT(s->width, 8);
    EXPECT_GT(s->height, 8);
  }
}

class CameraTest : public FlowTest {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    GameObject* camObject = Make("Main Camera");
    camObject->tag = "MainCamera";
    cam = camObject->AddComponent<Camera>();
    camObject->transform()->SetPosition({0, 5, 0});
    // A pitch and yaw away from zero, so that a follower which turned the camera would show up in
    // the rotation check.
    camObject->transform()->SetEulerAngles({30, 90, 0});
    follower = Make("Player");
    follower->transform()->SetPosition({20, 0, 4});
    follower->AddComponent<CamManager>();
  }
  Camera* cam = nullptr;
  GameObject* follower = nullptr;
};

TEST_F(CameraTest, CameraStaysWhileNotPlaying) {
  engine.RunFrames(60);
  EXPECT_EQ(cam->transform()->position(), Vector3(0, 5, 0));
}

// The player stands at (20, 0, 4) and the camera settles at (12, 10, 4): 8 units back along x, at
// height 10, on the player's z.
TEST_F(CameraTest, CameraEasesBehindThePlayerAtHeightTenWithoutTurning) {
  const Quaternion before = cam->transform()->rotation();
  GameManager::gameStatus = true;
  engine.RunFrames(10);
  Vector3 mid = cam->transform()->position();
  EXPECT_GT(mid.x, 0.0f);
  EXPECT_LT(mid.x, 12.0f);  // still on the way
  engine.RunFrames(180);
  Vector3 p = cam->transform()->position();
  EXPECT_NEAR(p.x, 12.0f, 1e-3f);
  EXPECT_NEAR(p.y, 10.0f, 1e-3f);
  EXPECT_NEAR(p.z, 4.0f, 1e-3f);
  EXPECT_EQ(cam->transform()->rotation(), before);
  // Play stops: the camera finishes the moves already running, then stays.
  GameManager::gameStatus = false;
  // A camera still following would head for x = 50 - 8 = 42, so staying at 12 shows that no new
  // move began.
  follower->transform()->SetPosition({50, 0, 0});
  engine.RunFrames(120);
  EXPECT_NEAR(cam->transform()->position().x, 12.0f, 1e-3f);
}

// The share is (left - 2) / (start - 2), held between 0 and 1: 12 and 7 give 5 / 10, while 12 and
// 20 would give 1.8 and are cut to 1. A start of 2 makes the divisor zero, and the answer is then
// 0.
TEST(LevelBarShare, RunsFromFullAtTheStartToEmptyAtTheFinishCondition) {
  EXPECT_FLOAT_EQ(LevelBarDriver::ShareLeft(12, 12), 1.0f);
  EXPECT_FLOAT_EQ(LevelBarDriver::ShareLeft(12, 7), 0.5f);
  EXPECT_FLOAT_EQ(LevelBarDriver::ShareLeft(12, 2), 0.0f);
  EXPECT_FLOAT_EQ(LevelBarDriver::ShareLeft(12, 0), 0.0f);
  EXPECT_FLOAT_EQ(LevelBarDriver::ShareLeft(12, 20), 1.0f);  // pieces added back: still full
  EXPECT_FLOAT_EQ(LevelBarDriver::ShareLeft(2, 2), 0.0f);    // done from the start
}

TEST_F(FlowTest, DrivenBarEasesDownAtMostOneStepAFrameAndPaysAsItRuns) {
  BuildShell(12);
  levelBar->gameObject()->AddComponent<LevelBarDriver>();
  engine.RunFrames(1);
  gm->PlayButton();
  engine.RunFrames(10);
  EXPECT_FLOAT_EQ(levelBar->fillAmount(), 1.0f);  // nothing demolished: the bar stays full
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 0);

  DemolishUntil(7);  // half the way to the finish
  float last = levelBar->fillAmount();
  int frames = 0;
  // The frame cap ends the loop if the bar stalls above one half; the checks after it then fail
  // instead of the test hanging.
  while (levelBar->fillAmount() > 0.5f && frames < 1000) {
    engine.RunFrame();
    ++frames;
    // The small factor allows for float rounding in the subtraction; the next check makes sure the
    // bar does not rise.
    EXPECT_LE(last - levelBar->fillAmount(), LevelBarDriver::kStep * 1.001f);
    EXPECT_GE(last, levelBar->fillAmount());
    last = levelBar->fillAmount();
  }
  EXPECT_FLOAT_EQ(levelBar->fillAmount(), 0.5f);
  engine.RunFrames(5);
  // Every frame of the run paid one tick of 15, give or take the last frame or two.
  const int money = PlayerPrefs::GetInt(keys::TotalMoney);
  EXPECT_GE(money, 15 * (frames - 1));
  EXPECT_LE(money, 15 * (frames + 2));
  // The fall from 1 to 0.5 divided by the step gives the expected number of frames.
  EXPECT_NEAR(0.5f / LevelBarDriver::kStep, frames, 2.0f);
}

}  // namespace
}  // namespace sb::test
