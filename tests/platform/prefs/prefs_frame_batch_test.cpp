// The per-frame store batch: a frame's writes stay in one open transaction until the end of the
// frame and reach the file together there; the file holds them once the store is closed; frames
// without an open store are left alone.
#include "platform/prefs/prefs_frame_batch.h"

#include <gtest/gtest.h>

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/prefs/prefs_store.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

// Writes money and then the level each frame, and notes how the store stands after the writes.
class TwoWrites : public Component {
  SB_COMPONENT(TwoWrites)
 public:
  static void Describe(TypeBuilder<TwoWrites>&) {}
  int frame = 0;
  bool inBatch = false;
  size_t unsaved = 0;
  void Update() override {
    ++frame;
    PlayerPrefs::SetInt("TotalMoney", 100 + frame);
    PlayerPrefs::SetInt("CurrentLevel", frame);
    inBatch = PlayerPrefs::Store().inBatch();
    unsaved = PlayerPrefs::Store().unsavedChanges();
  }
};

TEST(PrefsFrameBatch, AFramesWritesAreCommittedTogetherAtItsEnd) {
  test::TempDir dir("sb-prefs-frame-batch");
  ComponentRegistry::Get().Register<TwoWrites>();
  PlayerPrefs::Open(dir.path());
  {
    Engine engine;
    PrefsFrameBatch batch;
    engine.AddSystem(&batch);
    auto* w = engine.scene().CreateObject("writer")->AddComponent<TwoWrites>();
    for (int frame = 1; frame <= 3; ++frame) {
      engine.RunFrame();
      EXPECT_TRUE(w->inBatch) << "frame " << frame;
      EXPECT_EQ(w->unsaved, 2u) << "frame " << frame << ": the two writes were not held for the frame's end";
      EXPECT_FALSE(PlayerPrefs::Store().inBatch());
      EXPECT_EQ(PlayerPrefs::Store().unsavedChanges(), 0u);
    }
    // A frame without a store opens none (no fallback store behind the game's back); a store
    // opened later is batched again.
    w->SetEnabled(false);
    PlayerPrefs::Close();
    engine.RunFrame();
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    PlayerPrefs::Open(dir.path());
    EXPECT_EQ(PlayerPrefs::GetInt("TotalMoney"), 103);
    w->SetEnabled(true);
    engine.RunFrame();
    EXPECT_TRUE(w->inBatch);
    EXPECT_EQ(PlayerPrefs::Store().unsavedChanges(), 0u);
    engine.RemoveSystem(&batch);
  }
  PlayerPrefs::Close();
  auto store = PrefsStore::Open(dir.path());
  EXPECT_EQ(store->GetInt("TotalMoney"), 104);
  EXPECT_EQ(store->GetInt("CurrentLevel"), 4);
}

}  // namespace
}  // namespace sb
