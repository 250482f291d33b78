// The UI service: lays out the canvases of the current scene, routes presses to buttons, text
// fields and the joystick, and builds the frame's draw list.
//
// Only screen-space canvases take presses; world-space canvases (ui.h) are drawn, never hit.
//
// Routing happens right after the input of a frame is applied (start of the frame), event by
// event in input order: a press goes to the topmost raycast target under it (Images by default,
// a Joystick's area) and from there to the nearest Button, InputField or Joystick at or above
// that object; the press stays with what took it until it is released. So a press that starts on
// a button (or on a panel over the joystick's area) never moves the joystick. A button clicks on
// release when the pointer is still over it and it is interactable. Before the first click of a
// frame, components created since the last frame get their Start, so a click never reaches a
// component that has not started.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/font.h"
#include "platform/ui/ui.h"

namespace sb {

// Sees routed UI input (a recorder).
class UiObserver {
 public:
  virtual ~UiObserver() = default;
  // Every pointer event of the frame, before it is routed.
  virtual void OnPointerEvent(const InputEvent& /*e*/) {}
  // A text field's text was changed by input (typing or a scripted text step).
  virtual void OnFieldEdited(InputField& /*field*/) {}
};

class UiSystem : public EngineSystem, public InputListener {
 public:
  explicit UiSystem(InputSystem& input);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // The newest live instance, or null.
  static UiSystem* Current();

  InputSystem& input() { return input_; }
  void OnInputFrame(InputSystem& input) override;
  void Render() override;
  // Hands a sprite that the scene's images do not hold yet (one a component switches to later) to
  // the renderer now, so showing it in play sends nothing then. The caller keeps the sprite.
  void PrepareSprite(const std::shared_ptr<Sprite>& sprite);
  void SceneUnloading(Scene& old) override;

  // Lays out every canvas of the current scene: the screen-space ones for the current screen
  // size, the live world-space ones in their own planes.
  void Layout();
  // Pixels per canvas unit for the current screen.
  float CanvasScale() const;
  Vector2 CanvasToScreen(Vector2 canvasPoint) const { return canvasPoint * CanvasScale(); }
  Vector2 ScreenToCanvas(Vector2 screenPoint) const { return screenPoint / CanvasScale(); }

  // The object whose raycast target is topmost at screen point p, or null. Uses the last layout.
  GameObject* RaycastTop(Vector2 p) const;
  // What a press at p would go to: a Button, InputField or Joystick component, or null.
  Component* PressTargetAt(Vector2 p) const;
  // Where a finger pressing joystick j lands: the centre of its area (UIRect), or failing that the
  // first point of a 7 x 7 grid over the area, row by row from the bottom-left, that a press
  // reaches (buttons may sit on top of the area); none when it has no area or all of it is
  // covered. Scripted input and the autopilot press the joystick here. Uses the last layout.
  std::optional<Vector2> JoystickPressPoint(const Joystick& j) const;
  // Active, enabled buttons in drawing order.
  std::vector<Button*> ActiveButtons() const;
  Joystick* ActiveJoystick() const;
  // The active InputField on an object of that name, or on the object of a Text that is some
  // field's textComponent; null when none.
  InputField* FindField(std::string_view objectName) const;

  // Builds the draw list for the current scene and screen: the world-space canvases seen by the
  // main camera (none without one), far to near, then the screen-space ones. Render does this
  // every frame and hands it to the renderer's 2D overlay, so add the UiSystem before the
  // renderer: systems render in the order they were added, and the renderer draws what was
  // submitted before its turn.
  void BuildDrawList(UiDrawList& out);
  const UiDrawList& drawList() const { return drawList_; }
  FontCache& fonts() { return fonts_; }

  void AddObserver(UiObserver* o);
  void RemoveObserver(UiObserver* o);

 private:
  struct Capture {
    Ref<Button> button;
    Ref<InputField> field;
    Ref<Joystick> joystick;
    bool active = false;
  };
  struct Element {
    GameObject* object;
  };

  // Maps points of one UI object's rectangle to screen pixels (ui_system.cpp).
  struct Space;
  // A world-space canvas as the main camera sees it this frame.
  struct WorldView;

  void Route(const InputEvent& e);
  // Screen-space root canvases, in drawing order.
  void CollectCanvases(std::vector<Canvas*>& out) const;
  // Active objects of the screen-space canvases, in drawing order.
  void CollectElements(std::vector<GameObject*>& out) const;
  // Active objects under root (root included) in drawing order, leaving out nested world canvases.
  static void CollectSubtree(Transform* root, std::vector<GameObject*>& out);
  // Live, valid world-space canvases in front of the main camera, far to near.
  void CollectWorldViews(std::vector<WorldView>& out) const;
  // Whether c's settings are usable; logs a bad setting once per canvas.
  static bool CheckSettings(Canvas& c);
  void LayoutWorldCanvas(Canvas& c);
  void LayoutSubtree(Transform* t, const UiRectArea& parentRect);
  void Focus(InputField* f);
  // Draws the graphics of elements; false when the glyph atlas filled up.
  bool EmitElements(UiDrawList& out, const std::vector<GameObject*>& elements, const WorldView* view);
  void EmitImage(UiDrawList& out, Image& img, Color tint, bool grey, const Space& space);
  bool EmitText(UiDrawList& out, Text& txt, const Space& space);

  // The last layout of each text, reused while its text, size, width, spacing, font and the
  // font's atlas stay as they were (most labels change seldom, and laying one out looks up every
  // glyph and kerning pair).
  struct TextLayouts;
  const TextLayout* LayoutFor(Text& txt, Font& font, int px, float widthPx);

  struct OverlayTextures;
  void Submit(const UiDrawList& list);
  void PrepareSceneSprites();

  InputSystem& input_;
  std::unique_ptr<OverlayTextures> textures_;
  std::unique_ptr<TextLayouts> textLayouts_;
  const Scene* preparedScene_ = nullptr;  // whose sprites were handed to the renderer
  Capture captures_[InputSystem::kMaxPointers];
  Ref<InputField> focused_;
  std::vector<UiObserver*> observers_;
  UiDrawList drawList_;
  FontCache fonts_;
  UiSystem* previous_ = nullptr;
};

}  // namespace sb
