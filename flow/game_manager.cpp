#include "flow/game_manager.h"

#include <string>

#include "flow/level_bar.h"
#include "flow/loading.h"
#include "flow/money.h"
#include "flow/progress_keys.h"
#include "platform/anim/animator.h"
#include "platform/audio/sound.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/number_text.h"
#include "platform/core/reflect.h"
#include "platform/core/tween.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/material.h"
#include "platform/scene/scene_manager.h"
#include "platform/sdk/publisher_sdk.h"
#include "platform/ui/ui.h"

namespace sb {

bool GameManager::gameStatus = false;
int GameManager::VibrationCounter = 0;
int GameManager::LevelBeingLoaded = -1;

namespace {
// A scene load requested for a given level (GameManager::LevelBeingLoaded while it is made).
bool LoadSceneForLevel(int buildIndex, int level) {
  GameManager::LevelBeingLoaded = level;
  const bool accepted = SceneManager::LoadScene(buildIndex);
  GameManager::LevelBeingLoaded = -1;
  return accepted;
}

void SetActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.Get()) g->SetActive(on);
}

void SetChildActive(const Ref<GameObject>& o, int index, bool on) {
  if (GameObject* g = o.Get())
    if (Transform* c = g->transform()->GetChild(index)) c->gameObject()->SetActive(on);
}

// The vibration icons for a stored "Vibration" value: child 0 (haptics on) for 0, child 1
// (haptics off) for 1; any other value leaves both as they are.
void ShowVibrationSetting(const Ref<GameObject>& panel, int vibration) {
  if (vibration == 0) {
    SetChildActive(panel, 0, true);
    SetChildActive(panel, 1, false);
  } else if (vibration == 1) {
    SetChildActive(panel, 0, false);
    SetChildActive(panel, 1, true);
  }
}
}  // namespace

void GameManager::Describe(TypeBuilder<GameManager>& t) {
  t.Field("JoystickObject", &GameManager::JoystickObject);
  t.Field("BackButton", &GameManager::BackButton);
  t.Field("UIPanel", &GameManager::UIPanel);
  t.Field("finishUIPanel", &GameManager::finishUIPanel);
  t.Field("VibrationPanel", &GameManager::VibrationPanel);
  t.Field("SkinsPanel", &GameManager::SkinsPanel);
  t.Field("LevelProgressText", &GameManager::LevelProgressText);
  t.Field("LoadingPanel", &GameManager::LoadingPanel);
  t.Field("CheatLevel", &GameManager::CheatLevel);
  t.Field("Skins", &GameManager::Skins);
  t.Field("LevelBar", &GameManager::LevelBar);
  t.Field("CharacterAnim", &GameManager::CharacterAnim);
  t.Op("PlayButton", &GameManager::PlayButton);
  t.Op("RestartButton", &GameManager::RestartButton);
  t.Op("NextLevel", &GameManager::NextLevel);
  t.Op("SelectLevel", &GameManager::SelectLevel);
  t.Op("ResetAll", &GameManager::ResetAll);
  t.Op("VibrationControl", &GameManager::VibrationControl);
  t.Op("OpenCloseSkinsPanel", &GameManager::OpenCloseSkinsPanel);
  t.Op("SettingsButton", &GameManager::SettingsButton);
  t.Op("LevelFinish", &GameManager::LevelFinish);
  t.Op("Load", &GameManager::Load);
  t.Op("WaitforVibration", &GameManager::WaitforVibration);
  t.Op("LoadSceneAsync", &GameManager::LoadSceneAsync);
}

void GameManager::Start() {
  Engine& engine = Engine::Get();
  engine.vSync = false;
  engine.targetFrameRate = 60;
  // The tweening facility needs no initialisation: its defaults hold from the start.
  gameStatus = false;

  TotalMoneyText = Money::Label();
  if (!Money::ShowStored()) Log::Line("GameManager: no text on an object tagged MoneyText");

  FinishObject = level_bar::FindFinishObject();
  controlNumber = 1.0f;
  CurrentLevel = mathf::AddSaturated(PlayerPrefs::GetInt(keys::CurrentLevel), 1);

  ShowVibrationSetting(VibrationPanel, PlayerPrefs::GetInt(keys::Vibration));

  InvokeRepeating("WaitforVibration", 0.0f, 0.1f);

  if (GameObject* caption = LevelProgressText.Get())
    if (Text* text = caption->GetComponent<Text>()) text->SetText(LevelCaption(CurrentLevel));

  for (GameObject* breakable : GameObject::FindGameObjectsWithTag("Breakable")) breakable->SetActive(false);
}

void GameManager::PlayButton() {
  gameStatus = true;
  played_ = true;
  SetActive(JoystickObject, true);
  SetActive(BackButton, true);
  SetChildActive(UIPanel, 0, false);
  sdk::LevelStarted(LevelType::Regular, CurrentLevel);
}

void GameManager::Update() {
  if (!gameStatus) return;
  Image* bar = LevelBar.Get();
  if (!bar) return;
  if (!level_bar::TickDue(bar->fillAmount(), controlNumber)) return;

  Money::Add(15);
  Sound::Play(SoundCue::Coin);
  if (Text* label = Money::Label()) {
    // One pulse at a time: a tick while the label is still enlarged only pays.
    Transform* t = label->transform();
    if (t->localScale().x == 1.0f) tween::Scale(t, t->localScale() * 1.2f, 0.05f).SetLoops(2, LoopType::Yoyo);
  }
  controlNumber -= level_bar::kStep;
}

void GameManager::WaitforVibration() {
  ++VibrationCounter;
  GameObject* finish = FinishObject.Get();
  if (!finish || finish->IsDestroyed()) return;
  if (level_bar::Done(level_bar::Pieces(finish))) StartCoroutine(Wait());
}

Sequence GameManager::Wait() {
  if (finishStarted_) co_return;
  finishStarted_ = true;
  gameStatus = false;
  SetActive(JoystickObject, false);
  if (Animator* anim = CharacterAnim.Get()) anim->SetBool("Idle", true);
  co_await Seconds(3.0f);
  sdk::LevelCompleted(LevelType::Regular, CurrentLevel);
  SetActive(finishUIPanel, true);
  Sound::Play(SoundCue::Finish);
}

void GameManager::LevelFinish() { StartCoroutine(Wait()); }

void GameManager::RestartButton() {
  sdk::LevelFailed(LevelType::Regular, CurrentLevel);
  Load(CurrentLevel);
}

void GameManager::Load(int) {
  // The reload (LoadSceneAsync(1)) is asked for first, in the same frame as the panel: a damaged
  // level file is refused at once (and logged), and the level stays playable without the loading
  // panel covering it.
  if (StartReload(*this, 1)->failed) return;
  SetActive(LoadingPanel, true);
  if (GameObject* panel = LoadingPanel.Get())
    if (Transform* child = panel->transform()->GetChild(0))
      if (Image* overlay = child->gameObject()->GetComponent<Image>()) FadeIn(overlay, 1.0f);
}

void GameManager::LoadSceneAsync(int index) { StartReload(*this, index); }

void GameManager::NextLevel() {
  const int i = PlayerPrefs::GetInt(keys::CurrentLevel);
  const int next = mathf::AddSaturated(i, 1);
  // The load is asked for before the store is cleared: it takes effect only at the end of the
  // frame, so the next scene still sees the new store, and a refused scene file (logged) leaves
  // the level and the store as they are.
  if (!LoadSceneForLevel(i == 9 ? 0 : 1, i == 9 ? 0 : next)) return;
  PlayerPrefs::DeleteAll();
  if (i != 9) {
    Money::ClearForNextLevel();
    PlayerPrefs::SetInt(keys::CurrentLevel, next);
    CurrentLevel = PlayerPrefs::GetInt(keys::CurrentLevel);
    PlayerPrefs::SetInt(keys::UnlockedLevelControl, 0);
  }
  // The same reset of the hose texture tiling as the upgrades' first-run defaults; the materials
  // are shared, so the next scene starts with it.
  for (const std::shared_ptr<Material>& m : Skins)
    if (m) m->mainTextureScale = Vector2(m->mainTextureScale.x, 1.0f);
}

void GameManager::SelectLevel() {
  InputField* field = CheatLevel.Get();
  const std::string text = field ? field->text() : std::string();
  int n = 0;
  if (!ParseTypedInt(text, &n)) {
    Log::Line("SelectLevel: \"" + text + "\" is not a whole number");
    return;
  }
  // Levels are numbered from 1; build index 0 is the boot scene, which is no level to play.
  if (n < 1) {
    Log::Line("SelectLevel: there is no level " + text);
    return;
  }
  // The load is asked for first: it checks the index and the file at once and changes the scene
  // only at the end of the frame, so storing afterwards is seen by the new scene all the same,
  // and a number with no scene behind it changes nothing.
  if (!LoadSceneForLevel(n, n - 1)) return;
  PlayerPrefs::SetInt(keys::CurrentLevel, n - 1);
}

void GameManager::ResetAll() {
  // As in NextLevel: a refused boot scene leaves the store alone.
  if (!SceneManager::LoadScene(0)) return;
  PlayerPrefs::DeleteAll();
}

void GameManager::VibrationControl() {
  PlayerPrefs::SetInt(keys::Vibration, PlayerPrefs::GetInt(keys::Vibration) == 0 ? 1 : 0);
  ShowVibrationSetting(VibrationPanel, PlayerPrefs::GetInt(keys::Vibration));
}

void GameManager::OpenCloseSkinsPanel() {
  GameObject* panel = SkinsPanel.Get();
  if (!panel) return;
  panel->SetActive(!panel->activeInHierarchy());
}

void GameManager::SettingsButton() {}

GameManager::Status GameManager::status() const {
  if (gameStatus) return Status::Playing;
  if (finishStarted_) return Status::Finished;
  if (played_) return Status::OutOfWater;
  return Status::Waiting;
}

const char* StatusName(GameManager::Status s) {
  switch (s) {
    case GameManager::Status::Playing: return "playing";
    case GameManager::Status::Finished: return "finished";
    case GameManager::Status::OutOfWater: return "out_of_water";
    case GameManager::Status::Waiting: break;
  }
  return "waiting";
}

}  // namespace sb
