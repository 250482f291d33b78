/*
 * Implements the UI components: canvases, rectangles, graphics, buttons, text fields and the
 * joystick. Describe functions bind member variables to field names, and RegisterUiComponents
 * enters the types in the component registry. Hit tests and corners combine a rectangle's stored
 * area with its transform's matrix. A button click first runs its target and operation pairs, then
 * its listeners. The joystick goes through Press, Drag and Release, with a negative pointer_
 * meaning that no finger holds it.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/ui/font.h"

namespace sb {

float CanvasScaleFor(float w, float h) {
  // The smaller ratio lets the whole reference area fit: a screen 2 times its width and 1.5 times
  // its height gives 1.5. An empty screen gives 1, so callers can divide by the scale.
  float s = std::min(w / kReferenceWidth, h / kReferenceHeight);
  return s > 0 ? s : 1;
}

namespace {
std::vector<Canvas*>& Canvases() {
  // Created on first use, so it exists before the first Canvas registers itself, even one built
  // during static initialisation.
  static std::vector<Canvas*> all;
  return all;
}
}  // namespace

Canvas::Canvas() { Canvases().push_back(this); }
Canvas::~Canvas() { std::erase(Canvases(), this); }
// Live canvases in order of construction, whether active or not. Creating or destroying a canvas
// changes this very list, so don't do so while looping over it.
const std::vector<Canvas*>& Canvas::All() { return Canvases(); }

void Canvas::Describe(TypeBuilder<Canvas>& t) {
  t.Field("sortingOrder", &Canvas::sortingOrder);
  t.Field("renderMode", &Canvas::renderMode);
  t.Field("worldSize", &Canvas::worldSize);
  t.Field("pixelsPerUnit", &Canvas::pixelsPerUnit);
}

void UIRect::Describe(TypeBuilder<UIRect>& t) {
  t.Field("anchorMin", &UIRect::anchorMin);
  t.Field("anchorMax", &UIRect::anchorMax);
  t.Field("pivot", &UIRect::pivot);
  t.Field("sizeDelta", &UIRect::sizeDelta);
  t.Field("anchoredPosition", &UIRect::anchoredPosition);
}

// Leaves sizeDelta and anchoredPosition as they are, and does not recompute the stored rectangle.
void UIRect::SetAnchors(Vector2 min, Vector2 max, Vector2 p) {
  anchorMin = {min.x, min.y, 0};
  anchorMax = {max.x, max.y, 0};
  pivot = {p.x, p.y, 0};
}

// Order is bottom-left, top-left, top-right, bottom-right in the rectangle's own axes; z is
// dropped.
std::vector<Vector2> UIRect::WorldCorners() const {
  const Matrix4x4& m = transform()->localToWorldMatrix();
  const UiRectArea& r = rect_;
  Vector3 c[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0}};
  std::vector<Vector2> out;
  for (auto& p : c) {
    Vector3 w = m.MultiplyPoint3x4(p);
    out.push_back({w.x, w.y});
  }
  return out;
}

bool UIRect::ContainsScreenPoint(Vector2 p) const {
  const Matrix4x4& m = transform()->localToWorldMatrix();
  // The UI is planar: invert the transform's x/y part only, so z offsets do not matter.
  float a = m.m[0][0], b = m.m[1][0], c = m.m[0][1], d = m.m[1][1];
  // With scale 2 and origin (100, 50), point (110, 60) gives px = py = 10 and det = 4, so local is
  // (5, 5). A rectangle scaled to nothing has no inverse and contains no point.
  float det = a * d - b * c;
  if (std::fabs(det) < 1e-12f) return false;
  float px = p.x - m.m[3][0], py = p.y - m.m[3][1];
  Vector2 local{(d * px - b * py) / det, (-c * px + a * py) / det};
  return rect_.Contains(local);
}

// The middle of the area, which differs from the transform's position unless the pivot is central.
Vector2 UIRect::WorldCenter() const {
  Vector2 c = rect_.Center();
  Vector3 w = transform()->localToWorldMatrix().MultiplyPoint3x4({c.x, c.y, 0});
  return {w.x, w.y};
}

void Graphic::Describe(TypeBuilder<Graphic>& t) {
  t.Field("color", &Graphic::color);
  t.Field("raycastTarget", &Graphic::raycastTarget);
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("sprite", &Image::sprite);
  t.Field("fillMethod", &Image::fillMethod);
  t.Field("fillOrigin", &Image::fillOrigin);
  t.Field("fillClockwise", &Image::fillClockwise);
  t.Field("fillAmount", &Image::fillAmount_);
}

// NaN is caught first because it fails every comparison a clamp relies on. 1.7 becomes 1.
void Image::SetFillAmount(float f) { fillAmount_ = std::isnan(f) ? 0 : mathf::Clamp01(f); }

void Text::Describe(TypeBuilder<Text>& t) {
  t.Field("text", &Text::text);
  t.Field("fontSize", &Text::fontSize);
  t.Field("font", &Text::font);
  t.Field("alignment", &Text::alignment);
  t.Field("lineSpacing", &Text::lineSpacing);
  t.Field("outlineColor", &Text::outlineColor);
  t.Field("outlineWidth", &Text::outlineWidth);
}

// ---- Button ----

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::interactable);
  t.Field("normalColor", &Button::normalColor);
  t.Field("pressedColor", &Button::pressedColor);
  t.Field("disabledColor", &Button::disabledColor);
  t.Field("targetGraphic", &Button::targetGraphic);
  t.Field("onClickTargets", &Button::onClickTargets);
  t.Field("onClickCalls", &Button::onClickCalls);
}

// Entry i of one list belongs to entry i of the other, so both must grow together.
void Button::AddOnClick(GameObject* target, std::string call) {
  onClickTargets.emplace_back(target);
  onClickCalls.push_back(std::move(call));
}

void Button::AddListener(Component* owner, std::function<void()> fn) {
  listeners_.push_back({Ref<Component>(owner), std::move(fn)});
}

namespace {

struct ParsedCall {
  std::string type;
  std::string op;
  bool hasArg = false;
  int arg = 0;
};

// Splits "Shop.Open(3)" into type "Shop", op "Open" and arg 3; type and argument are optional.
// "Open()" and "Open(x)" are rejected, since parentheses must hold a whole decimal number.
bool ParseCall(const std::string& call, ParsedCall* out) {
  std::string s = call;
  size_t open = s.find('(');
  if (open != std::string::npos) {
    // Also ensures that the closing bracket exists, so the length computed below cannot go under
    // zero.
    if (s.back() != ')') return false;
    std::string num = s.substr(open + 1, s.size() - open - 2);
    char* end = nullptr;
    long v = std::strtol(num.c_str(), &end, 10);
    if (num.empty() || *end != '\0') return false;
    out->hasArg = true;
    out->arg = static_cast<int>(v);
    s = s.substr(0, open);
  }
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    out->type = s.substr(0, dot);
    s = s.substr(dot + 1);
  }
  out->op = s;
  return !out->op.empty();
}

// Walks up the parents to build a path such as "Menu/Panel/Buy", which tells apart buttons of the
// same name in the log.
std::string ObjectPath(const GameObject* o) {
  std::string p = o->name;
  for (Transform* t = o->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
  return p;
}

}  // namespace

void Button::Click() {
  const std::string where = "Button " + ObjectPath(gameObject());
  // Taking the longer list gets an unpaired entry reported. A bad binding is logged and skipped,
  // and the ones after it still run.
  size_t n = std::max(onClickTargets.size(), onClickCalls.size());
  for (size_t i = 0; i < n; ++i) {
    if (i >= onClickTargets.size() || i >= onClickCalls.size()) {
      Log::Error(where + ": click binding " + std::to_string(i) + " has no " +
                 (i >= onClickTargets.size() ? "target" : "operation"));
      continue;
    }
    GameObject* target = onClickTargets[i].Get();
    ParsedCall call;
    if (!ParseCall(onClickCalls[i], &call)) {
      Log::Error(where + ": click binding \"" + onClickCalls[i] + "\" is not Operation or Operation(int)");
      continue;
    }
    if (!target || target->IsDestroyed()) {
      Log::Error(where + ": the target of " + onClickCalls[i] + " is missing");
      continue;
    }
    Component* receiver = nullptr;
    // The first live component with the operation receives the call, in component order. A type in
    // the call narrows the choice, and IsA lets a base type's name match too.
    for (auto& c : target->components()) {
      if (c->IsDestroyed()) continue;
      const ComponentType* type = c->Type();
      if (!type || !type->FindOperation(call.op)) continue;
      if (!call.type.empty() && !type->IsA(call.type)) continue;
      receiver = c.get();
      break;
    }
    if (!receiver) {
      Log::Error(where + ": no component on " + target->name + " has the operation " + onClickCalls[i]);
      continue;
    }
    if (call.hasArg) receiver->Call(call.op, CallArg::Int(call.arg));
    else receiver->Call(call.op);
  }
  // Listeners added by a listener wait for the next click.
  size_t count = listeners_.size();
  for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
    if (!listeners_[i].owner.IsAlive()) continue;
    // Run from a copy: a listener may add listeners, and the growing vector would move the
    // function while it is running.
    auto fn = listeners_[i].fn;
    fn();
  }
  std::erase_if(listeners_, [](const Listener& l) { return !l.owner.Get(); });
}

// Falls back to the button's own object only when no target is held; a target marked destroyed
// yields null instead.
Graphic* Button::TargetGraphic() const {
  if (Graphic* g = targetGraphic.Get()) return g->IsDestroyed() ? nullptr : g;
  return gameObject()->GetComponent<Graphic>();
}

Color Button::CurrentTint() const {
  // Disabled wins over pressed.
  if (!interactable) return disabledColor;
  if (isPressed()) return pressedColor;
  return normalColor;
}

// ---- InputField ----

void InputField::Describe(TypeBuilder<InputField>& t) {
  t.Field("text", &InputField::text_);
  t.Field("interactable", &InputField::interactable);
  t.Field("characterLimit", &InputField::characterLimit);
  t.Field("textComponent", &InputField::textComponent);
}

void InputField::SetText(std::string s) {
  // The limit counts code points, not bytes, and cuts from the end: with limit 3, "héllo" becomes
  // "hél". Zero or less means no limit.
  if (characterLimit > 0) {
    while (Utf8Length(s) > static_cast<size_t>(characterLimit)) s = Utf8DropLast(s);
  }
  text_ = std::move(s);
  if (Text* t = textComponent.Get()) t->SetText(text_);
}

// ---- Joystick ----

void Joystick::Describe(TypeBuilder<Joystick>& t) {
  t.Field("handleRange", &Joystick::handleRange);
  t.Field("deadZone", &Joystick::deadZone);
  t.Field("background", &Joystick::background);
  t.Field("handle", &Joystick::handle);
}

void Joystick::Start() {
  // A press may arrive before Start; the background must then stay visible.
  if (GameObject* bg = background.Get(); bg && pointer_ < 0) bg->SetActive(false);
}

// Without this a joystick hidden while held would keep its last input and pointer.
void Joystick::OnDisable() { Release(); }

// Half the background's width, else a quarter of the shorter side of its own rectangle, each times
// the world scale. A background 200 wide at scale 1.5 gives 150; without any rectangle it is 100.
float Joystick::RadiusPixels() const {
  GameObject* bg = background.Get();
  if (bg)
    if (auto* r = bg->GetComponent<UIRect>()) return r->rect().width * 0.5f * bg->transform()->lossyScale().x;
  if (auto* r = gameObject()->GetComponent<UIRect>())
    return std::min(r->rect().width, r->rect().height) * 0.25f * transform()->lossyScale().x;
  return 100;
}

void Joystick::Press(int pointer, Vector2 p) {
  pointer_ = pointer;
  // The stick is centred wherever the finger lands, so a press starts with zero input. pointer_
  // has to be set before the Drag below, which returns early without one.
  center_ = p;
  if (GameObject* bg = background.Get()) {
    Vector3 at = bg->transform()->position();
    bg->transform()->SetPosition({p.x, p.y, at.z});
    bg->SetActive(true);
  }
  Drag(p);
}

void Joystick::Drag(Vector2 p) {
  if (pointer_ < 0) return;
  float radius = RadiusPixels();
  Vector2 offset = radius > 0 ? (p - center_) / (radius * handleRange) : Vector2{};
  float len = offset.Magnitude();
  // With radius 100 and handleRange 1, a finger 150 pixels away gives length 1.5 and is cut to 1,
  // keeping its direction.
  if (len > 1) offset = offset / len;
  // The handle shows the clamped offset; the values also honour the dead zone.
  if (GameObject* h = handle.Get()) {
    Vector3 at = h->transform()->position();
    Vector2 hp = center_ + offset * radius;
    h->transform()->SetPosition({hp.x, hp.y, at.z});
  }
  // Values past the dead zone are not rescaled: with deadZone 0.2, 0.1 reads as 0 and 0.3 stays
  // 0.3.
  input_ = len > deadZone ? offset : Vector2{};
}

// Also runs from OnDisable when nothing is held, so it must work without a preceding Press.
void Joystick::Release() {
  pointer_ = -1;
  input_ = {};
  if (GameObject* h = handle.Get()) {
    Vector3 at = h->transform()->position();
    h->transform()->SetPosition({center_.x, center_.y, at.z});
  }
  if (GameObject* bg = background.Get()) bg->SetActive(false);
}

// Image and Text name Graphic as their base, and it is registered ahead of them.
void RegisterUiComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<Canvas>();
  r.Register<UIRect>();
  r.Register<Graphic>();
  r.RegisterDerived<Image, Graphic>();
  r.RegisterDerived<Text, Graphic>();
  r.Register<Button>();
  r.Register<InputField>();
  r.Register<Joystick>();
}

}  // namespace sb
