// Gift pickups, the gift sequences and the bobbing of gift boxes.
#include "economy/gift_animation.h"
#include "platform/core/tween.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "tests/economy/economy_fixture.h"

namespace sb::test {
namespace {

class GiftTest : public EconomyTest {
 protected:
  // A gift box with a collider, not in any physics world; pick it up with Pick().
  BoxCollider* MakeBox(const std::string& tag = "GiftBox") {
    GameObject* box = Make("GiftBox");
    box->tag = tag;
    return box->AddComponent<BoxCollider>();
  }
  void Pick(const std::string& tag = "GiftBox") { um->OnTriggerEnter(*MakeBox(tag)); }
  // A fresh level: "SpeedValue" 3.0 and "LengthValue" 7.64 from the first-run defaults.
  void Start() {
    Build();
    engine.RunFrames(1);
  }
};

TEST_F(GiftTest, OtherTagsChangeNothing) {
  Start();
  BoxCollider* box = MakeBox("Breakable");
  um->OnTriggerEnter(*box);
  engine.RunFrames(2);
  EXPECT_FALSE(box->IsDestroyed());
  EXPECT_EQ(um->Timer, 0.0f);
  EXPECT_EQ(um->RandomGift, 0);
  EXPECT_FALSE(caption->activeSelf());
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);
}

TEST_F(GiftTest, PickupBoostsSpeedForSevenSecondsWithCaptionThenCountdown) {
  Start();
  captionText->text = "old";
  BoxCollider* box = MakeBox();
  GameObject* boxObject = box->gameObject();
  um->OnTriggerEnter(*box);
  EXPECT_TRUE(boxObject->IsDestroyed());
  EXPECT_TRUE(caption->activeSelf());
  EXPECT_EQ(captionText->text, "Speed +4");
  EXPECT_EQ(um->Timer, 7.0f);
  EXPECT_EQ(um->RandomGift, 3);
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);

  RunSeconds(0.95);
  EXPECT_TRUE(caption->activeSelf());
  EXPECT_FALSE(timerDisplay->activeSelf());
  RunSeconds(0.1);  // the first second is over
  EXPECT_FALSE(caption->activeSelf());
  EXPECT_TRUE(timerDisplay->activeSelf());
  EXPECT_EQ(timerText->text, "5");
  EXPECT_EQ(tween::CountOf(timerDisplay->transform()), 1);  // the pulse

  RunSeconds(5.8);  // 6.85 s after the pickup
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);
  RunSeconds(0.3);
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);
  RunSeconds(0.2);
  EXPECT_FALSE(timerDisplay->activeSelf());
}

// The gift adds 4 to the stored walking speed, so a player who bought speed is never slowed by it.
TEST_F(GiftTest, SpeedGiftAddsFourToTheStoredSpeed) {
  Start();
  for (float stored : {3.0f, 4.1f, 7.7f, 9.6f}) {
    SCOPED_TRACE(stored);
    PlayerPrefs::SetFloat(keys::SpeedValue, stored);
    player->Speed = stored;
    Pick();
    EXPECT_EQ(player->Speed, stored + 4.0f);
    RunSeconds(7.1);
    EXPECT_EQ(player->Speed, stored);
  }
}

TEST_F(GiftTest, SecondPickupThreeSecondsLaterRestartsTheCountdownAndEndsOnItsOwnSchedule) {
  Start();
  Pick();
  RunSeconds(3.0);
  EXPECT_EQ(timerText->text, "3");
  Pick();
  EXPECT_EQ(um->Timer, 7.0f);
  RunSeconds(0.5);
  EXPECT_EQ(timerText->text, "3");  // kept until the new sequence resets it
  RunSeconds(0.55);
  EXPECT_EQ(timerText->text, "5");
  RunSeconds(2.9);  // 6.95 s after the first pickup
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);
  RunSeconds(0.1);  // the first sequence puts the speed back
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);
  PlayerPrefs::SetFloat(keys::SpeedValue, 4.1f);  // a purchase in between
  RunSeconds(2.9);
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);
  RunSeconds(0.2);  // 10.1 s: the second sequence reads the store at its end
  EXPECT_FLOAT_EQ(player->Speed, 4.1f);
}

TEST_F(GiftTest, PickupWhileDryChangesSpeedButLeavesTheControllerOff) {
  Start();
  GameManager::gameStatus = true;
  gauge->SetFillAmount(0);
  um->TankDecrease();
  ASSERT_FALSE(player->enabled());
  Pick();
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);
  RunSeconds(7.5);
  EXPECT_FALSE(player->enabled());
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);
}

TEST_F(GiftTest, DestroyingTheManagerMidGiftDropsItsSequences) {
  Start();
  Pick();
  RunSeconds(0.5);
  Destroy(um->gameObject());
  engine.RunFrames(1);
  RunSeconds(8);
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);  // nothing put it back
  EXPECT_TRUE(caption->activeSelf());
}

TEST_F(GiftTest, LengthSizeAndBucketGiftsRunTheirThreeSteps) {
  Start();
  um->StartCoroutine(um->GiftLength());
  EXPECT_NEAR(rope->RestLength(), 11.64f, 1e-5f);
  EXPECT_EQ(captionText->text, "Length +4");
  um->StartCoroutine(um->GiftSize());
  EXPECT_FALSE(normalSize->activeSelf());
  EXPECT_TRUE(giftSize->activeSelf());
  EXPECT_EQ(captionText->text, "Size MAX");
  UpgradeManager::TankAmount = 0.5f;
  um->StartCoroutine(um->GiftBucket());
  EXPECT_NEAR(gauge->fillAmount(), 0.6f, 1e-6f);
  EXPECT_EQ(UpgradeManager::TankAmount, 0.5f);
  EXPECT_EQ(captionText->text, "Bucket +4");
  caption->SetActive(true);
  RunSeconds(1.05);
  EXPECT_FALSE(caption->activeSelf());
  EXPECT_NEAR(rope->RestLength(), 11.64f, 1e-5f);
  PlayerPrefs::SetFloat(keys::LengthValue, 12.14f);
  RunSeconds(6.0);
  EXPECT_NEAR(rope->RestLength(), 12.14f, 1e-5f);
  EXPECT_TRUE(normalSize->activeSelf());
  EXPECT_FALSE(giftSize->activeSelf());
  EXPECT_NEAR(gauge->fillAmount(), 0.6f, 1e-6f);  // the bucket puts nothing back
}

TEST_F(GiftTest, GiftTextCompleteHidesTheCaption) {
  Start();
  caption->SetActive(true);
  um->Call("GiftTextComplete");
  EXPECT_FALSE(caption->activeSelf());
}

TEST_F(GiftTest, GiftBoxBobsToWorldHeightPointEightAndBack) {
  GameObject* box = Make("GiftBox");
  box->transform()->SetPosition({2, 0.4f, 5});
  box->AddComponent<GiftAnimation>();
  engine.RunFrames(1);  // starts; the tween reads its start value on its first tick
  RunSeconds(0.4);
  EXPECT_NEAR(box->transform()->position().y, 0.8f, 0.05f);
  RunSeconds(0.4);
  EXPECT_NEAR(box->transform()->position().y, 0.4f, 0.05f);
  RunSeconds(0.2);  // on the way up again; OutQuad is past halfway at half time
  EXPECT_GT(box->transform()->position().y, 0.6f);
  EXPECT_EQ(box->transform()->position().x, 2.0f);
  EXPECT_EQ(box->transform()->position().z, 5.0f);
}

// The real path: the player's body walks into a bobbing gift box; the trigger volume under the
// body carrying UpgradeManager picks it up.
TEST_F(GiftTest, BodyWalkingIntoAGiftBoxPicksItUp) {
  PhysicsWorld world;
  engine.AddSystem(&world);
  Start();
  auto* body = character->AddComponent<Rigidbody>();
  body->isKinematic = true;
  character->AddComponent<CapsuleCollider>();
  auto* volume = um->gameObject()->AddComponent<BoxCollider>();
  volume->isTrigger = true;
  volume->size = {1.5f, 2, 1.5f};

  GameObject* box = Make("GiftBox");
  box->tag = "GiftBox";
  box->transform()->SetPosition({4, 0.5f, 0});
  box->AddComponent<BoxCollider>()->isTrigger = true;
  box->AddComponent<GiftAnimation>();
  Ref<GameObject> boxRef(box);
  engine.RunFrames(5);
  EXPECT_TRUE(boxRef);
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);

  for (int i = 0; i < 60 && boxRef; ++i) {
    body->MovePosition(body->position() + Vector3(0.1f, 0, 0));
    engine.RunFrames(1);
  }
  EXPECT_FALSE(boxRef);
  EXPECT_FLOAT_EQ(player->Speed, 7.0f);
  EXPECT_EQ(um->Timer > 6.5f, true);
  engine.RemoveSystem(&world);
}

}  // namespace
}  // namespace sb::test
