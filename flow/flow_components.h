// Registers the level flow's component types (GameManager, Loading, Load, Save, HandTutorial,
// CamManager, VibrationControl, LevelBarDriver, SoundSwitch). Registering twice is harmless.
#pragma once

namespace sb {

void RegisterFlowComponents();

}  // namespace sb
