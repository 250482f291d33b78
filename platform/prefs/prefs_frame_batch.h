// One store transaction per frame: every write to the game's store (PlayerPrefs) between the
// start and the end of a frame is committed together at the end of that frame, so a game killed
// at any moment leaves money, upgrades and the level as they were at the end of some frame: never
// a purchase paid but not recorded, never a next level cleared but not advanced.
#pragma once

#include "platform/core/engine.h"

namespace sb {

// Added to the engine after the store is open. A frame that starts while no store is open opens
// no batch; a store closed during the frame commits its batch as it closes (PrefsStore).
class PrefsFrameBatch final : public EngineSystem {
 public:
  void BeginFrame() override;
  void EndFrame() override;

 private:
  bool open_ = false;
};

}  // namespace sb
