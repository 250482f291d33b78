// The fragment payout on prepared objects, with fragments falling onto them through the physics
// world: which objects count as fragments, once per fragment per payout, the money label and the
// spacing of haptic pulses.
#include "tests/breakables/breakables_fixture.h"

namespace sb::test {
namespace {

// Fragments fall onto tiles from PreparedGround, whose AddScriptChildren gives each tile a
// ParticleDestroy, and the tests compare the stored money with what landed. ContactCounter proves
// that a strike happened, BreakedObjects shows which fragments a tile has paid for, and the
// recorded haptics show the pulses. The money store and GameManager::VibrationCounter outlive the
// scene, so a test that clears the scene must reset them too.
class PayoutTest : public BreakablesTest {};

TEST_F(PayoutTest, SameFragmentTwiceOnOneObjectPaysOnceAndOnTwoObjectsPaysTwice) {
  Text* label = MoneyLabelObject();
  std::vector<GameObject*> tiles;
  PreparedGround(2, &tiles);
  // The box's underside starts 0.4 above the tile and takes about 0.29 s to land, roughly 14 of
  // the 30 steps.
  GameObject* f = Fragment({0, 0.5f, 0});
  Steps(30);
  ASSERT_EQ(tiles[0]->GetComponent<ContactCounter>()->Of(f), 1);
  EXPECT_EQ(Money(), 1);
  EXPECT_EQ(label->text, "1$");

  // Lifting the fragment off the tile ends the contact, so landing again counts as a second enter
  // while the money stays at 1.
  Drop(f, {0, 0.6f, 0});
  Steps(30);
  ASSERT_EQ(tiles[0]->GetComponent<ContactCounter>()->Of(f), 2);
  EXPECT_EQ(Money(), 1);

  Drop(f, {4, 0.6f, 0});  // onto the second tile, which has its own paid list
  Steps(30);
  ASSERT_EQ(tiles[1]->GetComponent<ContactCounter>()->Of(f), 1);
  EXPECT_EQ(Money(), 2);
  EXPECT_EQ(label->text, "2$");
  // One entry per tile shows that the repeated strike added no duplicate.
  EXPECT_EQ(tiles[0]->GetComponent<ParticleDestroy>()->BreakedObjects.size(), 1u);
  EXPECT_EQ(tiles[1]->GetComponent<ParticleDestroy>()->BreakedObjects.size(), 1u);
}

TEST_F(PayoutTest, WhatCountsAsAFragment) {
  std::vector<GameObject*> tiles;
  PreparedGround(1, &tiles);
  GameObject* plainRoot = Make("Yard");
  GameObject* plainParent = Make("Pile", plainRoot);
  // In both group trees the GroupDestruction sits on the fragment's grandparent: Wall above Wall
  // Piece, Facade above Facade Piece. The second tree only adds House one level higher.
  GameObject* groupRoot = Make("Wall");
  GroupDestruction* group = groupRoot->AddComponent<GroupDestruction>();
  GameObject* underGroup = Make("Wall Piece", groupRoot);
  GameObject* groupGrandRoot = Make("House");
  GameObject* groupInMiddle = Make("Facade", groupGrandRoot);
  groupInMiddle->AddComponent<GroupDestruction>();
  GameObject* underGroupChild = Make("Facade Piece", groupInMiddle);
  // This has to come before the fragments are hung under the groups, or they could be taken for
  // pieces the group holds.
  Steps(1);  // the groups have taken stock of their (empty) pieces

  struct Case {
    const char* name;
    Transform* parent;
    bool destruction;
    int children;
    bool pays;
  };
  // Every paying row has a grandparent. With a Destruction, two children still pay and three do
  // not, unless the grandparent is a group; a group also makes a fragment without a Destruction
  // pay.
  const Case cases[] = {
      {"loose fragment", FragmentHolder(), true, 0, true},
      {"fragment with two children", FragmentHolder(), true, 2, true},
      {"three children, plain parents", FragmentHolder(), true, 3, false},
      {"three children, group parent", underGroup->transform(), true, 3, true},
      {"three children, group grandparent", underGroupChild->transform(), true, 3, true},
      {"no destruction, group parent", underGroup->transform(), false, 0, true},
      {"no destruction, plain parents", plainParent->transform(), false, 0, false},
      {"destruction, no grandparent", plainRoot->transform(), true, 0, false},
      {"destruction, no parent", nullptr, true, 0, false},
  };
  std::vector<std::pair<const Case*, GameObject*>> dropped;
  // Nine boxes 0.2 wide, set 0.35 apart, run from -1.5 to 1.3, so they start clear of each other
  // and inside the tile's edges at -2 and 2.
  float x = -1.5f;
  for (const Case& c : cases) {
    GameObject* f = c.parent ? Fragment({x, 0.4f, 0}, c.parent, c.destruction, c.children)
                             : Fragment({x, 0.4f, 0}, nullptr, c.destruction, c.children);
    // Fragment turns a null parent into the fragment holder, so the parentless case has to be
    // detached afterwards.
    if (!c.parent) f->transform()->SetParent(nullptr);
    f->name = c.name;
    dropped.push_back({&c, f});
    x += 0.35f;
  }
  EXPECT_EQ(group->heldCount(), 0);
  Steps(30);
  int paying = 0;
  const ParticleDestroy* payout = tiles[0]->GetComponent<ParticleDestroy>();
  for (auto [c, f] : dropped) {
    SCOPED_TRACE(c->name);
    // Without a proven strike, a row that should not pay would pass simply by missing the ground.
    ASSERT_GE(tiles[0]->GetComponent<ContactCounter>()->Of(f), 1);  // it did strike the ground
    EXPECT_EQ(payout->BreakedObjects.Contains(f), c->pays);
    paying += c->pays;
  }
  EXPECT_EQ(Money(), paying);
}

TEST_F(PayoutTest, PaidListKeepsDestroyedFragments) {
  std::vector<GameObject*> tiles;
  PreparedGround(1, &tiles);
  GameObject* f = Fragment({0, 0.4f, 0});
  Steps(30);
  ASSERT_EQ(Money(), 1);
  Destroy(f);
  Steps(1);
  // This is a reference to the tile's own list, so the later size check sees the entry added for
  // the second fragment.
  const PaidList& paid = tiles[0]->GetComponent<ParticleDestroy>()->BreakedObjects;
  ASSERT_EQ(paid.size(), 1u);
  // The entry stays in the list although its reference now yields null.
  EXPECT_FALSE(paid.objects()[0].Get());
  // A new fragment (possibly in the freed slot) is a different object and pays.
  GameObject* g = Fragment({0, 0.4f, 0});
  EXPECT_FALSE(paid.Contains(g));
  Steps(30);
  EXPECT_EQ(Money(), 2);
  EXPECT_EQ(paid.size(), 2u);
}

TEST_F(PayoutTest, WithoutAMoneyObjectTheStoreStillCounts) {
  PlayerPrefs::SetInt(keys::TotalMoney, 41);
  PreparedGround(1);
  Fragment({0, 0.4f, 0});
  Fragment({1, 0.4f, 0});
  Steps(30);
  EXPECT_EQ(Money(), 43);
}

TEST_F(PayoutTest, TwoPayoutsCloserThanAFinishCheckGiveOnePulseAndBothPay) {
  // The second fragment is thrown gapSteps + 1 steps after the first, at most 4 steps or 0.08 s,
  // which is less than the 0.1 s between finish checks.
  for (int gapSteps : {1, 2, 3}) {
    SCOPED_TRACE(gapSteps);
    engine.scene().DestroyAll();
    haptics.Clear();
    PlayerPrefs::SetInt(keys::TotalMoney, 0);
    PreparedGround(1);
    Make("GameManager")->AddComponent<GameManager>();
    GameManager::VibrationCounter = 5;  // well past the spacing
    // The underside is 0.01 above the ground and a speed of 3 covers 0.06 per step, so the strike
    // comes almost at once and the gap stays exact.
    GameObject* first = Fragment({-1, 0.11f, 0});
    GameObject* second = Fragment({1, 3, 0});
    // Without gravity the second fragment hangs at y = 3 until its turn.
    second->GetComponent<Rigidbody>()->useGravity = false;
    Drop(first, {-1, 0.11f, 0}, 3);
    Steps(1 + gapSteps);
    Drop(second, {1, 0.11f, 0}, 3);
    second->GetComponent<Rigidbody>()->useGravity = true;
    Steps(10);
    EXPECT_EQ(Money(), 2);
    EXPECT_EQ(haptics.Count(HapticPulse::Light), 1);
  }
}

TEST_F(PayoutTest, WithHapticsOffNoPulseAndTheCounterKeepsItsValue) {
  // A stored 1 means haptics are off.
  PlayerPrefs::SetInt(keys::Vibration, 1);
  PreparedGround(1);
  GameManager::VibrationCounter = 5;
  Fragment({0, 0.4f, 0});
  Fragment({1, 0.4f, 0});
  Steps(30);
  EXPECT_EQ(Money(), 2);
  EXPECT_EQ(haptics.entries().size(), 0u);
  // No GameManager runs here to advance the counter, so a payout that reset it would show.
  EXPECT_EQ(GameManager::VibrationCounter, 5);
}

// A steady shower with the level controller's finish check running: every fragment pays, and
// between two pulses at least two finish checks (0.1 s apart) have passed.
TEST_F(PayoutTest, PulsesComeAtMostEveryOtherFinishCheck) {
  PreparedGround(3);
  Make("GameManager")->AddComponent<GameManager>();
  int dropped = 0;
  for (int step = 0; step < 100; ++step) {
    // Step 37 lands at x = 0.6, z = -0.6. The whole grid, -1.5 to 1.2 both ways, lies on the first
    // tile, so each fragment is expected to pay once and the total equals the number dropped.
    Fragment({-1.5f + 0.3f * (step % 10), 0.3f, -1.5f + 0.3f * (step / 10)});
    ++dropped;
    Steps(1);
  }
  Steps(30);
  EXPECT_EQ(Money(), dropped);
  const auto& pulses = haptics.entries();
  // With fewer than two pulses the loop below would check nothing.
  ASSERT_GE(pulses.size(), 2u);
  for (size_t i = 1; i < pulses.size(); ++i) {
    const double gapSeconds = (pulses[i].frame - pulses[i - 1].frame) * Config().frameTime;
    // Five frames of 0.02 s make 0.1 s; the small tolerance absorbs rounding.
    EXPECT_GE(gapSeconds, 0.1 - 1e-6) << "pulse " << i;
  }
  // For 100 fragments the limit is 25, so at most 24 pulses pass.
  EXPECT_LT(pulses.size(), static_cast<size_t>(dropped / 4));
}

}  // namespace
}  // namespace sb::test
