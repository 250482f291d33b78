// The level bar: the HUD image whose fill shows how much of the finish building still stands,
// and the one rule that ties it to the level controller's money ticks and finish check.
//
// - The finish object is the object tagged "FinishObject"; its child 1 is the container whose
//   pieces are counted. The level is done when the container is down to kFinishedPieces.
// - LevelBarDriver (hud.h), on the bar's object, eases the fill down toward the share of pieces
//   still standing (ShareLeft), at most kStep a frame, never up.
// - GameManager pays one tick (+15) in each frame whose fill lies just below its mark
//   (TickDue) and then lowers the mark by kStep; its finish check (every 0.1 s) asks Done.
//
// Update order within a frame: the level controller sits on the player, which comes before the
// HUD in the gameplay scene, so GameManager::Update runs first and reads the fill that the
// driver left the frame before; the driver then lowers it for the next frame. While the bar runs
// down the fill and the mark move by the same step, so about every frame of the run pays a tick.
#pragma once

#include <algorithm>

#include "platform/core/game_object.h"

namespace sb::level_bar {

// How far the fill may drop in a frame, and how far the controller's mark drops per tick.
inline constexpr float kStep = 0.0015f;
// A tick is due while the fill is below the mark by less than this.
inline constexpr float kTickWindow = 0.03f;
// The finish condition: the container holds this many pieces or fewer.
inline constexpr int kFinishedPieces = 2;

// The level's finish object, or null when the scene has none.
inline GameObject* FindFinishObject() { return GameObject::FindWithTag("FinishObject"); }

// The container of the finish object's pieces (its child 1), or null.
inline Transform* Pieces(const GameObject* finish) { return finish ? finish->transform()->GetChild(1) : nullptr; }

// Whether the level's finish condition holds for this container.
inline bool Done(const Transform* pieces) { return pieces && pieces->childCount() <= kFinishedPieces; }

// The share (0..1) of the way to the finish condition still to go, for a container that started
// with `initial` pieces and now has `left`.
inline float ShareLeft(int initial, int left) {
  if (initial <= kFinishedPieces) return 0.0f;
  const float share = float(left - kFinishedPieces) / float(initial - kFinishedPieces);
  return std::clamp(share, 0.0f, 1.0f);
}

// Whether a fill pays a tick against the controller's mark.
inline bool TickDue(float fill, float mark) { return fill < mark && fill > mark - kTickWindow; }

}  // namespace sb::level_bar
