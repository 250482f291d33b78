// Upgrade tracks: first-run defaults, the five ladders row by row, the refresh pass with its
// badges, the tiling step and what a reload re-applies.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/economy/economy_fixture.h"

namespace sb::test {
namespace {

struct Row {
  int price;
  const char* next;
  float step;  // the effect's change on this row
};

// The ladders, written out from the rules of the game.
const std::vector<Row> kLengthRows = {{20, "200$", 4.5f},    {200, "500$", 4.5f},   {500, "1000$", 4.5f},
                                      {1000, "1500$", 4.5f}, {1500, "3000$", 4.5f}, {3000, "5000$", 4.5f},
                                      {5000, "MAX", 4.5f}};
const std::vector<Row> kRollRows = {{20, "50$", 1},   {50, "100$", 1},  {100, "150$", 1}, {150, "200$", 1},
                                    {200, "250$", 1}, {250, "300$", 1}, {300, "350$", 1}, {350, "400$", 1},
                                    {400, "450$", 1}, {450, "MAX", 1}};
const std::vector<Row> kPowerRows = {{20, "100$", 0.4f}, {100, "200$", 0.3f}, {200, "300$", 0.6f},
                                     {300, "400$", 1.0f}, {400, "500$", 1.0f}, {500, "600$", 1.0f},
                                     {600, "700$", 1.0f}, {700, "800$", 1.0f}, {800, "900$", 1.0f},
                                     {900, "MAX", 1.0f}};
const std::vector<Row> kSpeedRows = {{20, "100$", 1.1f},  {100, "300$", 1.1f}, {300, "600$", 1.1f},
                                     {600, "900$", 1.1f}, {900, "1200$", 1.1f}, {1200, "MAX", 1.1f}};
std::vector<Row> TankRows() {
  static std::vector<std::string> texts;
  std::vector<Row> rows;
  texts.clear();
  for (int L = 0; L < 29; ++L) texts.push_back(L < 28 ? std::to_string(20 * (L + 2)) + "$" : "MAX");
  for (int L = 0; L < 29; ++L) rows.push_back({20 * (L + 1), texts[L].c_str(), L < 28 ? 0.025f : 0.05f});
  return rows;
}

class UpgradeTest : public EconomyTest {};

TEST_F(UpgradeTest, FreshLevelWritesDefaultsAndBadgesTheShortfallOfFive) {
  SetMoney(15);
  Build();
  engine.RunFrames(1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::FirstValueOnceControl), 2);
  for (Text* label : {length.label, angle.label, speed.label, size.label, tank.label}) EXPECT_EQ(label->text, "20$");
  for (Button* b : {length.button, angle.button, speed.button, size.button, tank.button}) EXPECT_FALSE(b->interactable);
  for (const PanelButton* b : {&length, &angle, &speed, &tank}) {
    EXPECT_TRUE(b->badge->activeSelf());
    EXPECT_EQ(b->badgeText->text, "+ 5$");
  }
  EXPECT_EQ(moneyText->text, "15$");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::LengthValue), 7.64f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::ActivatorXZValue), 0.3f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::SpeedValue), 3.0f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat(keys::TankValue), 0.25f);
  // The stored values are applied at once.
  EXPECT_FLOAT_EQ(player->Speed, 3.0f);
  EXPECT_FLOAT_EQ(activator->transform()->localScale().x, 0.3f);
  EXPECT_FLOAT_EQ(UpgradeManager::TankAmount, 0.25f);
  EXPECT_FLOAT_EQ(gauge->fillAmount(), 0.25f);
  // Defaults do not touch level keys or the Roll track's text.
  EXPECT_EQ(PlayerPrefs::GetString(keys::AngleText), "");
}

TEST_F(UpgradeTest, DefaultsAreWrittenOnlyOnce) {
  StoreAfterFirstRun();
  PlayerPrefs::SetString(keys::LengthText, "500$");
  PlayerPrefs::SetFloat(keys::SpeedValue, 6.3f);
  Build();
  engine.RunFrames(1);
  EXPECT_EQ(length.label->text, "500$");
  EXPECT_FLOAT_EQ(player->Speed, 6.3f);
  // Tiling is reset only with the defaults.
  EXPECT_FLOAT_EQ(skinA->mainTextureScale.y, 5.0f);
}

struct TrackCase {
  const char* name;
  std::function<void(UpgradeManager&)> press;
  std::string_view levelKey;
  std::string_view textKey;
  std::vector<Row> rows;
};

// Every row of every ladder: one unit short buys nothing; exactly the price buys the row, leaves
// no money, moves the level, stores and shows the next price text and applies the row's effect.
TEST_F(UpgradeTest, EveryLadderRowCostsItsPriceAndGivesItsEffect) {
  const TrackCase cases[] = {
      {"Length", &UpgradeManager::ChangeLength, keys::LengthLevel, keys::LengthText, kLengthRows},
      {"Roll", &UpgradeManager::ChangeAngle, keys::RollLevel, keys::AngleText, kRollRows},
      {"Power", &UpgradeManager::ChangePower, keys::ActivatorLevel, keys::ActivatorText, kPowerRows},
      {"Speed", &UpgradeManager::ChangeSpeed, keys::SpeedLevel, keys::SpeedText, kSpeedRows},
      {"Tank", &UpgradeManager::IncreaseTank, keys::TankLevel, keys::TankText, TankRows()},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine.scene().DestroyAll();
    PlayerPrefs::DeleteAll();
    Build();
    engine.RunFrames(1);
    const std::string track = c.name;
    // The effect's value and its stored copy, read fresh.
    auto value = [&]() -> float {
      if (track == "Length") return rope->RestLength();
      if (track == "Roll") return roll->transform()->localScale().x;
      if (track == "Power") return activator->transform()->localScale().x;
      if (track == "Speed") return player->Speed;
      return UpgradeManager::TankAmount;
    };
    auto stored = [&]() -> float {
      if (track == "Length") return PlayerPrefs::GetFloat(keys::LengthValue);
      if (track == "Roll") return PlayerPrefs::GetFloat(keys::RollScaleValuePrefs);
      if (track == "Power") return PlayerPrefs::GetFloat(keys::ActivatorXZValue);
      if (track == "Speed") return PlayerPrefs::GetFloat(keys::SpeedValue);
      return PlayerPrefs::GetFloat(keys::TankValue);
    };
    for (size_t level = 0; level < c.rows.size(); ++level) {
      const Row& r = c.rows[level];
      SCOPED_TRACE("level " + std::to_string(level));
      const float before = value();
      const std::string textBefore = PlayerPrefs::GetString(c.textKey);
      SetMoney(r.price - 1);
      c.press(*um);
      EXPECT_EQ(PlayerPrefs::GetInt(c.levelKey), static_cast<int>(level));
      EXPECT_EQ(Money(), r.price - 1);
      EXPECT_EQ(PlayerPrefs::GetString(c.textKey), textBefore);
      EXPECT_FLOAT_EQ(value(), before);

      SetMoney(r.price);
      c.press(*um);
      EXPECT_EQ(PlayerPrefs::GetInt(c.levelKey), static_cast<int>(level) + 1);
      EXPECT_EQ(Money(), 0);
      EXPECT_EQ(moneyText->text, "0$");
      EXPECT_EQ(PlayerPrefs::GetString(c.textKey), r.next);
      EXPECT_NEAR(value() - before, r.step, 1e-4f);
      EXPECT_FLOAT_EQ(stored(), value());
    }
    // The track is complete: more money buys nothing.
    SetMoney(100000);
    const float last = value();
    c.press(*um);
    EXPECT_EQ(PlayerPrefs::GetInt(c.levelKey), static_cast<int>(c.rows.size()));
    EXPECT_EQ(Money(), 100000);
    EXPECT_FLOAT_EQ(value(), last);
  }
}

TEST_F(UpgradeTest, CompletedTracksReachTheirTotalsAndStayOff) {
  Build();
  engine.RunFrames(1);
  SetMoney(1000000);
  for (int i = 0; i < 7; ++i) um->ChangeLength();
  for (int i = 0; i < 10; ++i) um->ChangePower();
  for (int i = 0; i < 6; ++i) um->ChangeSpeed();
  for (int i = 0; i < 29; ++i) um->IncreaseTank();
  EXPECT_NEAR(rope->RestLength(), 7.64f + 31.5f, 1e-3f);
  EXPECT_NEAR(activator->transform()->localScale().x, 8.6f, 1e-4f);
  EXPECT_NEAR(player->Speed, 9.6f, 1e-4f);
  EXPECT_NEAR(UpgradeManager::TankAmount, 1.0f, 1e-4f);
  for (Text* label : {length.label, angle.label, speed.label, tank.label}) EXPECT_EQ(label->text, "MAX");
  for (Button* b : {length.button, angle.button, speed.button, tank.button}) EXPECT_FALSE(b->interactable);
  // The refresh pass never turns a "MAX" button back on, however rich the player.
  RunSeconds(2.5);
  for (Button* b : {length.button, angle.button, speed.button, tank.button}) EXPECT_FALSE(b->interactable);
  EXPECT_TRUE(size.button->interactable);
}

TEST_F(UpgradeTest, PowerStepsAreFourTenthsThreeTenthsSixTenthsThenOne) {
  Build();
  engine.RunFrames(1);
  SetMoney(100000);
  const float expected[] = {0.4f, 0.3f, 0.6f, 1.0f, 1.0f};
  for (float step : expected) {
    const Vector3 before = activator->transform()->localScale();
    um->ChangePower();
    const Vector3 after = activator->transform()->localScale();
    EXPECT_NEAR(after.x - before.x, step, 1e-5f);
    EXPECT_EQ(after.y, before.y);  // y and z are kept
    EXPECT_EQ(after.z, before.z);
  }
}

TEST_F(UpgradeTest, RollPurchaseSetsYAndZToOneAndTheAngleLabelBackToThePowerPrice) {
  Build();
  engine.RunFrames(1);
  LogCapture log;
  SetMoney(20);
  um->ChangeAngle();
  EXPECT_EQ(roll->transform()->localScale(), Vector3(2, 1, 1));
  EXPECT_EQ(PlayerPrefs::GetString(keys::AngleText), "50$");
  // The refresh pass at the end of the purchase put the Power track's text back on the label.
  EXPECT_EQ(angle.label->text, PlayerPrefs::GetString(keys::ActivatorText));
  EXPECT_EQ(angle.label->text, "20$");
  EXPECT_TRUE(log.Contains("Size: 0"));
  um->ChangePower();  // no money: buys nothing, still logs the Roll level
  EXPECT_TRUE(log.Contains("Size: 1"));
}

TEST_F(UpgradeTest, RollAtItsLastStepSwitchesTheAngleButtonOff) {
  StoreAfterFirstRun();
  PlayerPrefs::SetString(keys::ActivatorText, "100$");
  PlayerPrefs::SetInt(keys::RollLevel, 9);
  Build();
  engine.RunFrames(1);
  SetMoney(450);
  um->ChangeAngle();
  EXPECT_EQ(PlayerPrefs::GetString(keys::AngleText), "MAX");
  EXPECT_FALSE(angle.button->interactable);  // 0 money left for the Power price of 100
  EXPECT_EQ(angle.label->text, "100$");
}

// The Size button buys the Roll track, so its label is the Roll track's next price: what it
// shows is what a tap costs, from the fresh "20$" up to "MAX", where it stays off.
TEST_F(UpgradeTest, SizeButtonShowsThePriceOfTheRollPurchaseItMakes) {
  Build();
  engine.RunFrames(1);
  EXPECT_EQ(size.label->text, "20$");
  for (const Row& r : kRollRows) {
    SCOPED_TRACE(r.next);
    const int shown = std::stoi(size.label->text);
    SetMoney(shown - 1);
    um->ButtonControl();
    EXPECT_FALSE(size.button->interactable);
    SetMoney(shown);
    um->ButtonControl();
    EXPECT_TRUE(size.button->interactable);
    um->ChangeAngle();
    EXPECT_EQ(Money(), 0) << "the tap cost what the label showed";
    EXPECT_EQ(size.label->text, r.next);
    EXPECT_EQ(angle.label->text, "20$");  // the Power button keeps its own price
  }
  SetMoney(100000);
  RunSeconds(1.5);
  EXPECT_EQ(size.label->text, "MAX");
  EXPECT_FALSE(size.button->interactable);
  EXPECT_TRUE(angle.button->interactable);
}

// After a reload the scene's buttons come back interactable; a track already at "MAX" is set
// off again at start and stays off through the refresh passes, however much money is held.
TEST_F(UpgradeTest, TracksAtMaxStayOffAfterAReload) {
  struct Case {
    const char* name;
    std::string_view textKey;
    int button;  // Length, Power, Speed, Size, Tank
  };
  const Case cases[] = {
      {"Length", keys::LengthText, 0}, {"Power", keys::ActivatorText, 1}, {"Speed", keys::SpeedText, 2},
      {"Roll", keys::AngleText, 3},    {"Tank", keys::TankText, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.scene().DestroyAll();
    PlayerPrefs::DeleteAll();
    StoreAfterFirstRun();
    PlayerPrefs::SetString(c.textKey, "MAX");
    SetMoney(100000);
    Build();
    PanelButton* all[] = {&length, &angle, &speed, &size, &tank};
    for (PanelButton* b : all) b->button->interactable = true;
    engine.RunFrames(1);
    PanelButton& done = *all[c.button];
    EXPECT_FALSE(done.button->interactable);
    EXPECT_EQ(done.label->text, "MAX");
    RunSeconds(2.5);
    EXPECT_FALSE(done.button->interactable);
    for (PanelButton* b : all)
      if (b != &done) {
        EXPECT_TRUE(b->button->interactable);
      }
  }
}

TEST_F(UpgradeTest, SecondTankOperationBuysOnlyAtLevelsZeroAndTwentySeven) {
  Build();
  engine.RunFrames(1);
  PlayerPrefs::SetInt(keys::TankLevel, 1);
  SetMoney(100);
  um->IncreaseTank2();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TankLevel), 1);
  EXPECT_EQ(Money(), 100);

  PlayerPrefs::SetInt(keys::TankLevel, 27);
  SetMoney(1350);
  const float before = UpgradeManager::TankAmount;
  um->IncreaseTank2();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TankLevel), 28);
  EXPECT_EQ(Money(), 0);
  EXPECT_EQ(PlayerPrefs::GetString(keys::TankText), "MAX");
  EXPECT_EQ(tank.label->text, "MAX");
  EXPECT_FALSE(tank.button->interactable);
  EXPECT_NEAR(UpgradeManager::TankAmount - before, 0.025f, 1e-6f);

  PlayerPrefs::SetInt(keys::TankLevel, 0);
  SetMoney(20);
  um->IncreaseTank2();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TankLevel), 1);
  EXPECT_EQ(PlayerPrefs::GetString(keys::TankText), "50$");
}

TEST_F(UpgradeTest, PurchasesPulseMediumWhileHapticsAreOnExceptTheSecondTankOperation) {
  Build();
  engine.RunFrames(1);
  um->ChangeSpeed();  // a press pulses whether or not it buys
  um->IncreaseTank();
  EXPECT_EQ(haptics.Count(HapticPulse::Medium), 2);
  um->IncreaseTank2();
  EXPECT_EQ(haptics.Count(HapticPulse::Medium), 2);
  PlayerPrefs::SetInt(keys::Vibration, 1);
  um->ChangeLength();
  EXPECT_EQ(haptics.Count(HapticPulse::Medium), 2);
  um->FullMoney();  // always pulses Failure
  EXPECT_EQ(haptics.Count(HapticPulse::Failure), 1);
  EXPECT_EQ(Money(), 20000);
  EXPECT_EQ(moneyText->text, "20000$");
  EXPECT_TRUE(length.button->interactable);
}

struct BadgeCase {
  const char* name;
  int money;
  const char* prices[4];  // stored texts of Length, Activator, Speed, Tank
  bool shown[4];
  const char* texts[4];
};

TEST_F(UpgradeTest, BadgesShowShortfallsBelowSeventyAndAnyShortfallOfSeventyHidesThemAll) {
  const BadgeCase cases[] = {
      {"69 short", 31, {"100$", "20$", "20$", "20$"}, {true, false, false, false}, {"+ 69$", "", "", ""}},
      {"70 short on a later child", 15, {"20$", "20$", "85$", "20$"}, {false, false, false, true},
       {"", "", "", "+ 5$"}},
      {"70 short on the last child", 15, {"20$", "20$", "20$", "85$"}, {false, false, false, false}, {}},
      {"MAX is never badged", 15, {"MAX", "84$", "20$", "1000$"}, {false, false, false, false}, {}},
      {"covered prices carry no badge", 50, {"20$", "100$", "50$", "60$"}, {false, true, false, true},
       {"", "+ 50$", "", "+ 10$"}},
  };
  for (const BadgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine.scene().DestroyAll();
    PlayerPrefs::DeleteAll();
    StoreAfterFirstRun();
    PlayerPrefs::SetString(keys::LengthText, c.prices[0]);
    PlayerPrefs::SetString(keys::ActivatorText, c.prices[1]);
    PlayerPrefs::SetString(keys::SpeedText, c.prices[2]);
    PlayerPrefs::SetString(keys::SizeText, "20$");
    PlayerPrefs::SetString(keys::TankText, c.prices[3]);
    SetMoney(c.money);
    Build();
    engine.RunFrames(1);
    const PanelButton* buttons[] = {&length, &angle, &speed, &tank};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(buttons[i]->badge->activeSelf(), c.shown[i]);
      if (c.shown[i]) {
        EXPECT_EQ(buttons[i]->badgeText->text, c.texts[i]);
      }
    }
  }
}

TEST_F(UpgradeTest, WithNoMoneyBadgesKeepTheirState) {
  SetMoney(15);
  Build();
  engine.RunFrames(1);
  ASSERT_TRUE(length.badge->activeSelf());
  SetMoney(0);
  um->ButtonControl();
  EXPECT_TRUE(length.badge->activeSelf());
  EXPECT_EQ(length.badgeText->text, "+ 5$");
  EXPECT_FALSE(length.button->interactable);
  // And the next pass with enough money hides it.
  SetMoney(20);
  um->ButtonControl();
  EXPECT_FALSE(length.badge->activeSelf());
  EXPECT_TRUE(length.button->interactable);
}

// Next level and reset all clear the store in a frame whose repeating calls still run before the
// scene changes: that pass finds no upgrade state and leaves the panel as it is, with no error.
TEST_F(UpgradeTest, RefreshPassAfterTheStoreWasClearedLeavesThePanelAndLogsNothing) {
  SetMoney(30);
  Build();
  engine.RunFrames(1);
  ASSERT_EQ(length.label->text, "20$");
  ASSERT_TRUE(length.button->interactable);
  PlayerPrefs::DeleteAll();
  LogCapture log;
  um->ButtonControl();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(length.label->text, "20$");
  EXPECT_TRUE(length.button->interactable);
}

TEST_F(UpgradeTest, RefreshPassRunsEverySecondAndPicksUpMoneyFromElsewhere) {
  Build();
  engine.RunFrames(1);
  EXPECT_FALSE(speed.button->interactable);
  SetMoney(25);  // a fragment payout, say
  engine.RunFrames(30);
  EXPECT_FALSE(speed.button->interactable);
  engine.RunFrames(40);
  EXPECT_TRUE(speed.button->interactable);
  EXPECT_EQ(moneyText->text, "25$");
}

TEST_F(UpgradeTest, LabelWithoutDigitsStopsThatPassAndTheNextPassTriesAgain) {
  StoreAfterFirstRun();
  PlayerPrefs::SetString(keys::SpeedText, "free");
  SetMoney(30);
  LogCapture log;
  Build();
  engine.RunFrames(1);
  EXPECT_GE(log.CountLevel(LogLevel::Error), 1);
  EXPECT_EQ(moneyText->text, "30$");         // steps 1 and 2 ran
  EXPECT_TRUE(length.button->interactable);  // pairs before the bad label were set
  EXPECT_TRUE(angle.button->interactable);
  EXPECT_FALSE(speed.button->interactable);  // the bad one and everything after were not
  EXPECT_FALSE(size.button->interactable);
  EXPECT_FALSE(tank.button->interactable);
  PlayerPrefs::SetString(keys::SpeedText, "20$");
  engine.RunFrames(61);
  EXPECT_TRUE(speed.button->interactable);
  EXPECT_TRUE(tank.button->interactable);
}

TEST_F(UpgradeTest, EveryLengthPressTilesTheSkinsEvenWhenNothingIsBought) {
  Build();
  engine.RunFrames(1);
  // The defaults reset the y-scale and kept x.
  EXPECT_EQ(skinA->mainTextureScale, Vector2(3, 1));
  EXPECT_EQ(skinB->mainTextureScale, Vector2(0.5f, 1));
  SetMoney(100000);
  for (int i = 0; i < 7; ++i) um->ChangeLength();
  EXPECT_NEAR(skinA->mainTextureScale.y, 2.4f, 1e-5f);
  EXPECT_NEAR(skinB->mainTextureScale.y, 2.4f, 1e-5f);
  // At level 7 a press buys nothing but still tiles; so does one without money.
  const float hose = rope->RestLength();
  um->ChangeLength();
  SetMoney(0);
  PlayerPrefs::SetInt(keys::LengthLevel, 3);
  um->ChangeLength();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::LengthLevel), 3);
  EXPECT_FLOAT_EQ(rope->RestLength(), hose);
  EXPECT_NEAR(skinA->mainTextureScale.y, 2.8f, 1e-5f);
  EXPECT_EQ(skinA->mainTextureScale.x, 3.0f);
  EXPECT_EQ(skinB->mainTextureScale.x, 0.5f);
}

TEST_F(UpgradeTest, ReloadReappliesSpeedActivatorAndTankButNotHoseLengthOrRoll) {
  Build(7.64f);
  engine.RunFrames(1);
  SetMoney(100000);
  um->ChangeLength();
  um->ChangeAngle();
  um->ChangePower();
  um->ChangeSpeed();
  um->IncreaseTank();
  const int money = Money();
  Reload(7.64f, 0.6f);
  engine.RunFrames(1);
  EXPECT_FLOAT_EQ(player->Speed, 4.1f);
  EXPECT_NEAR(activator->transform()->localScale().x, 0.7f, 1e-6f);
  EXPECT_EQ(activator->transform()->localScale().z, 4.0f);
  EXPECT_NEAR(UpgradeManager::TankAmount, 0.275f, 1e-6f);
  EXPECT_NEAR(gauge->fillAmount(), 0.275f, 1e-6f);
  // The hose and the Roll have the scene's values again; their tracks continue.
  EXPECT_FLOAT_EQ(rope->RestLength(), 7.64f);
  EXPECT_EQ(roll->transform()->localScale(), Vector3(1, 2, 3));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::LengthLevel), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::RollLevel), 1);
  EXPECT_EQ(length.label->text, "200$");
  EXPECT_EQ(Money(), money);
  EXPECT_NEAR(PlayerPrefs::GetFloat(keys::LengthValue), 12.14f, 1e-4f);
}

// Tank purchases late in an attempt, after much of the water has drained: each one gives the
// water in hand the step and raises the tank the next attempt starts with by the step too, so no
// purchase ever makes the next attempt start with less water than the one before. The start
// level stops at a full tank.
TEST_F(UpgradeTest, LateTankPurchasesNeverStartTheNextAttemptWithLessWater) {
  struct Case {
    const char* name;
    int drainSteps;  // drained before each purchase
    int purchases;
  };
  const Case cases[] = {
      {"two purchases near the end of an attempt", 70, 2},
      {"one purchase after each short stretch", 5, 6},
      {"the whole ladder bought while draining", 3, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.scene().DestroyAll();
    PlayerPrefs::DeleteAll();
    Build();
    engine.RunFrames(1);
    GameManager::gameStatus = true;
    SetMoney(1000000);
    float start = PlayerPrefs::GetFloat(keys::TankValue);
    for (int i = 0; i < c.purchases; ++i) {
      for (int d = 0; d < c.drainSteps; ++d) um->TankDecrease();
      const float inHand = gauge->fillAmount();
      const int level = PlayerPrefs::GetInt(keys::TankLevel);
      const float step = level == 28 ? 0.05f : 0.025f;
      um->IncreaseTank();
      EXPECT_NEAR(gauge->fillAmount(), std::min(1.0f, inHand + step), 1e-5f);
      EXPECT_FLOAT_EQ(UpgradeManager::TankAmount, gauge->fillAmount());
      const float next = PlayerPrefs::GetFloat(keys::TankValue);
      EXPECT_GE(next, start);
      EXPECT_NEAR(next, std::min(1.0f, start + step), 1e-5f);
      EXPECT_LE(next, 1.0f);
      start = next;
    }
    // The next attempt begins with the stored level.
    GameManager::gameStatus = false;
    Reload();
    engine.RunFrames(1);
    EXPECT_FLOAT_EQ(gauge->fillAmount(), start);
    EXPECT_NEAR(start, std::min(1.0f, 0.25f + 0.025f * c.purchases + (c.purchases == 29 ? 0.025f : 0.0f)), 1e-4f);
  }
}

// A bucket gift raises the gauge above TankAmount; a Tank purchase then adds to what the gauge
// shows instead of taking the gift's water away.
TEST_F(UpgradeTest, TankPurchaseDuringABucketGiftKeepsTheGiftsWater) {
  Build();
  engine.RunFrames(1);
  GameManager::gameStatus = true;
  for (int d = 0; d < 10; ++d) um->TankDecrease();
  gauge->SetFillAmount(UpgradeManager::TankAmount + 0.1f);  // what the bucket does
  const float raised = gauge->fillAmount();
  SetMoney(20);
  um->IncreaseTank();
  EXPECT_NEAR(gauge->fillAmount(), raised + 0.025f, 1e-5f);
  EXPECT_NEAR(PlayerPrefs::GetFloat(keys::TankValue), 0.275f, 1e-6f);
}

TEST_F(UpgradeTest, MissingReferencesAreSkippedNotFollowed) {
  Build();
  um->rope = nullptr;
  um->cursor = nullptr;
  um->Roll = nullptr;
  um->Activator = nullptr;
  um->Character = nullptr;
  um->UpgradeButtons = nullptr;
  engine.RunFrames(1);
  SetMoney(100000);
  um->ChangeLength();
  um->ChangeAngle();
  um->ChangePower();
  um->ChangeSpeed();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SpeedLevel), 1);
  EXPECT_EQ(speed.label->text, "100$");
}

}  // namespace
}  // namespace sb::test
