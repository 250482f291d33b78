// GameManager: the level controller of the gameplay scene. It sets the level up when the scene
// starts, starts play on the play button, pays 15 per level-bar tick, watches for the end of the
// level, runs the finish sequence and carries the menu buttons' operations. The ticks and the
// finish check follow the level bar's rule (flow/level_bar.h).
//
// One instance lives in the gameplay scene. Every scene load destroys it; only the preferences
// store carries anything to the next scene.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/sequence.h"

namespace sb {

template <class T>
class TypeBuilder;
class Text;
class Image;
class InputField;
class Material;
class Animator;

class GameManager : public Component {
  SB_COMPONENT(GameManager)
 public:
  static void Describe(TypeBuilder<GameManager>& t);

  // Set in the scene; the code reads them and never sets them.
  Ref<GameObject> JoystickObject;     // shown by the play button, hidden by the finish sequence
  Ref<GameObject> BackButton;         // shown by the play button
  Ref<GameObject> UIPanel;            // the start menu; its child 0 is hidden by the play button
  Ref<GameObject> finishUIPanel;      // shown at the end of the finish sequence
  Ref<GameObject> VibrationPanel;     // child 0: haptics-on icon, child 1: haptics-off icon
  Ref<GameObject> SkinsPanel;         // the skin picker, toggled by OpenCloseSkinsPanel
  Ref<GameObject> LevelProgressText;  // carries the Text of the level caption
  Ref<GameObject> LoadingPanel;       // the loading overlay; its child 0 carries the fading Image
  Ref<InputField> CheatLevel;         // the typed level number of SelectLevel
  std::vector<std::shared_ptr<Material>> Skins;  // hose skin materials (shared assets)
  Ref<Image> LevelBar;                // only its fill amount is read
  Ref<Animator> CharacterAnim;        // the player's; the finish sequence sets "Idle"

  // Set by the code.
  Ref<Text> TotalMoneyText;       // the money label (Money::Label()) as found at start
  Ref<GameObject> FinishObject;   // the object tagged "FinishObject"; may be absent
  int CurrentLevel = 0;           // one-based: stored "CurrentLevel" plus 1
  float controlNumber = 1.0f;     // the level-bar mark: lowered level_bar::kStep per tick, never raised

  // Class-wide: true exactly while a level is being played.
  static bool gameStatus;
  // Class-wide: raised by every finish check; the fragment payout reads and resets it. Never
  // reset here, so it keeps counting across scene loads.
  static int VibrationCounter;
  // Class-wide: the zero-based level a load asked for by next level or select level is for, while
  // that request is being made; -1 at all other times. The request reads the scene file, and the
  // course of the level with it, before the store is written (a refused file leaves the store
  // alone), so the course is chosen by this value rather than by the stored "CurrentLevel".
  static int LevelBeingLoaded;

  void Start() override;
  void Update() override;

  // Button operations.
  void PlayButton();
  void RestartButton();
  void NextLevel();
  void SelectLevel();
  void ResetAll();
  void VibrationControl();
  void OpenCloseSkinsPanel();
  void SettingsButton();
  void LevelFinish();
  // Shows the loading overlay and reloads the gameplay scene; index is ignored.
  void Load(int index);

  // The finish check, run as a repeating call every 0.1 s.
  void WaitforVibration();
  // The finish sequence: stops play, waits 3 s, sends level completed and shows the finish panel.
  // Only the first start in a scene runs; later starts end at once, so a level sends one
  // level-completed notice however often its finish condition is seen.
  Sequence Wait();
  // Starts the reload sequence for the given build index.
  void LoadSceneAsync(int index);

  enum class Status { Waiting, Playing, Finished, OutOfWater };
  // Where this level stands: Playing while gameStatus holds; Finished once the finish sequence
  // has started; OutOfWater when play stopped without a finish (the only other way play stops
  // within a scene is the tank running dry); Waiting before the play button.
  Status status() const;
  bool finishStarted() const { return finishStarted_; }

 private:
  bool played_ = false;
  bool finishStarted_ = false;
};

const char* StatusName(GameManager::Status s);

}  // namespace sb
