// Skins: unlocking by level index, the once-per-level announcement, putting a skin on and keeping it.
#include "economy/economy_components.h"
#include "economy/skin_manager.h"
#include "flow/progress_keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/material.h"
#include "platform/render/render_components.h"
#include "platform/ui/ui.h"
#include "tests/fixtures/scene_query.h"

#include <gtest/gtest.h>

namespace sb::test {
namespace {

// The tests assemble a small scene around a SkinManager and check which skin buttons open, when
// the unlock panel shows and which hose material and end are in use. Values a test wants seen at
// start-up go into PlayerPrefs before Build(), because the first RunFrames(1) is where the manager
// acts on them. Materials and pictures belong to the fixture and outlive a scene, so comparing
// shared pointers shows exactly which one was applied. The scene pointers are replaced by each
// Build().
class SkinTest : public ::testing::Test {
 protected:
  Engine engine;
  SkinTest() {
    RegisterEconomyComponents();
    PlayerPrefs::UseInMemory();
    for (int i = 0; i < 8; ++i) {
      skins.push_back(std::make_shared<Material>(Color::White(), "Skin" + std::to_string(i + 1)));
      pictures.push_back(Sprite::Solid("Picture" + std::to_string(i + 1), 2, 2, 10 * i, 0, 0));
    }
  }
  ~SkinTest() override { PlayerPrefs::Close(); }

  GameObject* Make(const std::string& name, GameObject* parent = nullptr, bool active = true) {
    return test::Make(engine.scene(), name, parent, active);
  }

  void Build() {
    hose = Make("Hose");
    hose->AddComponent<MeshRenderer>()->sharedMaterial = sceneMaterial;
    hoseEnd = Make("HoseEnd");
    // Only the first end starts active, so ActiveEnd() returning 0 means the scene's own look was
    // left alone.
    for (int i = 0; i < 8; ++i) Make("End" + std::to_string(i + 1), hoseEnd, i == 0);
    group = Make("SkinsButtonGroup");
    // Reload() runs Build() again after destroying the scene, so old entries would point at
    // buttons that are gone.
    buttons.clear();
    for (int i = 0; i < 8; ++i) {
      GameObject* b = Make("ChangeSkins " + std::to_string(i + 1), group);
      b->AddComponent<Image>()->sprite = pictures[i];
      buttons.push_back(b->AddComponent<Button>());
      // Every button starts off, so one found interactable after the frame was opened during the
      // run.
      buttons.back()->interactable = false;
    }
    unlocked = Make("UnlockedSkins", nullptr, false);
    Make("Title", unlocked);
    shownPicture = Make("Picture", unlocked)->AddComponent<Image>();
    Make("ChangeSkinsLevelFirst", unlocked);
    GameObject* host = Make("Skins");
    sm = host->AddComponent<SkinManager>();
    sm->Hose = hose;
    sm->HoseEnd = hoseEnd;
    sm->SkinsButtonGroup = group;
    sm->Skin = skins;
    sm->UnlockedSkins = unlocked;
  }
  // Destroys the objects but leaves PlayerPrefs alone, so whatever survives came from the store.
  // Component pointers a test copied out earlier are invalid afterwards; use the fixture's
  // members, which Build() sets again.
  void Reload() {
    engine.scene().DestroyAll();
    Build();
    engine.RunFrames(1);
  }

  // Index of the only active hose end, -1 when not exactly one is.
  int ActiveEnd() const {
    int found = -1;
    for (int i = 0; i < hoseEnd->transform()->childCount(); ++i)
      if (hoseEnd->transform()->GetChild(i)->gameObject()->activeSelf()) {
        // A second active end also gives -1, so a skin change that forgets to switch the old end
        // off fails the test.
        if (found >= 0) return -1;
        found = i;
      }
    return found;
  }
  const std::shared_ptr<Material>& HoseMaterial() const { return hose->GetComponent<MeshRenderer>()->sharedMaterial; }

  std::vector<std::shared_ptr<Material>> skins;
  std::vector<std::shared_ptr<Sprite>> pictures;
  std::shared_ptr<Material> sceneMaterial = std::make_shared<Material>(Color::White(), "Scene");
  GameObject *hose = nullptr, *hoseEnd = nullptr, *group = nullptr, *unlocked = nullptr;
  std::vector<Button*> buttons;
  Image* shownPicture = nullptr;
  SkinManager* sm = nullptr;
};

// One stored level and the state expected after the first frame. The open count is level + 1,
// capped at the eight buttons: level 3 opens 4, level 12 still opens 8.
struct LevelCase {
  int level;
  int open;  // buttons 0..open-1 interactable
  bool panel;
};

TEST_F(SkinTest, ButtonsOpenUpToTheLevelIndexAndTheNewSkinIsAnnounced) {
  // Level 0 opens the first button without a panel, 3 and 7 announce a skin, and 8 and 12 lie past
  // the last index, so they have nothing new to show.
  for (const LevelCase& c : {LevelCase{0, 1, false}, LevelCase{3, 4, true}, LevelCase{7, 8, true},
                             LevelCase{8, 8, false}, LevelCase{12, 8, false}}) {
    SCOPED_TRACE(c.level);
    engine.scene().DestroyAll();
    // Without this, the control key set to 1 by the level 7 case could still be there when level 8
    // expects 0.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt(keys::CurrentLevel, c.level);
    Build();
    engine.RunFrames(1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buttons[i]->interactable, i < c.open) << i;
    EXPECT_EQ(unlocked->activeSelf(), c.panel);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::UnlockedLevelControl), c.panel ? 1 : 0);
    if (c.panel) {
      // The level doubles as a zero-based picture index: level 3 shows pictures[3], the fourth
      // one.
      EXPECT_EQ(shownPicture->sprite, pictures[c.level]);
    }
  }
}

TEST_F(SkinTest, TakingTheAnnouncedSkinAtLevelThreePutsOnSkinFour) {
  PlayerPrefs::SetInt(keys::CurrentLevel, 3);
  Build();
  engine.RunFrames(1);
  ASSERT_TRUE(unlocked->activeSelf());
  sm->Call("ChangeSkinsLevelFirst");
  EXPECT_EQ(ActiveEnd(), 3);
  EXPECT_EQ(HoseMaterial(), skins[3]);
  // The saved number counts from one while ends and materials count from zero, so index 3 is
  // stored as 4.
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SavedSkin), 4);
  EXPECT_FALSE(unlocked->activeSelf());
  // A reload of the same level keeps the skin and does not announce again.
  Reload();
  EXPECT_FALSE(unlocked->activeSelf());
  EXPECT_EQ(ActiveEnd(), 3);
  EXPECT_EQ(HoseMaterial(), skins[3]);
}

TEST_F(SkinTest, SkinButtonsPutTheirSkinOnAndItIsRemembered) {
  PlayerPrefs::SetInt(keys::CurrentLevel, 8);
  Build();
  engine.RunFrames(1);
  // The argument counts from one as well: 6 selects end and material 5.
  sm->Call("ChangeSkins", CallArg::Int(6));
  EXPECT_EQ(ActiveEnd(), 5);
  EXPECT_EQ(HoseMaterial(), skins[5]);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SavedSkin), 6);
  Reload();
  EXPECT_EQ(ActiveEnd(), 5);
  EXPECT_EQ(HoseMaterial(), skins[5]);
}

TEST_F(SkinTest, NoSavedSkinKeepsTheScenesLook) {
  Build();
  engine.RunFrames(1);
  EXPECT_EQ(HoseMaterial(), sceneMaterial);
  EXPECT_EQ(ActiveEnd(), 0);
}

TEST_F(SkinTest, SkinNumbersOutsideOneToEightChangeNothing) {
  PlayerPrefs::SetInt(keys::SavedSkin, 12);  // a store edited by hand
  // Capturing starts before Build() so that lines logged about the stored 12 during start-up are
  // counted too.
  LogCapture log;
  Build();
  engine.RunFrames(1);
  EXPECT_EQ(HoseMaterial(), sceneMaterial);
  EXPECT_EQ(ActiveEnd(), 0);
  for (int bad : {0, 9, -1}) {
    sm->ChangeSkins(bad);
    EXPECT_EQ(HoseMaterial(), sceneMaterial);
    EXPECT_EQ(ActiveEnd(), 0);
  }
  // Rejected numbers must not be saved either; the store still holds what it held before.
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SavedSkin), 12);
  // Four numbers were refused, the stored 12 and then 0, 9 and -1, hence at least four lines.
  EXPECT_GE(log.Lines().size(), 4u);
}

}  // namespace
}  // namespace sb::test
