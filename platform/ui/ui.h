// UI components. UI elements are ordinary game objects: shown and hidden by their active flag,
// ordered by the hierarchy (a later sibling draws over an earlier one and gets the press first).
//
// A screen-space Canvas on a root object makes its subtree a screen overlay (a screen-space canvas
// below the root is an ordinary container of its parent canvas). The canvas works in canvas units:
// the reference resolution (1080x1920) is scaled to fit the screen (scale = the smaller of
// width/1080 and height/1920), and the canvas rectangle is the whole screen in those units, so
// on a screen of another shape it is wider or taller than the reference. The canvas root sits at
// the screen centre scaled by that factor, so the world position of every UI object is in screen
// pixels (origin bottom-left), the same pixels as Input::mousePosition().
//
// Each UI object carries a UIRect: anchors (fractions of the parent's rectangle), a pivot
// (fraction of its own), a size delta and an anchored position (canvas units), as follows:
//   size = parent size * (anchorMax - anchorMin) + sizeDelta
//   local position = the point lerp(anchorMin, anchorMax, pivot) of the parent's rectangle
//                    + anchoredPosition
// Layout writes the transform's local position; a local or world position set on the transform
// by other code (a tween, a follower) is taken back into anchoredPosition at the next layout.
//
// A world-space Canvas (renderMode "WorldSpace") may sit on any object, at any depth. Its rectangle
// is worldSize (x by y world units, centred on the object's origin) in the object's local x-y plane,
// seen from its -z side, and is laid out as a screen canvas of worldSize * pixelsPerUnit canvas
// units. The object's own transform is left alone (game code may move, turn or scale it); below
// it, UI objects' transforms are in canvas units, mapped to the world by the canvas's transform
// times 1 / pixelsPerUnit, so their Transform positions are not world positions. Each frame the UI
// system projects it through the main camera into screen pixels and draws it over the 3D scene,
// far canvases before near ones, all before the screen-space canvases. It is an overlay: nearer
// 3D geometry does not hide it. A canvas any of whose rectangle's corners is behind the camera's
// near plane, or whose rectangle is wholly off screen or beyond the far plane, is not drawn (with
// whatever it holds). Without a main camera nothing world-space is drawn. World-space UI takes no
// presses: they go on to the screen-space UI (and the joystick) as if it were not there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"
#include "platform/scene/sprite.h"

namespace sb {

inline constexpr float kReferenceWidth = 1080;
inline constexpr float kReferenceHeight = 1920;

// Pixels per canvas unit on a screen of w x h pixels.
float CanvasScaleFor(float w, float h);

// An axis-aligned rectangle in an object's local units.
struct UiRectArea {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
};

class Canvas : public Component {
  SB_COMPONENT(Canvas)
 public:
  Canvas();
  ~Canvas() override;
  static void Describe(TypeBuilder<Canvas>& t);
  // Screen-space canvases draw in increasing order; equal orders in scene order. Among world-space
  // canvases at the same distance it breaks the tie the same way.
  int sortingOrder = 0;
  // "ScreenSpace" or "WorldSpace". Anything else logs one error and counts as "ScreenSpace".
  std::string renderMode = "ScreenSpace";
  // World space only: the rectangle's size in world units (x and y; z ignored) and the canvas
  // units per world unit. Both must be positive; otherwise the canvas is not drawn (one error).
  Vector3 worldSize{1, 1, 0};
  float pixelsPerUnit = 100;

  bool isWorldSpace() const { return renderMode == "WorldSpace"; }
  // Screen space: pixels per canvas unit, as of the last layout.
  float scaleFactor() const { return scale_; }
  // Every live canvas, in creation order.
  static const std::vector<Canvas*>& All();

 private:
  friend class UiSystem;
  float scale_ = 1;
  bool reported_ = false;  // a bad setting has been logged
};

class UIRect : public Component {
  SB_COMPONENT(UIRect)
 public:
  static void Describe(TypeBuilder<UIRect>& t);
  // x and y are used; z is ignored (the transform's z stays as it is).
  Vector3 anchorMin{0.5f, 0.5f, 0};
  Vector3 anchorMax{0.5f, 0.5f, 0};
  Vector3 pivot{0.5f, 0.5f, 0};
  Vector3 sizeDelta{100, 100, 0};
  Vector3 anchoredPosition;

  // Convenience for code building UI: anchors and pivot in one call.
  void SetAnchors(Vector2 min, Vector2 max, Vector2 pivotFraction);

  // The rectangle in local units, as of the last layout (origin at the pivot).
  const UiRectArea& rect() const { return rect_; }
  // Rectangle corners in screen pixels: bottom-left, top-left, top-right, bottom-right. These three
  // read the transform as screen pixels, so they hold for screen-space canvases only.
  std::vector<Vector2> WorldCorners() const;
  // Whether screen point p (pixels) lies inside the rectangle.
  bool ContainsScreenPoint(Vector2 p) const;
  Vector2 WorldCenter() const;

 private:
  friend class UiSystem;
  UiRectArea rect_;
  Vector2 anchorRef_;        // the anchor reference point in the parent, as of the last layout
  Vector3 writtenLocal_;     // local position written by the last layout
  bool laidOut_ = false;
};

// Something drawn: an Image or a Text. A raycast target takes presses that land on it, so a panel
// above a button shields the button.
class Graphic : public Component {
  SB_COMPONENT(Graphic)
 public:
  static void Describe(TypeBuilder<Graphic>& t);
  Color color = Color::White();
  bool raycastTarget = true;
  float alpha() const { return color.a; }
  void SetAlpha(float a) { color.a = a; }
};

class Image : public Graphic {
  SB_COMPONENT(Image)
 public:
  static void Describe(TypeBuilder<Image>& t);
  std::shared_ptr<Sprite> sprite;  // none: a plain rectangle of the colour
  // "None" (the whole rectangle), "Horizontal", "Vertical" or "Radial" (360 degrees around the
  // centre). fillOrigin: Horizontal "Left"|"Right", Vertical "Bottom"|"Top", Radial
  // "Top"|"Right"|"Bottom"|"Left". fillClockwise applies to Radial.
  std::string fillMethod = "None";
  std::string fillOrigin = "";
  bool fillClockwise = true;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1 (NaN reads as 0).
  void SetFillAmount(float f);
  void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }

 private:
  float fillAmount_ = 1;
};

class Text : public Graphic {
  SB_COMPONENT(Text)
 public:
  static void Describe(TypeBuilder<Text>& t);
  Text() { raycastTarget = false; }
  // UTF-8. Lines wrap at word boundaries to the rectangle's width; "\n" breaks a line.
  std::string text;
  int fontSize = 40;            // canvas units
  // A DejaVu font's file name without ".ttf": "DejaVuSans", "DejaVuSans-Bold", ...
  std::string font = "DejaVuSans";
  // "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight",
  // "LowerLeft", "LowerCenter", "LowerRight".
  std::string alignment = "MiddleCenter";
  float lineSpacing = 1;
  // A rim of outlineColor, outlineWidth canvas units wide, drawn under the glyphs so the text
  // reads on any background (the floor behind a HUD label changes colour through a level).
  // Width 0 or a clear colour: no rim.
  Color outlineColor = Color::Clear();
  float outlineWidth = 0;

  const std::string& GetText() const { return text; }
  void SetText(std::string s) { text = std::move(s); }
};

// A clickable element. Its look tints the target graphic (the Graphic on the same object when
// targetGraphic is unset): normalColor, pressedColor while a press that started on it is held
// over it, disabledColor while not interactable. The disabled look also turns the target graphic
// grey (its own luminance) so it reads as disabled on any background, never just as a fainter copy
// of itself. A non-interactable button still takes the press (nothing under it gets it) but never
// clicks.
//
// Click bindings: onClickTargets[i] gets operation onClickCalls[i], called on the first component
// of that object registering it. A call reads "Operation", "Operation(3)" (one int argument) or
// "Type.Operation(3)" to name the component type.
class Button : public Component {
  SB_COMPONENT(Button)
 public:
  static void Describe(TypeBuilder<Button>& t);
  bool interactable = true;
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.62f, 0.62f, 0.62f, 1};
  Ref<Graphic> targetGraphic;
  std::vector<Ref<GameObject>> onClickTargets;
  std::vector<std::string> onClickCalls;

  void AddOnClick(GameObject* target, std::string call);
  // A code listener; it runs only while owner is alive.
  void AddListener(Component* owner, std::function<void()> fn);
  // Runs the bindings then the listeners, as a completed press does (even when not interactable:
  // callers decide).
  void Click();

  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  bool isPressed() const { return pressed_ && hovered_; }
  // The tint the look applies now.
  Color CurrentTint() const;
  // Whether the look greys the target graphic out now (not interactable).
  bool LooksDisabled() const { return !interactable; }
  Graphic* TargetGraphic() const;

  void OnDisable() override { pressed_ = hovered_ = false; }

 private:
  friend class UiSystem;
  struct Listener {
    Ref<Component> owner;
    std::function<void()> fn;
  };
  std::vector<Listener> listeners_;
  bool pressed_ = false;
  bool hovered_ = false;
};

// A one-line text field. Typed text goes to the focused field (focus: a click on it; a press
// elsewhere or Return ends editing). Its text shows in textComponent when set.
class InputField : public Component {
  SB_COMPONENT(InputField)
 public:
  static void Describe(TypeBuilder<InputField>& t);
  bool interactable = true;
  int characterLimit = 0;  // 0: none (counted in code points)
  Ref<Text> textComponent;

  const std::string& text() const { return text_; }
  void SetText(std::string s);
  bool isFocused() const { return focused_; }

  void Awake() override { SetText(text_); }
  void OnDisable() override { focused_ = false; }

 private:
  friend class UiSystem;
  std::string text_;
  bool focused_ = false;
};

// The floating on-screen joystick. Its own rectangle is the touch area (the lower part of the
// screen, as the scene lays it out). A press there (one not taken by anything drawn above it)
// brings the background up under the finger; the handle follows the finger within the
// background's radius. Horizontal and Vertical are the offset over the radius times handleRange,
// cut to length 1, and 0 within deadZone. Hidden (inactive) it takes no press and reads 0.
class Joystick : public Component {
  SB_COMPONENT(Joystick)
 public:
  static void Describe(TypeBuilder<Joystick>& t);
  float handleRange = 1;
  float deadZone = 0.05f;
  Ref<GameObject> background;  // shown while held, centred on the press
  Ref<GameObject> handle;      // child of background

  float Horizontal() const { return input_.x; }
  float Vertical() const { return input_.y; }
  Vector2 Direction() const { return input_; }
  bool isHeld() const { return pointer_ >= 0; }
  // Radius of the background in screen pixels (its half width).
  float RadiusPixels() const;
  // Where the background sits while held, screen pixels.
  Vector2 CenterPixels() const { return center_; }

  void Start() override;
  void OnDisable() override;

 private:
  friend class UiSystem;
  void Press(int pointer, Vector2 p);
  void Drag(Vector2 p);
  void Release();

  Vector2 input_;
  Vector2 center_;
  int pointer_ = -1;
};

// Registers every UI component type.
void RegisterUiComponents();

}  // namespace sb
