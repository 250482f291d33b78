#include "economy/upgrade_manager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <span>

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

float UpgradeManager::TankAmount = 0;

namespace {

constexpr std::string_view kMax = "MAX";
constexpr int kBadgeChildren = 4;
constexpr int kBadgeLimit = 70;     // a shortfall this large hides every badge
constexpr float kDrain = 0.003f;    // tank used per drain step
constexpr float kLowTank = 0.1f;    // below this the warning shows
constexpr float kFullTank = 1.0f;
constexpr float kGiftSeconds = 7.0f;
// The speed gift adds this to the stored walking speed ("Speed +4").
constexpr float kGiftSpeedBonus = 4.0f;
constexpr float kTilingStep = 0.2f;
// A Power row whose step is this takes ActivatorPeriod at the time of purchase.
constexpr float kUseActivatorPeriod = -1.0f;

struct LadderRow {
  int level;
  int price;
  int newLevel;
  const char* next;
  float step;  // the track's effect step where the track has one per row
};

constexpr LadderRow kLength[] = {
    {0, 20, 1, "200$", 0},    {1, 200, 2, "500$", 0},   {2, 500, 3, "1000$", 0}, {3, 1000, 4, "1500$", 0},
    {4, 1500, 5, "3000$", 0}, {5, 3000, 6, "5000$", 0}, {6, 5000, 7, "MAX", 0},
};
constexpr LadderRow kRoll[] = {
    {0, 20, 1, "50$", 0},   {1, 50, 2, "100$", 0},  {2, 100, 3, "150$", 0}, {3, 150, 4, "200$", 0},
    {4, 200, 5, "250$", 0}, {5, 250, 6, "300$", 0}, {6, 300, 7, "350$", 0}, {7, 350, 8, "400$", 0},
    {8, 400, 9, "450$", 0}, {9, 450, 10, "MAX", 0},
};
constexpr LadderRow kPower[] = {
    {0, 20, 1, "100$", 0.4f},
    {1, 100, 2, "200$", 0.3f},
    {2, 200, 3, "300$", 0.6f},
    {3, 300, 4, "400$", kUseActivatorPeriod},
    {4, 400, 5, "500$", kUseActivatorPeriod},
    {5, 500, 6, "600$", kUseActivatorPeriod},
    {6, 600, 7, "700$", kUseActivatorPeriod},
    {7, 700, 8, "800$", kUseActivatorPeriod},
    {8, 800, 9, "900$", kUseActivatorPeriod},
    {9, 900, 10, "MAX", kUseActivatorPeriod},
};
constexpr LadderRow kSpeed[] = {
    {0, 20, 1, "100$", 0},  {1, 100, 2, "300$", 0},  {2, 300, 3, "600$", 0},
    {3, 600, 4, "900$", 0}, {4, 900, 5, "1200$", 0}, {5, 1200, 6, "MAX", 0},
};
constexpr LadderRow kTank2[] = {
    {0, 20, 1, "50$", 0.025f},
    {27, 1350, 28, "MAX", 0.025f},
};

// The 29-row Tank ladder: level L costs 20 (L + 1); the last row adds twice the usual step.
struct TankLadder {
  std::array<std::string, 29> texts;
  std::array<LadderRow, 29> rows;
  TankLadder() {
    for (int L = 0; L < 29; ++L) {
      texts[L] = L < 28 ? std::to_string(20 * (L + 2)) + "$" : std::string(kMax);
      rows[L] = {L, 20 * (L + 1), L + 1, nullptr, L < 28 ? 0.025f : 0.05f};
    }
    for (int L = 0; L < 29; ++L) rows[L].next = texts[L].c_str();
  }
};
const TankLadder& TankRows() {
  static const TankLadder ladder;
  return ladder;
}

// The price of a label: every non-digit removed, the rest read as an int. False when no digit is
// left or the number does not fit.
bool ParsePrice(std::string_view text, int* price) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.empty()) return false;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *price);
  return ec == std::errc() && end == digits.data() + digits.size();
}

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
  if (!(t > 0 && t < 6)) return nullptr;
  const float whole = std::floor(t);
  if (whole == t) return nullptr;
  return kDigits[static_cast<int>(whole)];
}

}  // namespace

struct UpgradeManager::Track {
  enum class Effect { Length, Roll, Power, Speed, Tank };
  std::span<const LadderRow> rows;
  std::string_view levelKey;
  std::string_view textKey;
  Ref<Text> UpgradeManager::*label;
  Ref<Button> UpgradeManager::*button;
  Effect effect;
  bool haptic = true;
  bool logRollLevel = false;
};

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
  if (Image* gauge = Tank.Get()) TankAmount = gauge->fillAmount();
  SetFirstOnceValue();
  ButtonControl();
  UpgradeControl();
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
  for (std::string_view key : {keys::LengthText, keys::ActivatorText, keys::SpeedText, keys::SizeText, keys::TankText})
    PlayerPrefs::SetString(key, "20$");
  PlayerPrefs::SetFloat(keys::LengthValue, 7.64f);
  PlayerPrefs::SetFloat(keys::ActivatorXZValue, 0.3f);
  PlayerPrefs::SetFloat(keys::PainterScaleYValuePrefs, 2.3f);
  PlayerPrefs::SetFloat(keys::SpeedValue, 3.0f);
  PlayerPrefs::SetFloat(keys::SizeValue, 0.1f);
  PlayerPrefs::SetFloat(keys::TankValue, 0.25f);
  FirstMaterialTiling();
  PlayerPrefs::SetInt(keys::FirstValueOnceControl, 2);
}

void UpgradeManager::UpgradeControl() {
  if (JoystickYeni* p = Player()) p->Speed = PlayerPrefs::GetFloat(keys::SpeedValue);
  if (GameObject* a = Activator.Get()) {
    const Vector3 s = a->transform()->localScale();
    a->transform()->SetLocalScale({PlayerPrefs::GetFloat(keys::ActivatorXZValue), s.y, s.z});
  }
  TankAmount = PlayerPrefs::GetFloat(keys::TankValue);
  if (Image* gauge = Tank.Get()) gauge->SetFillAmount(TankAmount);
}

// ---- refresh pass ------------------------------------------------------------------------------

void UpgradeManager::ButtonControl() {
  struct Pair {
    Text* label;
    Button* button;
    std::string_view key;
  };
  // The Size button buys the Roll track (the scene binds it to ChangeAngle), so it shows the Roll
  // track's next price; until the first Roll purchase writes one, the first-run "SizeText" (the
  // Roll ladder's first price too) stands in for it.
  const std::string_view sizeKey = PlayerPrefs::GetString(keys::AngleText).empty() ? keys::SizeText : keys::AngleText;
  const Pair pairs[] = {
      {LengthText.Get(), LengthButton.Get(), keys::LengthText},
      {AngleText.Get(), AngleButton.Get(), keys::ActivatorText},
      {SpeedText.Get(), SpeedButton.Get(), keys::SpeedText},
      {SizeText.Get(), SizeButton.Get(), sizeKey},
      {TankText.Get(), TankButton.Get(), keys::TankText},
  };
  // A label that cannot be priced ends the pass here; the next pass tries again.
  auto price = [](const Text* label, int* out) {
    if (ParsePrice(label->text, out)) return true;
    Log::Error("UpgradeManager: the price label \"" + label->text +
               "\" has no price; the rest of this refresh pass is skipped");
    return false;
  };

  // A store without the first-run defaults has just been cleared (next level, reset all) and the
  // scene is replaced at the end of this frame: there are no prices to show, and the cleared
  // texts are no fault of the labels.
  if (PlayerPrefs::GetInt(keys::FirstValueOnceControl) == 0) return;
  // 1. Price labels from the stored price texts.
  for (const Pair& p : pairs)
    if (p.label) p.label->SetText(PlayerPrefs::GetString(p.key));
  // 2. Money label.
  Money::ShowStored();
  // 3. Affordable buttons. A finished track's button is off: the purchase that finished it turned
  // it off, and after a reload the scene's button comes back on until this pass says otherwise.
  for (const Pair& p : pairs) {
    if (!p.label) continue;
    if (p.label->text == kMax) {
      if (p.button) p.button->interactable = false;
      continue;
    }
    int cost = 0;
    if (!price(p.label, &cost)) return;
    if (p.button) p.button->interactable = Money::Amount() >= cost;
  }

  // Child i of UpgradeButtons: its price label and its badge.
  GameObject* group = UpgradeButtons.Get();
  auto labelOf = [&](int i) -> Text* {
    GameObject* label = Child(Child(group, i), 1);
    return label ? label->GetComponent<Text>() : nullptr;
  };
  auto badgeOf = [&](int i) { return Child(Child(group, i), 0); };
  auto hideAllBadges = [&] {
    for (int j = 0; j < kBadgeChildren; ++j)
      if (GameObject* b = badgeOf(j)) b->SetActive(false);
  };

  // 4. Shortfall badges: small shortfalls are shown; one of 70 or more hides them all.
  for (int i = 0; i < kBadgeChildren; ++i) {
    Text* label = labelOf(i);
    if (!label) continue;
    if (Money::Amount() == 0 || label->text == kMax) continue;
    int cost = 0;
    if (!price(label, &cost)) return;
    if (Money::Amount() >= cost) continue;
    const int shortfall = cost - Money::Amount();
    if (shortfall < kBadgeLimit) {
      if (GameObject* badge = badgeOf(i)) {
        badge->SetActive(true);
        if (Text* t = TextOn(Child(badge, 0))) t->SetText("+ " + std::to_string(shortfall) + "$");
      }
    } else {
      hideAllBadges();
    }
  }
  // 5. No badge on what money covers.
  for (int i = 0; i < kBadgeChildren; ++i) {
    Text* label = labelOf(i);
    if (!label || label->text == kMax) continue;
    int cost = 0;
    if (!price(label, &cost)) return;
    if (cost <= Money::Amount())
      if (GameObject* badge = badgeOf(i)) badge->SetActive(false);
  }
}

// ---- purchases ---------------------------------------------------------------------------------

void UpgradeManager::Purchase(const Track& track) {
  if (track.haptic && PlayerPrefs::GetInt(keys::Vibration) == 0) Haptics::Medium();
  if (track.logRollLevel) Log::Line("Size: " + std::to_string(PlayerPrefs::GetInt(keys::RollLevel)));

  const int level = PlayerPrefs::GetInt(track.levelKey);
  const int money = Money::Amount();
  const LadderRow* row = nullptr;
  for (const LadderRow& r : track.rows)
    if (r.level == level && money >= r.price) {
      row = &r;
      break;
    }
  if (row) {
    Sound::Play(SoundCue::Purchase);
    Money::Spend(row->price);
    PlayerPrefs::SetInt(track.levelKey, row->newLevel);
    if (Text* label = (this->*track.label).Get()) label->SetText(row->next);
    PlayerPrefs::SetString(track.textKey, row->next);
    if (std::string_view(row->next) == kMax)
      if (Button* b = (this->*track.button).Get()) b->interactable = false;
    ApplyEffect(track, row->step == kUseActivatorPeriod ? ActivatorPeriod : row->step);
  }
  if (track.effect == Track::Effect::Length) ChangeMaterialTillingWithSkins();
  ButtonControl();
}

void UpgradeManager::ApplyEffect(const Track& track, float step) {
  switch (track.effect) {
    case Track::Effect::Length:
      ChangeHoseLength(HoseRestLength() + HoseLengthPeriod);
      PlayerPrefs::SetFloat(keys::LengthValue, HoseRestLength());
      break;
    case Track::Effect::Roll:
      if (GameObject* r = Roll.Get()) {
        const float x = r->transform()->localScale().x + 1.0f;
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
      TankAmount = std::min(kFullTank, inHand + step);
      if (gauge) gauge->SetFillAmount(TankAmount);
      const float start = PlayerPrefs::GetFloat(keys::TankValue);
      PlayerPrefs::SetFloat(keys::TankValue, std::min(kFullTank, std::max(start, start + step)));
      break;
    }
  }
}

void UpgradeManager::ChangeLength() {
  Purchase({kLength, keys::LengthLevel, keys::LengthText, &UpgradeManager::LengthText,
            &UpgradeManager::LengthButton, Track::Effect::Length});
}

void UpgradeManager::ChangeAngle() {
  Purchase({kRoll, keys::RollLevel, keys::AngleText, &UpgradeManager::AngleText, &UpgradeManager::AngleButton,
            Track::Effect::Roll, true, true});
}

void UpgradeManager::ChangePower() {
  Purchase({kPower, keys::ActivatorLevel, keys::ActivatorText, &UpgradeManager::AngleText,
            &UpgradeManager::AngleButton, Track::Effect::Power, true, true});
}

void UpgradeManager::ChangeSpeed() {
  Purchase({kSpeed, keys::SpeedLevel, keys::SpeedText, &UpgradeManager::SpeedText, &UpgradeManager::SpeedButton,
            Track::Effect::Speed});
}

void UpgradeManager::IncreaseTank() {
  Purchase({TankRows().rows, keys::TankLevel, keys::TankText, &UpgradeManager::TankText, &UpgradeManager::TankButton,
            Track::Effect::Tank});
}

void UpgradeManager::IncreaseTank2() {
  Purchase({kTank2, keys::TankLevel, keys::TankText, &UpgradeManager::TankText, &UpgradeManager::TankButton,
            Track::Effect::Tank, false});
}

void UpgradeManager::FullMoney() {
  Haptics::Failure();
  Money::Set(20000);
  ButtonControl();
}

void UpgradeManager::RewardedUpgradeButton(int) {}
void UpgradeManager::Rewarded3X() {}

// ---- hose texture tiling -----------------------------------------------------------------------

void UpgradeManager::FirstMaterialTiling() {
  for (const auto& m : Skins)
    if (m) m->mainTextureScale = {m->mainTextureScale.x, 1.0f};
}

void UpgradeManager::ChangeMaterialTillingWithSkins() {
  for (const auto& m : Skins)
    if (m) m->mainTextureScale = {m->mainTextureScale.x, m->mainTextureScale.y + kTilingStep};
}

// ---- water tank --------------------------------------------------------------------------------

void UpgradeManager::TankDecrease() {
  if (!GameManager::gameStatus) {
    if (Animator* anim = CharacterAnim.Get()) anim->SetTrigger("Idle");
    return;
  }
  Image* gauge = Tank.Get();
  if (!gauge) return;
  const float f = gauge->fillAmount();
  TankAmount = f > 0 ? f - kDrain : f;
  if (f < kLowTank) SetActive(Warning, true);
  if (f < kLowTank) Sound::Play(f > 0 ? SoundCue::LowWater : SoundCue::OutOfWater);
  if (f <= 0) {
    SetActive(Warning, false);
    SetActive(dynamicJoystick, false);
    if (JoystickYeni* p = Player()) p->SetEnabled(false);
    SetActive(OutofTankPanel, true);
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
    if (t <= 0) {
      if (display) tween::Pause(display->transform());
    } else if (const char* digit = CountdownDigit(t)) {
      if (Text* text = TextOn(display)) text->SetText(digit);
    }
  } else {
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
    tween::Resume(display->transform());
    tween::Scale(display->transform(), {0.5f, 0.5f, 0.5f}, 1.0f).SetLoops(-1, LoopType::Restart);
  }
}

Sequence UpgradeManager::GiftSpeed() {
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
  ChangeHoseLength(PlayerPrefs::GetFloat(keys::LengthValue));
}

Sequence UpgradeManager::GiftSize() {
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
  if (Image* gauge = Tank.Get()) gauge->SetFillAmount(TankAmount + 0.1f);
  if (Text* t = TextOn(GiftText)) t->SetText("Bucket +4");
  co_await Seconds(1.0f);
  SetActive(GiftText, false);
  co_await Seconds(6.0f);
}

}  // namespace sb
