// SkinManager: the hose's eight skins. Skin number k (1-based) is `Skin` element k - 1 on the hose
// mesh plus `HoseEnd` child k - 1 shown alone; skin buttons 0..n open at the level with zero-based
// index n ("CurrentLevel"). On levels 1..7 the unlocked-skin panel announces the new skin once per
// level. The chosen skin ("SavedSkin") is put on again whenever a level scene starts.
//
// Scene contract: `SkinsButtonGroup` children 0..7 carry a Button and the Image with the skin's
// picture; `UnlockedSkins` child 1 carries the Image that shows the new skin's picture.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace sb {

template <class T>
class TypeBuilder;
class Material;

class SkinManager : public Component {
  SB_COMPONENT(SkinManager)
 public:
  static void Describe(TypeBuilder<SkinManager>& t);

  Ref<GameObject> Hose;              // carries the hose's MeshRenderer
  Ref<GameObject> HoseEnd;           // one child per skin, in skin order
  Ref<GameObject> SkinsButtonGroup;  // children 0..7: skin buttons with their pictures
  std::vector<std::shared_ptr<Material>> Skin;  // hose material of each skin, in skin order
  Ref<GameObject> UnlockedSkins;     // the unlocked-skin panel

  void Start() override;

  // Puts skin number SkinLevel (1..number of skins) on and remembers it. Any other number logs
  // one line and changes nothing.
  void ChangeSkins(int SkinLevel);
  // Puts on the skin of the current level and closes the unlocked-skin panel.
  void ChangeSkinsLevelFirst();

  void SkinButtonControl();
  void LevelUnlockedSkins();
  void SetUnlockedSkinButton();

 private:
  // Shows only HoseEnd child `index`, puts Skin[index] on the hose; false when either is missing.
  bool PutOn(int index);
};

}  // namespace sb
