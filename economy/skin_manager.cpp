/*
 * Dresses the hose in one of its skins and keeps the choice in the preferences store. Both ways of
 * choosing, by skin number and by current level, go through PutOn and save only when it succeeds.
 * Start restores the saved skin, opens the earned buttons and, on early levels, may show the
 * unlock panel, which ChangeSkinsLevelFirst closes.
 */
#include "economy/skin_manager.h"

#include <string>

#include "flow/progress_keys.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/material.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"

namespace sb {
namespace {

constexpr int kSkinButtons = 8;
constexpr int kLastAnnouncedLevel = 7;

GameObject* Child(GameObject* o, int i) {
  if (!o || i < 0 || i >= o->transform()->childCount()) return nullptr;
  return o->transform()->GetChild(i)->gameObject();
}

int CurrentLevel() { return PlayerPrefs::GetInt(keys::CurrentLevel); }

}  // namespace

void SkinManager::Describe(TypeBuilder<SkinManager>& t) {
  t.Field("Hose", &SkinManager::Hose);
  t.Field("HoseEnd", &SkinManager::HoseEnd);
  t.Field("SkinsButtonGroup", &SkinManager::SkinsButtonGroup);
  t.Field("Skin", &SkinManager::Skin);
  t.Field("UnlockedSkins", &SkinManager::UnlockedSkins);
  t.Op("ChangeSkins", &SkinManager::ChangeSkins);
  t.Op("ChangeSkinsLevelFirst", &SkinManager::ChangeSkinsLevelFirst);
}

void SkinManager::Start() {
  // Saved numbers are 1-based, which leaves 0 free to mean that no skin was chosen.
  if (const int saved = PlayerPrefs::GetInt(keys::SavedSkin); saved != 0) ChangeSkins(saved);
  SkinButtonControl();
  if (CurrentLevel() <= kLastAnnouncedLevel) LevelUnlockedSkins();
}

bool SkinManager::PutOn(int index) {
  if (index < 0 || index >= static_cast<int>(Skin.size())) return false;
  if (GameObject* ends = HoseEnd.Get()) {
    // Tested before any child is switched off, so a skin without a hose end leaves the current one
    // showing.
    if (index >= ends->transform()->childCount()) return false;
    for (int i = 0; i < ends->transform()->childCount(); ++i) Child(ends, i)->SetActive(false);
    Child(ends, index)->SetActive(true);
  }
  if (GameObject* hose = Hose.Get())
    if (MeshRenderer* r = hose->GetComponent<MeshRenderer>()) r->sharedMaterial = Skin[index];
  return true;
}

void SkinManager::ChangeSkins(int SkinLevel) {
  if (!PutOn(SkinLevel - 1)) {
    Log::Line("ChangeSkins: no skin number " + std::to_string(SkinLevel));
    return;
  }
  PlayerPrefs::SetInt(keys::SavedSkin, SkinLevel);
}

void SkinManager::SkinButtonControl() {
  const int level = CurrentLevel();
  for (int i = 0; i < kSkinButtons; ++i) {
    // At level index 2, buttons 0, 1 and 2 open; later ones keep the state they had.
    if (i > level) continue;
    if (GameObject* b = Child(SkinsButtonGroup.Get(), i))
      if (Button* button = b->GetComponent<Button>()) button->interactable = true;
  }
}

void SkinManager::LevelUnlockedSkins() {
  if (CurrentLevel() <= 0) return;
  if (PlayerPrefs::GetInt(keys::UnlockedLevelControl) != 0) return;
  SetUnlockedSkinButton();
  if (GameObject* panel = UnlockedSkins.Get()) panel->SetActive(true);
  // Set even when the panel reference is missing, so the announcement is not tried again while the
  // flag stands.
  PlayerPrefs::SetInt(keys::UnlockedLevelControl, 1);
}

void SkinManager::SetUnlockedSkinButton() {
  GameObject* shown = Child(UnlockedSkins.Get(), 1);
  GameObject* button = Child(SkinsButtonGroup.Get(), CurrentLevel());
  Image* to = shown ? shown->GetComponent<Image>() : nullptr;
  Image* from = button ? button->GetComponent<Image>() : nullptr;
  if (to && from) to->SetSprite(from->sprite);
}

void SkinManager::ChangeSkinsLevelFirst() {
  const int level = CurrentLevel();
  // PutOn takes a zero-based index but the store holds the 1-based number: level 3 wears Skin[3]
  // and saves 4.
  if (PutOn(level))
    PlayerPrefs::SetInt(keys::SavedSkin, level + 1);
  else
    Log::Line("ChangeSkinsLevelFirst: no skin for level index " + std::to_string(level));
  if (GameObject* panel = UnlockedSkins.Get()) panel->SetActive(false);
}

}  // namespace sb
