/*
 * Runs a level's upgrade economy: purchases, the panel that offers them, the water tank and timed
 * gifts. The purchase methods each describe their track to Purchase, which pays, stores the new
 * level and price text, applies the effect and refreshes the panel. Price labels are written from
 * PlayerPrefs and then parsed back as prices, so the store is the source and the labels are the
 * working copy. Start has to write the first-run defaults before anything reads them. TankDecrease
 * drains the gauge step by step until it ends the attempt, while a gift runs on two clocks, the
 * Timer counted down in Update and the waits inside its sequences.
 */
#include "economy/upgrade_manager.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "economy/price_ladders.h"
#include "flow/game_manager.h"
#include "flow/money.h"
#include "flow/progress_keys.h"
#include "platform/anim/animator.h"
#include "platform/audio/sound.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/time.h"
#include "platform/core/tween.h"
#include "platform/haptics/haptics.h"
#include "platform/physics/collider.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/material.h"
#include "platform/rope/rope.h"
#include "platform/ui/ui.h"
#include "player/joystick_yeni.h"

namespace sb {

// Static, so the value outlives an instance; UpgradeControl overwrites it from the store on each
// start.
float UpgradeManager::TankAmount = 0;

namespace {

constexpr int kBadgeChildren = 4;
constexpr int kBadgeLimit = 70;     // a shortfall this large hides every badge
constexpr float kDrain = 0.003f;    // tank used per drain step
constexpr float kLowTank = 0.1f;    // below this the warning shows
constexpr float kFullTank = 1.0f;
constexpr float kGiftSeconds = 7.0f;
// The speed gift adds this to the stored walking speed ("Speed +4").
constexpr float kGiftSpeedBonus = 4.0f;
constexpr float kTilingStep = 0.2f;

// The object's own Text wins; its children are searched only when it has none.
Text* TextOn(GameObject* o) {
  if (!o) return nullptr;
  if (Text* t = o->GetComponent<Text>()) return t;
  return o->GetComponentInChildren<Text>(true);
}

Text* TextOn(const Ref<GameObject>& o) { return TextOn(o.Get()); }

void SetActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.Get()) g->SetActive(on);
}

GameObject* Child(GameObject* o, int i) {
  if (!o || i < 0 || i >= o->transform()->childCount()) return nullptr;
  return o->transform()->GetChild(i)->gameObject();
}

// The digit the countdown shows for t seconds left, or null where the display keeps its text.
const char* CountdownDigit(float t) {
  static const char* kDigits[] = {"0", "1", "2", "3", "4", "5"};
  // Written as a negated range test so that a NaN is turned away too. From 6 seconds up the
  // display keeps the text it was given.
  if (!(t > 0 && t < 6)) return nullptr;
  const float whole = std::floor(t);
  // 5.4 shows "5" and 0.3 shows "0", but an exact 4.0 returns null and leaves the text alone for
  // that frame.
  if (whole == t) return nullptr;
  return kDigits[static_cast<int>(whole)];
}

}  // namespace

// Describes one upgrade for Purchase: its ladder, the store keys of its level and price text, and
// its panel widgets. Label and button are pointers to members, bound to the instance only inside
// Purchase. The span and the string views own nothing, so the rows and keys must stay alive until
// Purchase returns. The purchase methods fill the fields by position, so reordering them means
// changing those calls.
struct UpgradeManager::Track {
  enum class Effect { Length, Roll, Power, Speed, Tank };
  std::span<const LadderRow> rows;
  std::string_view levelKey;
  std::string_view textKey;
  Ref<Text> UpgradeManager::*label;
  Ref<Button> UpgradeManager::*button;
  Effect effect;
  // The two flags come last so that a purchase method may leave them out and get the haptic
  // without the log line.
  bool haptic = true;
  bool logRollLevel = false;
};

// The parentheses matter: braces would build the two elements 8 and 0 instead of eight zeros.
UpgradeManager::UpgradeManager() : TilingX(8, 0.0f) {}

void UpgradeManager::Describe(TypeBuilder<UpgradeManager>& t) {
  t.Field("cursor", &UpgradeManager::cursor);
  t.Field("rope", &UpgradeManager::rope);
  t.Field("Tank", &UpgradeManager::Tank);
  t.Field("SpeedPeriod", &UpgradeManager::SpeedPeriod);
  t.Field("RollScalePeriod", &UpgradeManager::RollScalePeriod);
  t.Field("PainderRadiusPeriod", &UpgradeManager::PainderRadiusPeriod);
  t.Field("PainterScaleYPeriod", &UpgradeManager::PainterScaleYPeriod);
  t.Field("HoseLengthPeriod", &UpgradeManager::HoseLengthPeriod);
  t.Field("Timer", &UpgradeManager::Timer);
  t.Field("ActivatorPeriod", &UpgradeManager::ActivatorPeriod);
  t.Field("dynamicJoystick", &UpgradeManager::dynamicJoystick);
  t.Field("Hose", &UpgradeManager::Hose);
  t.Field("OutofTankPanel", &UpgradeManager::OutofTankPanel);
  t.Field("Warning", &UpgradeManager::Warning);
  t.Field("UpgradeButtons", &UpgradeManager::UpgradeButtons);
  t.Field("Roll", &UpgradeManager::Roll);
  t.Field("Painter", &UpgradeManager::Painter);
  t.Field("Character", &UpgradeManager::Character);
  t.Field("TimerText", &UpgradeManager::TimerText);
  t.Field("GiftSizeObject", &UpgradeManager::GiftSizeObject);
  t.Field("NormalSize", &UpgradeManager::NormalSize);
  t.Field("GiftText", &UpgradeManager::GiftText);
  t.Field("Activator", &UpgradeManager::Activator);
  t.Field("LengthButton", &UpgradeManager::LengthButton);
  t.Field("AngleButton", &UpgradeManager::AngleButton);
  t.Field("SpeedButton", &UpgradeManager::SpeedButton);
  t.Field("SizeButton", &UpgradeManager::SizeButton);
  t.Field("TankButton", &UpgradeManager::TankButton);
  t.Field("LengthText", &UpgradeManager::LengthText);
  t.Field("AngleText", &UpgradeManager::AngleText);
  t.Field("SpeedText", &UpgradeManager::SpeedText);
  t.Field("SizeText", &UpgradeManager::SizeText);
  t.Field("TankText", &UpgradeManager::TankText);
  t.Field("MoneyLevel", &UpgradeManager::MoneyLevel);
  t.Field("CharacterAnim", &UpgradeManager::CharacterAnim);
  t.Field("Skins", &UpgradeManager::Skins);
  t.Field("TilingX", &UpgradeManager::TilingX);
  t.Field("RandomGift", &UpgradeManager::RandomGift);
  t.Op("ChangeLength", &UpgradeManager::ChangeLength);
  t.Op("ChangeAngle", &UpgradeManager::ChangeAngle);
  t.Op("ChangePower", &UpgradeManager::ChangePower);
  t.Op("ChangeSpeed", &UpgradeManager::ChangeSpeed);
  t.Op("IncreaseTank", &UpgradeManager::IncreaseTank);
  t.Op("IncreaseTank2", &UpgradeManager::IncreaseTank2);
  t.Op("FullMoney", &UpgradeManager::FullMoney);
  t.Op("RewardedUpgradeButton", &UpgradeManager::RewardedUpgradeButton);
  t.Op("Rewarded3X", &UpgradeManager::Rewarded3X);
  t.Op("ButtonControl", &UpgradeManager::ButtonControl);
  t.Op("TankDecrease", &UpgradeManager::TankDecrease);
  t.Op("GiftTextComplete", &UpgradeManager::GiftTextComplete);
}

// Looked up afresh on each call and null when the character or its joystick component is missing,
// so callers test the result.
JoystickYeni* UpgradeManager::Player() const {
  GameObject* c = Character.Get();
  return c ? c->GetComponent<JoystickYeni>() : nullptr;
}

float UpgradeManager::HoseRestLength() const {
  const Rope* r = rope.Get();
  return r ? r->RestLength() : 0.0f;
}

void UpgradeManager::ChangeHoseLength(float length) {
  if (RopeCursor* c = cursor.Get()) c->ChangeLength(length);
}

// ---- start -------------------------------------------------------------------------------------

void UpgradeManager::Start() {
  Timer = 0;
  // Provisional: UpgradeControl replaces this with the stored starting level before Start returns.
  if (Image* gauge = Tank.Get()) TankAmount = gauge->fillAmount();
  // Has to come first. On a first run it writes the values that UpgradeControl reads back, and
  // ButtonControl returns early while the first-run marker is still 0.
  SetFirstOnceValue();
  ButtonControl();
  UpgradeControl();
  // These assignments replace whatever the scene had set in the same registered fields.
  SpeedPeriod = 1.1f;
  RollScalePeriod = 1.0f;
  PainderRadiusPeriod = 0.23f;
  PainterScaleYPeriod = 2.3f;
  HoseLengthPeriod = 4.5f;
  ActivatorPeriod = 1.0f;
  InvokeRepeating("ButtonControl", 1.0f, 1.0f);
}

void UpgradeManager::SetFirstOnceValue() {
  if (PlayerPrefs::GetInt(keys::FirstValueOnceControl) != 0) return;
  // keys::AngleText is left unset here; ButtonControl takes its emptiness as a sign that no Roll
  // level has been bought.
  for (std::string_view key : {keys::LengthText, keys::ActivatorText, keys::SpeedText, keys::SizeText, keys::TankText})
    PlayerPrefs::SetString(key, "20$");
  PlayerPrefs::SetFloat(keys::LengthValue, 7.64f);
  PlayerPrefs::SetFloat(keys::ActivatorXZValue, 0.3f);
  PlayerPrefs::SetFloat(keys::PainterScaleYValuePrefs, 2.3f);
  PlayerPrefs::SetFloat(keys::SpeedValue, 3.0f);
  PlayerPrefs::SetFloat(keys::SizeValue, 0.1f);
  PlayerPrefs::SetFloat(keys::TankValue, 0.25f);
  FirstMaterialTiling();
  // The check at the top accepts any nonzero value as done. ButtonControl reads the same marker to
  // tell a filled store from a cleared one.
  PlayerPrefs::SetInt(keys::FirstValueOnceControl, 2);
}

void UpgradeManager::UpgradeControl() {
  if (JoystickYeni* p = Player()) p->Speed = PlayerPrefs::GetFloat(keys::SpeedValue);
  if (GameObject* a = Activator.Get()) {
    // The Power track stores only the x scale, so y and z are kept from the object as it stands.
    const Vector3 s = a->transform()->localScale();
    a->transform()->SetLocalScale({PlayerPrefs::GetFloat(keys::ActivatorXZValue), s.y, s.z});
  }
  TankAmount = PlayerPrefs::GetFloat(keys::TankValue);
  if (Image* gauge = Tank.Get()) gauge->SetFillAmount(TankAmount);
}

// ---- refresh pass ------------------------------------------------------------------------------

namespace {

// One price label of the upgrade panel, its button, and the stored price text it shows.
struct PricePair {
  Text* label;
  Button* button;
  std::string_view key;
};

// The price on a label; a label that cannot be priced is logged, and ends the refresh pass that
// asked (the next pass tries again).
bool PriceOf(const Text* label, int* out) {
  if (ParsePrice(label->text, out)) return true;
  Log::Error("UpgradeManager: the price label \"" + label->text +
             "\" has no price; the rest of this refresh pass is skipped");
  return false;
}

// Price labels from the stored price texts.
void ShowPrices(std::span<const PricePair> pairs) {
  // Rewritten on every completed refresh, so a text set directly on a label lasts only until the
  // next one.
  for (const PricePair& p : pairs)
    if (p.label) p.label->SetText(PlayerPrefs::GetString(p.key));
}

// Affordable buttons on, the others off. A finished track's button is off: the purchase that
// finished it turned it off, and after a reload the scene's button comes back on until this pass
// says otherwise. False when a label cannot be priced.
bool EnableAffordable(std::span<const PricePair> pairs) {
  for (const PricePair& p : pairs) {
    if (!p.label) continue;
    if (p.label->text == kMax) {
      if (p.button) p.button->interactable = false;
      continue;
    }
    int cost = 0;
    // Stopping here leaves earlier pairs updated and later ones as they were, and makes
    // ButtonControl skip the badges as well.
    if (!PriceOf(p.label, &cost)) return false;
    // A price equal to the balance counts as affordable: a cost of 20 with 20 in hand enables the
    // button.
    if (p.button) p.button->interactable = Money::Amount() >= cost;
  }
  return true;
}

// Child i of the upgrade buttons' group: its price label (child 1) and its badge (child 0).
Text* ButtonPriceLabel(GameObject* group, int i) {
  // Child accepts null and out-of-range indexes, so a missing button simply yields null through
  // the nested calls.
  GameObject* label = Child(Child(group, i), 1);
  return label ? label->GetComponent<Text>() : nullptr;
}
GameObject* ShortfallBadge(GameObject* group, int i) { return Child(Child(group, i), 0); }

// Shortfall badges: small shortfalls are shown ("+ 15$"); one of 70 or more hides them all.
// False when a label cannot be priced.
bool ShowShortfalls(GameObject* group) {
  for (int i = 0; i < kBadgeChildren; ++i) {
    Text* label = ButtonPriceLabel(group, i);
    if (!label) continue;
    // With no money at all, or on a finished track, the badge is left in whatever state it had.
    if (Money::Amount() == 0 || label->text == kMax) continue;
    int cost = 0;
    if (!PriceOf(label, &cost)) return false;
    if (Money::Amount() >= cost) continue;
    // A cost of 50 with 35 in hand gives 15, shown as "+ 15$". The difference is always positive
    // here because covered prices were skipped above.
    const int shortfall = cost - Money::Amount();
    if (shortfall < kBadgeLimit) {
      if (GameObject* badge = ShortfallBadge(group, i)) {
        badge->SetActive(true);
        if (Text* t = TextOn(Child(badge, 0))) t->SetText("+ " + std::to_string(shortfall) + "$");
      }
    } else {
      // This also clears badges shown earlier in the same loop, yet a later child with a small
      // shortfall can still show its own: shortfalls of 15, 90, 30 and 10 leave the badges of
      // children 2 and 3 on.
      for (int j = 0; j < kBadgeChildren; ++j)
        if (GameObject* b = ShortfallBadge(group, j)) b->SetActive(false);
    }
  }
  return true;
}

// No badge on what money covers.
void HideCovered(GameObject* group) {
  for (int i = 0; i < kBadgeChildren; ++i) {
    Text* label = ButtonPriceLabel(group, i);
    if (!label || label->text == kMax) continue;
    int cost = 0;
    if (!PriceOf(label, &cost)) return;
    // ShowShortfalls passes over covered prices without touching their badges, so a badge shown
    // before the money came in would stay up without this.
    if (cost <= Money::Amount())
      if (GameObject* badge = ShortfallBadge(group, i)) badge->SetActive(false);
  }
}

}  // namespace

void UpgradeManager::ButtonControl() {
  // The Size button buys the Roll track (the scene binds it to ChangeAngle), so it shows the Roll
  // track's next price; until the first Roll purchase writes one, the first-run "SizeText" (the
  // Roll ladder's first price too) stands in for it.
  const std::string_view sizeKey = PlayerPrefs::GetString(keys::AngleText).empty() ? keys::SizeText : keys::AngleText;
  // The Angle label and button carry the Power track, whose price text is stored under
  // keys::ActivatorText.
  const PricePair pairs[] = {
      {LengthText.Get(), LengthButton.Get(), keys::LengthText},
      {AngleText.Get(), AngleButton.Get(), keys::ActivatorText},
      {SpeedText.Get(), SpeedButton.Get(), keys::SpeedText},
      {SizeText.Get(), SizeButton.Get(), sizeKey},
      {TankText.Get(), TankButton.Get(), keys::TankText},
  };
  // A store without the first-run defaults has just been cleared (next level, reset all) and the
  // scene is replaced at the end of this frame: there are no prices to show, and the cleared
  // texts are no fault of the labels.
  if (PlayerPrefs::GetInt(keys::FirstValueOnceControl) == 0) return;
  // The labels must be filled first, because the later steps read prices from the label text and
  // not from the store. HideCovered comes last to remove badges left from an earlier pass.
  ShowPrices(pairs);
  Money::ShowStored();
  if (!EnableAffordable(pairs)) return;
  if (!ShowShortfalls(UpgradeButtons.Get())) return;
  HideCovered(UpgradeButtons.Get());
}

// ---- purchases ---------------------------------------------------------------------------------


void UpgradeManager::Purchase(const Track& track) {
  // The stored flag works in reverse: 0 lets the device buzz and any other value mutes it. This
  // runs before the price is looked up, so a press that buys nothing buzzes as well.
  if (track.haptic && PlayerPrefs::GetInt(keys::Vibration) == 0) Haptics::Medium();
  if (track.logRollLevel) Log::Line("Size: " + std::to_string(PlayerPrefs::GetInt(keys::RollLevel)));

  const int level = PlayerPrefs::GetInt(track.levelKey);
  // When no row comes back, nothing is spent, stored or applied, and only the steps after this
  // block run.
  if (const LadderRow* row = RowFor(track.rows, level, Money::Amount())) {
    Sound::Play(SoundCue::Purchase);
    Money::Spend(row->price);
    PlayerPrefs::SetInt(track.levelKey, row->newLevel);
    if (Text* label = (this->*track.label).Get()) label->SetText(row->next);
    // The stored copy is the one that lasts, since the ButtonControl call below rewrites the
    // labels from the store.
    PlayerPrefs::SetString(track.textKey, row->next);
    if (std::string_view(row->next) == kMax)
      if (Button* b = (this->*track.button).Get()) b->interactable = false;
    // kUseActivatorPeriod is a marker in the ladder and not an amount: such a row takes its step
    // from ActivatorPeriod, which Start sets to 1.0.
    ApplyEffect(track, row->step == kUseActivatorPeriod ? ActivatorPeriod : row->step);
  }
  // Stands outside the purchase block, so a Length press tiles the skins whether or not it bought
  // anything.
  if (track.effect == Track::Effect::Length) ChangeMaterialTillingWithSkins();
  ButtonControl();
}

// Changes the scene object and stores the result so a later scene can read it. Only Power and Tank
// use the step passed in; Length adds HoseLengthPeriod, Speed adds SpeedPeriod and Roll adds a
// fixed 1.
void UpgradeManager::ApplyEffect(const Track& track, float step) {
  switch (track.effect) {
    case Track::Effect::Length:
      ChangeHoseLength(HoseRestLength() + HoseLengthPeriod);
      // Stores the length the rope reports after the change, not the sum that was asked for.
      PlayerPrefs::SetFloat(keys::LengthValue, HoseRestLength());
      break;
    case Track::Effect::Roll:
      if (GameObject* r = Roll.Get()) {
        const float x = r->transform()->localScale().x + 1.0f;
        // Only x grows, for example from 1 to 2; y and z are set to 1 whatever they were before.
        r->transform()->SetLocalScale({x, 1.0f, 1.0f});
        PlayerPrefs::SetFloat(keys::RollScaleValuePrefs, x);
      }
      break;
    case Track::Effect::Power:
      if (GameObject* a = Activator.Get()) {
        Vector3 s = a->transform()->localScale();
        s.x += step;
        a->transform()->SetLocalScale(s);
        PlayerPrefs::SetFloat(keys::ActivatorXZValue, s.x);
      }
      break;
    case Track::Effect::Speed:
      if (JoystickYeni* p = Player()) {
        p->Speed = SpeedPeriod + p->Speed;
        PlayerPrefs::SetFloat(keys::SpeedValue, p->Speed);
      }
      break;
    case Track::Effect::Tank: {
      // Two different things grow here. The water in hand: what the gauge shows now (a bucket gift
      // may have raised it above TankAmount) plus the step. The tank an attempt starts with: the
      // stored starting level plus the step. Storing the drained level instead would make a late
      // purchase start the next attempt with less water than the attempt before.
      Image* gauge = Tank.Get();
      const float inHand = gauge ? std::max(TankAmount, gauge->fillAmount()) : TankAmount;
      // With a stored start of 0.25, a gauge drained to 0.10 and a step of 0.1, the water in hand
      // becomes 0.20 while the stored start becomes 0.35.
      TankAmount = std::min(kFullTank, inHand + step);
      if (gauge) gauge->SetFillAmount(TankAmount);
      const float start = PlayerPrefs::GetFloat(keys::TankValue);
      // The inner max keeps a negative step from lowering the stored start.
      PlayerPrefs::SetFloat(keys::TankValue, std::min(kFullTank, std::max(start, start + step)));
      break;
    }
  }
}

void UpgradeManager::ChangeLength() {
  Purchase({LengthLadder(), keys::LengthLevel, keys::LengthText, &UpgradeManager::LengthText,
            &UpgradeManager::LengthButton, Track::Effect::Length});
}

void UpgradeManager::ChangeAngle() {
  // Purchase writes the new price to the Angle label, but its closing refresh puts the Power price
  // back there and shows the Roll price on the Size label.
  Purchase({RollLadder(), keys::RollLevel, keys::AngleText, &UpgradeManager::AngleText, &UpgradeManager::AngleButton,
            Track::Effect::Roll, true, true});
}

void UpgradeManager::ChangePower() {
  Purchase({PowerLadder(), keys::ActivatorLevel, keys::ActivatorText, &UpgradeManager::AngleText,
            &UpgradeManager::AngleButton, Track::Effect::Power, true, true});
}

void UpgradeManager::ChangeSpeed() {
  Purchase({SpeedLadder(), keys::SpeedLevel, keys::SpeedText, &UpgradeManager::SpeedText, &UpgradeManager::SpeedButton,
            Track::Effect::Speed});
}

void UpgradeManager::IncreaseTank() {
  Purchase({TankLadder(), keys::TankLevel, keys::TankText, &UpgradeManager::TankText, &UpgradeManager::TankButton,
            Track::Effect::Tank});
}

void UpgradeManager::IncreaseTank2() {
  // Shares its level, price text, label and button with IncreaseTank, so both move the same stored
  // level; only the ladder differs, and this one does not buzz.
  Purchase({Tank2Ladder(), keys::TankLevel, keys::TankText, &UpgradeManager::TankText, &UpgradeManager::TankButton,
            Track::Effect::Tank, false});
}

void UpgradeManager::FullMoney() {
  Haptics::Failure();
  // Sets the balance to 20000 instead of adding to it. The refresh that follows updates the panel
  // at once, without waiting for the repeating pass.
  Money::Set(20000);
  ButtonControl();
}

void UpgradeManager::RewardedUpgradeButton(int) {}
void UpgradeManager::Rewarded3X() {}

// ---- hose texture tiling -----------------------------------------------------------------------

void UpgradeManager::FirstMaterialTiling() {
  // Works on the material objects themselves, so whatever else holds the same material sees the
  // change. The x tiling is kept and empty entries are skipped.
  for (const auto& m : Skins)
    if (m) m->mainTextureScale = {m->mainTextureScale.x, 1.0f};
}

void UpgradeManager::ChangeMaterialTillingWithSkins() {
  // Grows from the current value: three presses after a reset take the y tiling from 1.0 to 1.6.
  for (const auto& m : Skins)
    if (m) m->mainTextureScale = {m->mainTextureScale.x, m->mainTextureScale.y + kTilingStep};
}

// ---- water tank --------------------------------------------------------------------------------

void UpgradeManager::TankDecrease() {
  // Once the attempt is over, or before it runs, a drain step takes no water and only asks for the
  // idle animation.
  if (!GameManager::gameStatus) {
    if (Animator* anim = CharacterAnim.Get()) anim->SetTrigger("Idle");
    return;
  }
  Image* gauge = Tank.Get();
  if (!gauge) return;
  const float f = gauge->fillAmount();
  // f is the level before this step, and the tests below use it. A step from 0.002 leaves
  // TankAmount at -0.001 and still counts as low water; the next step reads the clamped gauge as 0
  // and ends the attempt. A full first-run tank of 0.25 lasts about 84 steps.
  TankAmount = f > 0 ? f - kDrain : f;
  if (f < kLowTank) SetActive(Warning, true);
  if (f < kLowTank) Sound::Play(f > 0 ? SoundCue::LowWater : SoundCue::OutOfWater);
  if (f <= 0) {
    // Has to follow the low-tank test, which has just switched the warning on because 0 is also
    // below kLowTank.
    SetActive(Warning, false);
    SetActive(dynamicJoystick, false);
    if (JoystickYeni* p = Player()) p->SetEnabled(false);
    SetActive(OutofTankPanel, true);
    // Sends later drain steps to the early return at the top, so the panel and the out-of-water
    // sound are not triggered again until the status is set back to true.
    GameManager::gameStatus = false;
  }
  gauge->SetFillAmount(TankAmount);
}

// ---- gift countdown ----------------------------------------------------------------------------

void UpgradeManager::Update() {
  Log::Line(std::to_string(RandomGift));
  GameObject* display = TimerText.Get();
  if (Timer > 0) {
    Timer -= Time::deltaTime();
    const float t = Timer;
    // The frame that reaches zero only pauses the pulse. The next frame takes the other branch,
    // which hides the display, resets its text and brings Timer back to exactly 0.
    if (t <= 0) {
      if (display) tween::Pause(display->transform());
    } else if (const char* digit = CountdownDigit(t)) {
      if (Text* text = TextOn(display)) text->SetText(digit);
    }
  } else {
    // Runs on each frame without a countdown, so the display cannot stay visible unless Timer is
    // above 0.
    if (display) {
      display->SetActive(false);
      if (Text* text = TextOn(display)) text->SetText("5");
    }
    Timer = 0;
  }
}

// ---- gifts -------------------------------------------------------------------------------------

void UpgradeManager::OnTriggerEnter(Collider& other) {
  GameObject* box = other.gameObject();
  if (!box || !box->CompareTag("GiftBox")) return;
  Destroy(box);
  Sound::Play(SoundCue::Gift);
  SetActive(GiftText, true);
  // Seven seconds match the waits of 1 and 6 in GiftSpeed. When GiftDefault shows the display
  // after the first second, about 6 remain, which is where CountdownDigit starts to give digits.
  Timer = kGiftSeconds;
  RandomGift = 3;
  StartCoroutine(GiftDefault());
  StartCoroutine(GiftSpeed());
}

void UpgradeManager::GiftTextComplete() { SetActive(GiftText, false); }

Sequence UpgradeManager::GiftDefault() {
  co_await Seconds(1.0f);
  if (GameObject* display = TimerText.Get()) {
    display->SetActive(true);
    if (Text* text = TextOn(display)) text->SetText("5");
    // Undoes the pause that Update applied when an earlier countdown ran out, before the new pulse
    // is started.
    tween::Resume(display->transform());
    // A loop count of -1 gives the pulse no end of its own; Update stops it when Timer runs out.
    tween::Scale(display->transform(), {0.5f, 0.5f, 0.5f}, 1.0f).SetLoops(-1, LoopType::Restart);
  }
}

Sequence UpgradeManager::GiftSpeed() {
  // Built on the stored speed and not the current one, so a second box picked up during a boost
  // does not stack: a stored 3.0 gives 7.0 both times.
  if (JoystickYeni* p = Player()) p->Speed = PlayerPrefs::GetFloat(keys::SpeedValue) + kGiftSpeedBonus;
  if (Text* t = TextOn(GiftText)) t->SetText("Speed +4");
  co_await Seconds(1.0f);
  SetActive(GiftText, false);
  co_await Seconds(6.0f);
  if (JoystickYeni* p = Player()) p->Speed = PlayerPrefs::GetFloat(keys::SpeedValue);
}

Sequence UpgradeManager::GiftLength() {
  ChangeHoseLength(HoseRestLength() + 4.0f);
  if (Text* t = TextOn(GiftText)) t->SetText("Length +4");
  co_await Seconds(1.0f);
  SetActive(GiftText, false);
  co_await Seconds(6.0f);
  // Put back from the stored length instead of by subtracting 4.
  ChangeHoseLength(PlayerPrefs::GetFloat(keys::LengthValue));
}

Sequence UpgradeManager::GiftSize() {
  // The two objects trade places for 7 seconds in all, 1 with the caption and 6 without.
  SetActive(NormalSize, false);
  SetActive(GiftSizeObject, true);
  if (Text* t = TextOn(GiftText)) t->SetText("Size MAX");
  co_await Seconds(1.0f);
  SetActive(GiftText, false);
  co_await Seconds(6.0f);
  SetActive(NormalSize, true);
  SetActive(GiftSizeObject, false);
}

Sequence UpgradeManager::GiftBucket() {
  // Raises only the gauge. With TankAmount at 0.4 the gauge shows 0.5, and the next drain step
  // reads the gauge and sets both to 0.497, so the gift becomes real water.
  if (Image* gauge = Tank.Get()) gauge->SetFillAmount(TankAmount + 0.1f);
  if (Text* t = TextOn(GiftText)) t->SetText("Bucket +4");
  co_await Seconds(1.0f);
  SetActive(GiftText, false);
  co_await Seconds(6.0f);
}

}  // namespace sb
