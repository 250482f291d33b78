// UpgradeManager: the economy controller of a level scene. It sells the upgrade tracks along their
// price ladders (hose length, roll size, power, walking speed, tank), keeps the upgrade panel's
// prices, buttons and shortfall badges current, drains the water tank and ends the attempt when it
// is dry, runs the gift countdown, and turns gift-box contacts into gifts.
//
// One instance lives in the gameplay scene, on an object with a trigger volume that moves with the
// player (under the player's body, so its contacts come with the body's rigid body): gift boxes
// (tag "GiftBox") are picked up by that volume's trigger contacts.
//
// Scene contract: `UpgradeButtons` children 0..3 are upgrade button objects, each with its price
// label (a Text) on child 1 and its shortfall badge on child 0, whose child 0 carries the badge's
// Text. `Character` carries JoystickYeni. The tank drain (`TankDecrease`) is invoked by name by the
// scene at its own cadence. The handlers skip missing references rather than check the layout.
//
// Everything runs on the main thread; state that outlives the scene is in the preferences store.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/sequence.h"

namespace sb {

template <class T>
class TypeBuilder;
class Text;
class Image;
class Button;
class Material;
class Animator;
class Collider;
class Rope;
class RopeCursor;

class UpgradeManager : public Component {
  SB_COMPONENT(UpgradeManager)
 public:
  static void Describe(TypeBuilder<UpgradeManager>& t);
  UpgradeManager();

  Ref<RopeCursor> cursor;     // changes the hose's rest length
  Ref<Rope> rope;                // the hose; its current rest length is read
  // Class-wide tank level, 0 empty .. 1 full. The drain step may leave it up to one step (0.003)
  // below 0; the gauge, which clamps, is what the drain reads back.
  static float TankAmount;
  Ref<Image> Tank;                    // the tank gauge; fill amount = displayed tank level
  float SpeedPeriod = 0;              // walking speed added per Speed purchase (1.1 from start)
  float RollScalePeriod = 0;          // unused (1.0 from start)
  float PainderRadiusPeriod = 0;      // unused (0.23 from start)
  float PainterScaleYPeriod = 0;      // unused (2.3 from start)
  float HoseLengthPeriod = 0;         // rest length added per Length purchase (4.5 from start)
  float Timer = 0;                    // gift countdown seconds; 0 while none runs
  float ActivatorPeriod = 0;          // Power step from its level 3 on (1.0 from start)
  Ref<GameObject> dynamicJoystick;    // hidden when the tank runs dry
  Ref<GameObject> Hose;               // unused
  Ref<GameObject> OutofTankPanel;     // shown when the tank runs dry
  Ref<GameObject> Warning;            // low-tank warning
  Ref<GameObject> UpgradeButtons;     // children 0..3: upgrade buttons with badges
  Ref<GameObject> Roll;               // scaled by the Roll track
  Ref<GameObject> Painter;            // unused
  Ref<GameObject> Character;          // carries JoystickYeni
  Ref<GameObject> TimerText;          // gift countdown display (a Text on it)
  Ref<GameObject> GiftSizeObject;     // shown by the size gift
  Ref<GameObject> NormalSize;         // hidden by the size gift
  Ref<GameObject> GiftText;           // gift caption (a Text on it)
  Ref<GameObject> Activator;          // scaled by the Power track
  Ref<Button> LengthButton, AngleButton, SpeedButton, SizeButton, TankButton;
  Ref<Text> LengthText, AngleText, SpeedText, SizeText, TankText;
  Ref<Text> MoneyLevel;               // unused
  Ref<Animator> CharacterAnim;        // receives the trigger "Idle"
  std::vector<std::shared_ptr<Material>> Skins;  // hose skin materials, tiled by Length presses
  std::vector<float> TilingX;         // eight zeros; unused
  int RandomGift = 0;                 // number of the last gift (3: speed)

  void Start() override;
  // The gift countdown, every frame.
  void Update() override;
  // Gift pickup.
  void OnTriggerEnter(Collider& other) override;

  // Purchases (scene buttons).
  void ChangeLength();
  void ChangeAngle();
  void ChangePower();
  void ChangeSpeed();
  // Tank purchases add the step both to the water in hand (the gauge) and to the stored level the
  // next attempt starts with ("TankValue"), each capped at a full tank.
  void IncreaseTank();
  void IncreaseTank2();
  void FullMoney();
  void RewardedUpgradeButton(int button);
  void Rewarded3X();

  // The refresh pass: price labels, money label, button flags, shortfall badges. Repeats every 1 s.
  // The Size pair shows the Roll track's next price (the Size button buys Roll levels); a track
  // whose label reads "MAX" has its button switched off.
  void ButtonControl();
  // First-run defaults: the starting price texts and values, written once until the store clears.
  void SetFirstOnceValue();
  // Re-applies the stored speed, Activator x-scale and tank level.
  void UpgradeControl();
  // Hose skin tiling: reset every skin's texture y-scale to 1, or grow it by 0.2.
  void FirstMaterialTiling();
  void ChangeMaterialTillingWithSkins();

  // One drain step of the water tank (invoked by name by the scene).
  void TankDecrease();

  // Hides the gift caption.
  void GiftTextComplete();

  // Gift sequences: 1 s caption, 6 s boost, then the boosted value is put back. The pickup starts
  // GiftDefault and GiftSpeed; the others are complete but started by nothing.
  Sequence GiftDefault();
  Sequence GiftSpeed();
  Sequence GiftLength();
  Sequence GiftSize();
  Sequence GiftBucket();

 private:
  struct Track;
  // The shared purchase procedure of every track.
  void Purchase(const Track& track);
  void ApplyEffect(const Track& track, float step);
  float HoseRestLength() const;
  void ChangeHoseLength(float length);
  class JoystickYeni* Player() const;
};

}  // namespace sb
