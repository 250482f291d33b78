// A sprite handed to the renderer ahead of time is sent once, before any image shows it, and not
// again when an image switches to it in play.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/render/render_components.h"
#include "platform/scene/resources.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "platform/window/graphics_backend.h"

using namespace sb;

namespace {

// Counts the texture uploads of single frames: one after preparing the sprite, none when the image
// switches to it, and one for a sprite that was not prepared.
TEST(PrepareSprite, APreparedSpriteIsSentAheadAndNotAgainWhenAnImageSwitchesToIt) {
  Engine engine;
  InputSystem input;
  UiSystem ui{input};
  input.SetScreenSize(390, 844);
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterSceneAssetKinds();
  engine.AddSystem(&input);
  engine.AddSystem(&ui);
  {
    // The inner block destroys the backend while the engine and the UI system it worked with still
    // exist.
    std::unique_ptr<GraphicsBackend> gfx = GraphicsBackend::CreateOffscreen(engine, 390, 844);
    ASSERT_TRUE(gfx->hasGL()) << "no GL context through EGL";
    GameObject* cam = engine.scene().CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    GameObject* canvas = engine.scene().CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* hand = engine.scene().CreateObject("Hand", canvas->transform());
    auto* rect = hand->AddComponent<UIRect>();
    rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f});
    rect->sizeDelta = {200, 200, 0};
    Image* picture = hand->AddComponent<Image>();
    picture->SetSprite(Resources::LoadSprite("Hand"));
    std::shared_ptr<Sprite> pressed = Resources::LoadSprite("HandTouch");
    ASSERT_TRUE(pressed);

    // The upload count read after a call covers that call's draw alone, so each check needs its
    // own frame. A failed ASSERT in here leaves only the lambda, not the test.
    auto frame = [&] {
      engine.RunFrames(1);
      ASSERT_TRUE(gfx->renderer().DrawFrame());
    };
    frame();  // the scene's own pictures go first
    ui.PrepareSprite(pressed);
    frame();
    EXPECT_EQ(gfx->renderer().stats().textureUploads, 1) << "the prepared sprite is sent with the next frame";

    picture->SetSprite(pressed);
    frame();
    EXPECT_EQ(gfx->renderer().stats().textureUploads, 0) << "it shows without being sent again";

    // The counter-case: without it, the zero above could also come from a counter that misses
    // sprite switches.
    std::shared_ptr<Sprite> unprepared = Resources::LoadSprite("Ring");
    ASSERT_TRUE(unprepared);
    picture->SetSprite(unprepared);
    frame();
    EXPECT_EQ(gfx->renderer().stats().textureUploads, 1) << "a sprite nobody prepared is sent when it shows";
  }
  // Both systems are locals declared after the engine and so are destroyed before it; they are
  // taken out first, so it keeps no pointers to them.
  engine.RemoveSystem(&ui);
  engine.RemoveSystem(&input);
}

}  // namespace
