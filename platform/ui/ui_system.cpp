/*
 * Places UI rectangles on their canvases, routes pointer and text input to them, and turns them
 * into textured triangles for the overlay. Layout writes the rectangles and transforms first; hit
 * testing and drawing read what it left, so a direct call to a hit test relies on an earlier
 * Layout. Both use the same depth-first element list, drawing forwards and hit testing backwards,
 * so what is drawn last is pressed first. World-space canvases go through the main camera in views
 * of their own and take no part in hit testing. Pointer captures, the focused field, text layouts
 * and textures are kept from one frame to the next.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/render/overlay.h"
#include "platform/render/render_components.h"
#include "platform/render/texture.h"

namespace sb {
namespace {

// The system made last. Each system remembers the one before it in previous_, so they nest like a
// stack.
UiSystem* g_current = nullptr;

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Takes null, so the result of a GetComponent call can be passed straight in.
bool IsLive(const Component* c) { return c && c->isActiveAndEnabled(); }

bool IsWorldCanvas(const GameObject* o) {
  const Canvas* c = o->GetComponent<Canvas>();
  return c && c->isWorldSpace();
}

// Builds the path from the object upwards, putting each parent in front: "Root/Panel/Label".
std::string PathOf(const GameObject* o) {
  std::string p = o->name;
  for (Transform* t = o->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
  return p;
}

// Glyph sizes for world-space text come from a coarse ladder, so a label the camera moves toward
// reuses its glyphs instead of adding a new size to the atlas every frame.
int WorldTextPixels(float wanted) {
  // Whole pixels up to 16, steps of 4 up to 64, then steps of 16 up to the 256 cap. A wanted size
  // of 37 gives 36, 100 gives 96, and 300 gives 256.
  float p = std::clamp(wanted, 1.0f, 256.0f);
  if (p <= 16) return mathf::RoundToInt(p);
  const float step = p <= 64 ? 4.0f : 16.0f;
  return static_cast<int>(std::round(p / step) * step);
}

}  // namespace

// One world-space canvas as the main camera sees it in the current draw list. CollectWorldViews
// fills it in; the canvas pointer is borrowed and must not outlive that build.
struct UiSystem::WorldView {
  Canvas* canvas = nullptr;
  Matrix4x4 canvasToWorld;  // canvas units to world: the object's matrix, then 1 / pixelsPerUnit
  Matrix4x4 viewProjection;
  float width = 0, height = 0;  // screen pixels
  float nearClip = 0;
  float depth = 0;  // of the canvas origin, along the view direction

  // Screen pixels (origin bottom-left) of a world point; false when it is not in front of the near
  // plane. *distance gets its distance along the view direction either way.
  bool Project(Vector3 p, Vector2* out, float* distance = nullptr) const {
    // The first index is the column, so m[3] holds the translation. After the divide by w, -1..1
    // maps to the screen: x / w = 0.5 on a 1080 pixel wide screen lands at 810.
    const auto& m = viewProjection.m;
    float x = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
    float y = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
    float w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
    if (distance) *distance = w;
    // Written as a negated test so that a NaN distance is refused as well. The caller's out value
    // is left as it was.
    if (!(w >= nearClip)) return false;
    *out = {(x / w * 0.5f + 0.5f) * width, (y / w * 0.5f + 0.5f) * height};
    return true;
  }
};

// Takes points from one object's local units to screen pixels, hiding from the emit functions
// which kind of canvas they draw for. A null view means screen space.
struct UiSystem::Space {
  Matrix4x4 toTarget;  // local units to screen pixels (screen space) or to the world (world space)
  const WorldView* view = nullptr;

  static Space For(Transform* t, const WorldView* view) {
    Space s;
    s.view = view;
    if (!view) {
      s.toTarget = t->localToWorldMatrix();
      return s;
    }
    // Below a world canvas the transforms are in canvas units: chain them up to the canvas and
    // go to the world from there.
    Matrix4x4 rel = Matrix4x4::Identity();
    // Each parent's matrix goes on the left, so rel ends up mapping the object's units to canvas
    // units. The walk stops short of the canvas itself, whose matrix is already part of
    // canvasToWorld and would otherwise count twice.
    const Transform* root = view->canvas->transform();
    for (Transform* x = t; x && x != root; x = x->parent())
      rel = Matrix4x4::TRS(x->localPosition(), x->localRotation(), x->localScale()) * rel;
    s.toTarget = view->canvasToWorld * rel;
    return s;
  }

  bool ToScreen(Vector3 local, Vector2* out) const {
    Vector3 p = toTarget.MultiplyPoint3x4(local);
    // Layout put the canvas root in pixels, so a world position below it already is a screen
    // position and this branch cannot fail.
    if (!view) {
      *out = {p.x, p.y};
      return true;
    }
    return view->Project(p, out);
  }

  // Screen pixels per local unit around local point c, along the less foreshortened axis; 0 when
  // c is not in front of the camera.
  float PixelsPerUnit(Vector2 c) const {
    // Projects the point and its neighbours one unit along x and y, and takes the longer of the
    // two steps. A label turned edge-on about its vertical axis thus still gets its glyph size
    // from its height.
    Vector2 o, x, y;
    if (!ToScreen({c.x, c.y, 0}, &o) || !ToScreen({c.x + 1, c.y, 0}, &x) || !ToScreen({c.x, c.y + 1, 0}, &y))
      return 0;
    return std::max((x - o).Magnitude(), (y - o).Magnitude());
  }
};

// GPU-side copies of sprites and glyph atlases for the overlay, refreshed when they change.
struct UiSystem::OverlayTextures {
  // The weak pointer does not keep the sprite alive, and tells when the map's raw key belongs to a
  // sprite that is gone.
  struct SpriteTex {
    std::weak_ptr<const Sprite> sprite;
    TexturePtr texture;
  };
  std::map<const Sprite*, SpriteTex> sprites;
  // For each atlas, the change version last copied and the texture holding that copy.
  std::map<const GlyphAtlas*, std::pair<uint64_t, TexturePtr>> atlases;

  TexturePtr For(const UiBatch& b) {
    if (b.source == UiBatch::Source::Sprite) {
      auto it = sprites.find(b.sprite.get());
      // An expired entry may share its address with a new sprite, so it is replaced instead of
      // returned.
      if (it == sprites.end() || it->second.sprite.expired()) {
        auto t = std::make_shared<Texture>();
        t->Reset(b.sprite->width, b.sprite->height, Texture::Format::RGBA8, b.sprite->rgba.data());
        t->name = b.sprite->name;
        t->wrap = Texture::Wrap::Clamp;
        t->mipmaps = false;
        sprites[b.sprite.get()] = {b.sprite, t};
        return t;
      }
      return it->second.texture;
    }
    if (b.source == UiBatch::Source::Font) {
      auto& slot = atlases[b.atlas];
      const GlyphAtlas& a = *b.atlas;
      if (!slot.second) {
        slot.second = std::make_shared<Texture>();
        slot.second->wrap = Texture::Wrap::Clamp;
        slot.second->mipmaps = false;
        slot.first = 0;
      }
      if (slot.first != a.changes.version()) {
        // New glyphs: copy their boxes alone, so the GPU copy is updated there alone too.
        PixelRect r;
        Texture& t = *slot.second;
        // A partial copy needs equal sizes and an atlas that can still tell what changed since the
        // stored version. Otherwise the whole atlas is sent below.
        if (t.width() == a.width && t.height() == a.height && a.changes.ChangedSince(slot.first, &r)) {
          // The copy goes row by row at one byte per pixel, so the box must lie inside the atlas
          // or memcpy would run past the pixels.
          r = Clip(r, a.width, a.height);
          for (int y = r.y; y < r.y + r.height; ++y)
            std::memcpy(t.mutablePixels().data() + static_cast<size_t>(y) * a.width + r.x,
                        a.pixels.data() + static_cast<size_t>(y) * a.width + r.x, static_cast<size_t>(r.width));
          t.MarkChanged(r);
        } else {
          t.Reset(a.width, a.height, Texture::Format::Alpha8, a.pixels.data());
        }
        // Stored after the copy, so further batches from the same atlas skip the work until it
        // changes again.
        slot.first = a.changes.version();
      }
      return slot.second;
    }
    // Plain colour batches have no texture.
    return nullptr;
  }

  void DropDeadSprites() {
    std::erase_if(sprites, [](const auto& kv) { return kv.second.sprite.expired(); });
  }
};

// Keeps each text's layout between draw lists, so only a text whose content, size, width, spacing
// or font changed is laid out again.
struct UiSystem::TextLayouts {
  struct Entry {
    const Font* font = nullptr;
    // How often the font's atlas had been cleared when this was laid out. A clear discards the
    // glyph places stored in the layout, so a different count makes the entry stale.
    uint64_t atlasClears = 0;
    std::string text;
    int px = 0;
    float widthPx = 0, lineSpacing = 0;
    TextLayout layout;
    uint64_t build = 0;  // the last draw list that used it
  };
  // The key is only compared, never followed, so an entry may briefly outlive its Text.
  std::unordered_map<const Text*, Entry> entries;
  uint64_t build = 0;

  // Forgets the texts the last draw list did not show (gone, hidden, or a reused address).
  void EndBuild() {
    // Entries used by the list just finished carry the current number; raising it afterwards
    // starts the next round of marking. Both attempts of one BuildDrawList share a number.
    std::erase_if(entries, [&](const auto& kv) { return kv.second.build != build; });
    ++build;
  }
};

// Makes this the current system and starts listening for input. The input system must outlive this
// one, because the destructor unregisters from it.
UiSystem::UiSystem(InputSystem& input)
    : input_(input),
      textures_(std::make_unique<OverlayTextures>()),
      textLayouts_(std::make_unique<TextLayouts>()),
      previous_(g_current) {
  g_current = this;
  input_.AddListener(this);
}

UiSystem::~UiSystem() {
  input_.RemoveListener(this);
  // Destroy nested systems in the reverse order of making, so that previous_ still points to a
  // live one here.
  if (g_current == this) g_current = previous_;
}

UiSystem* UiSystem::Current() { return g_current; }

float UiSystem::CanvasScale() const {
  return CanvasScaleFor(static_cast<float>(input_.screenWidth()), static_cast<float>(input_.screenHeight()));
}

void UiSystem::AddObserver(UiObserver* o) {
  // Adding the same observer twice has no effect, so it is told of each event once.
  if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}
void UiSystem::RemoveObserver(UiObserver* o) { std::erase(observers_, o); }

// ---- layout ----

void UiSystem::CollectCanvases(std::vector<Canvas*>& out) const {
  out.clear();
  if (!Engine::Exists()) return;
  // The screen canvases on root objects of this scene, in the roots' order: found from the few
  // canvases there are rather than by asking each of a level's many roots for one.
  const Scene& scene = Engine::Get().scene();
  // Root transforms that carry a usable screen canvas. Inactive canvases stay in, since Layout
  // places them too; CollectElements leaves them out later.
  std::vector<const Transform*> held;
  for (Canvas* c : Canvas::All()) {
    GameObject* o = c->gameObject();
    if (!o || c->IsDestroyed() || o->IsDestroyed() || o->scene() != &scene || o->transform()->parent()) continue;
    // Only the first Canvas on an object counts, so an object holding two is not listed twice.
    if (o->GetComponent<Canvas>() == c && !c->isWorldSpace()) held.push_back(o->transform());
  }
  // Going through the scene's roots puts the canvases in scene order, which All() does not follow.
  // The stable sort below keeps that order among equal sortingOrder values.
  if (!held.empty())
    for (Transform* root : scene.roots())
      if (std::find(held.begin(), held.end(), root) != held.end())
        out.push_back(root->gameObject()->GetComponent<Canvas>());
  std::stable_sort(out.begin(), out.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
}

// Cheap to repeat: transforms are written only where a value differs. Route calls it before
// testing a point against the rectangles, and BuildDrawList calls it before drawing.
void UiSystem::Layout() {
  std::vector<Canvas*> canvases;
  CollectCanvases(canvases);
  const float w = static_cast<float>(input_.screenWidth()), h = static_cast<float>(input_.screenHeight());
  const float s = CanvasScale();
  for (Canvas* c : canvases) {
    c->scale_ = s;
    Transform* t = c->transform();
    Vector3 pos{w * 0.5f, h * 0.5f, 0};
    if (!(t->localPosition() == pos)) t->SetLocalPosition(pos);
    Vector3 scale{s, s, 1};
    if (!(t->localScale() == scale)) t->SetLocalScale(scale);
    if (!(t->localRotation() == Quaternion::Identity())) t->SetLocalRotation(Quaternion::Identity());
    // The whole screen in canvas units, centred on the root. On 1080x2400 pixels the scale is 1,
    // the root sits at (540, 1200) and the area runs from (-540, -1200) with size 1080 by 2400.
    UiRectArea area{-w / s * 0.5f, -h / s * 0.5f, w / s, h / s};
    // A UIRect on the canvas itself is given the full canvas area; its anchors and size delta are
    // not consulted.
    if (auto* r = c->gameObject()->GetComponent<UIRect>()) {
      r->rect_ = area;
      r->writtenLocal_ = pos;
      r->laidOut_ = true;
    }
    for (Transform* child : t->children()) LayoutSubtree(child, area);
  }
  // World canvases may sit at any depth, so they are taken from the full list instead of the
  // roots. The settings check comes before the mode and live tests, so a bad renderMode is logged
  // for a hidden canvas too.
  for (Canvas* c : Canvas::All()) {
    if (c->IsDestroyed() || c->gameObject()->IsDestroyed() || !CheckSettings(*c)) continue;
    if (c->isWorldSpace() && IsLive(c)) LayoutWorldCanvas(*c);
  }
}

// Returns whether the canvas can be used at all. A wrong renderMode is only reported, while bad
// world measurements also rule the canvas out. The reported_ flag is shared, so a canvas logs one
// problem in its life, not one per frame.
bool UiSystem::CheckSettings(Canvas& c) {
  std::string problem;
  bool usable = true;
  if (c.renderMode != "ScreenSpace" && c.renderMode != "WorldSpace") {
    problem = "renderMode \"" + c.renderMode + "\" is neither ScreenSpace nor WorldSpace; drawn as ScreenSpace";
  } else if (c.isWorldSpace() && !(c.worldSize.x > 0 && c.worldSize.y > 0 && c.pixelsPerUnit > 0 &&
                                   std::isfinite(c.worldSize.x * c.worldSize.y * c.pixelsPerUnit))) {
    // The test above is a negated "all positive", so NaN fails it, and the product check refuses
    // sizes that overflow to infinity.
    problem = "worldSize and pixelsPerUnit must be positive; not drawn";
    usable = false;
  }
  if (!problem.empty() && !c.reported_) {
    Log::Error("UI: canvas " + PathOf(c.gameObject()) + ": " + problem);
    c.reported_ = true;
  }
  return usable;
}

void UiSystem::LayoutWorldCanvas(Canvas& c) {
  // The canvas's own transform belongs to whoever placed it; only the rectangle is laid out.
  const float w = c.worldSize.x * c.pixelsPerUnit, h = c.worldSize.y * c.pixelsPerUnit;
  // A worldSize of 2 by 1 at 100 pixelsPerUnit gives an area from (-100, -50), 200 wide and 100
  // high.
  UiRectArea area{-w * 0.5f, -h * 0.5f, w, h};
  Transform* t = c.transform();
  if (auto* r = c.gameObject()->GetComponent<UIRect>()) {
    r->rect_ = area;
    r->writtenLocal_ = t->localPosition();
    r->laidOut_ = true;
  }
  for (Transform* child : t->children()) LayoutSubtree(child, area);
}

// Lays out t, then its children, because a child's size depends on its parent's finished
// rectangle. The parent area is given in the parent's local units, measured from the parent's own
// origin.
void UiSystem::LayoutSubtree(Transform* t, const UiRectArea& parent) {
  GameObject* o = t->gameObject();
  if (o->IsDestroyed()) return;
  if (IsWorldCanvas(o)) return;  // it lays itself out, in its own plane
  UiRectArea own = parent;
  if (auto* r = o->GetComponent<UIRect>()) {
    Vector3 lp = t->localPosition();
    // Read before it is overwritten below: a position set by other code was relative to the anchor
    // point of the previous layout.
    const Vector2 oldRef = r->anchorRef_;
    // A position set by other code since the last layout moves the anchored position.
    const bool moved = r->laidOut_ && !(lp == r->writtenLocal_);
    if (moved) {
      // Only the offset from the old anchor point is kept, so if the parent changes size in this
      // same layout the object still moves with its anchor.
      r->anchoredPosition.x = lp.x - oldRef.x;
      r->anchoredPosition.y = lp.y - oldRef.y;
    }
    // Stretched anchors add a share of the parent: width 1080, anchors 0 to 1 and a delta of -40
    // give 1040. With equal anchors the share is 0 and the delta is the size itself.
    float rw = parent.width * (r->anchorMax.x - r->anchorMin.x) + r->sizeDelta.x;
    float rh = parent.height * (r->anchorMax.y - r->anchorMin.y) + r->sizeDelta.y;
    // The pivot picks the reference point between the anchors: anchors 0 and 1 with pivot 0.5 give
    // 0.5, the middle of the parent.
    float fx = r->anchorMin.x + (r->anchorMax.x - r->anchorMin.x) * r->pivot.x;
    float fy = r->anchorMin.y + (r->anchorMax.y - r->anchorMin.y) * r->pivot.y;
    r->anchorRef_ = {parent.x + parent.width * fx, parent.y + parent.height * fy};
    // The origin is the pivot, so a width of 1040 with pivot 0.5 runs from -520 to 520.
    r->rect_ = {-r->pivot.x * rw, -r->pivot.y * rh, rw, rh};
    Vector3 local{r->anchorRef_.x + r->anchoredPosition.x, r->anchorRef_.y + r->anchoredPosition.y, lp.z};
    // Where the anchor did not move, the position set stays exact (no round trip through floats).
    if (moved && r->anchorRef_ == oldRef) local = lp;
    if (!(local == lp)) t->SetLocalPosition(local);
    // Must match what the transform now holds; otherwise the next layout would take its own write
    // for a move by other code.
    r->writtenLocal_ = local;
    r->laidOut_ = true;
    own = r->rect_;
  } else {
    // A plain container: its area is the parent's, seen from its own origin.
    Vector3 lp = t->localPosition();
    // With the parent's area starting at x = -540 and this object at x = 100, the area starts at
    // -640 as seen from here.
    own = {parent.x - lp.x, parent.y - lp.y, parent.width, parent.height};
  }
  for (Transform* child : t->children()) LayoutSubtree(child, own);
}

// Appends to out without clearing it, so several canvases can be gathered into one list.
void UiSystem::CollectSubtree(Transform* root, std::vector<GameObject*>& out) {
  // Depth-first, active objects only: drawing order.
  std::vector<Transform*> stack{root};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject* o = t->gameObject();
    // Skipping before the children are pushed leaves out the whole subtree of an inactive object.
    if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
    // The root is exempt because it may be the very world canvas being collected.
    if (t != root && IsWorldCanvas(o)) continue;  // drawn on its own
    out.push_back(o);
    const auto& ch = t->children();
    // Pushed in reverse, so the first child is popped first, and its whole subtree comes before
    // the next sibling.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
  }
}

void UiSystem::CollectElements(std::vector<GameObject*>& out) const {
  out.clear();
  std::vector<Canvas*> canvases;
  CollectCanvases(canvases);
  for (Canvas* c : canvases)
    if (IsLive(c)) CollectSubtree(c->transform(), out);
}

// Finds the world canvases worth drawing and orders them for painting. Having no main camera
// leaves the list empty.
void UiSystem::CollectWorldViews(std::vector<WorldView>& out) const {
  out.clear();
  Camera* cam = Camera::main();
  if (!cam) return;
  WorldView base;
  base.viewProjection = cam->viewProjectionMatrix();
  base.width = static_cast<float>(input_.screenWidth());
  base.height = static_cast<float>(input_.screenHeight());
  base.nearClip = cam->nearClipPlane;
  for (Canvas* c : Canvas::All()) {
    if (!c->isWorldSpace() || c->IsDestroyed() || c->gameObject()->IsDestroyed() || !IsLive(c)) continue;
    if (!CheckSettings(*c)) continue;
    WorldView v = base;
    v.canvas = c;
    // Applied before the canvas's own matrix: at 100 pixelsPerUnit, 100 canvas units become 1 unit
    // in the object's space.
    const float k = 1 / c->pixelsPerUnit;
    v.canvasToWorld = c->transform()->localToWorldMatrix() * Matrix4x4::TRS({}, Quaternion::Identity(), {k, k, k});
    // Shown only when the whole rectangle is in front of the near plane and some of it on screen.
    const float hw = c->worldSize.x * c->pixelsPerUnit * 0.5f, hh = c->worldSize.y * c->pixelsPerUnit * 0.5f;
    const Vector3 corners[4] = {{-hw, -hh, 0}, {-hw, hh, 0}, {hw, hh, 0}, {hw, -hh, 0}};
    bool inFront = true;
    // The bounds start inside out, so the first projected corner sets all of them.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, nearest = INFINITY;
    for (const Vector3& corner : corners) {
      Vector2 p;
      float d = 0;
      if (!v.Project(v.canvasToWorld.MultiplyPoint3x4(corner), &p, &d)) {
        inFront = false;
        break;
      }
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      nearest = std::min(nearest, d);
    }
    // The bounds enclose the projected corners, so a tilted canvas close to a screen corner may be
    // kept though none of it shows. The far plane drops a canvas only when its nearest corner is
    // beyond it.
    if (!inFront || x1 < 0 || y1 < 0 || x0 > v.width || y0 > v.height || nearest > cam->farClipPlane) continue;
    Vector2 centre;
    // Called for the depth. The result needs no check, since the centre lies between corners that
    // all passed the near plane test.
    v.Project(v.canvasToWorld.MultiplyPoint3x4({}), &centre, &v.depth);
    out.push_back(v);
  }
  std::stable_sort(out.begin(), out.end(), [](const WorldView& a, const WorldView& b) {
    // Larger depth first, so nearer canvases paint over farther ones.
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.canvas->sortingOrder < b.canvas->sortingOrder;
  });
}

// ---- hit testing ----

GameObject* UiSystem::RaycastTop(Vector2 p) const {
  // Walks the drawing order backwards, so the first match is the object drawn on top. The
  // rectangles are those of the last layout.
  std::vector<GameObject*> elements;
  CollectElements(elements);
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    GameObject* o = *it;
    auto* r = o->GetComponent<UIRect>();
    if (!r) continue;
    bool target = false;
    for (Graphic* g : o->GetComponents<Graphic>()) target = target || (g->raycastTarget && IsLive(g));
    // A joystick takes presses by its rectangle alone. Buttons and fields are not tested here:
    // without a raycast target on their own object they are reached only from a child that was
    // hit.
    if (!target) target = IsLive(o->GetComponent<Joystick>());
    if (target && r->ContainsScreenPoint(p)) return o;
  }
  return nullptr;
}

Component* UiSystem::PressTargetAt(Vector2 p) const {
  // Climbs from the topmost hit to the nearest object with a handler, so a press on an icon inside
  // a button reaches the button. If no ancestor has one, the result is null: the hit object still
  // blocks whatever lies under it.
  for (GameObject* o = RaycastTop(p); o;) {
    if (auto* b = o->GetComponent<Button>(); IsLive(b)) return b;
    if (auto* f = o->GetComponent<InputField>(); IsLive(f)) return f;
    if (auto* j = o->GetComponent<Joystick>(); IsLive(j)) return j;
    // Checked after the handlers on the canvas object itself, which therefore still count;
    // handlers above the canvas do not.
    if (o->GetComponent<Canvas>()) break;
    Transform* parent = o->transform()->parent();
    o = parent ? parent->gameObject() : nullptr;
  }
  return nullptr;
}

// Finds a point where a press would really reach the joystick: the centre if it is uncovered,
// otherwise the first free one of 49 grid points, from the bottom row up. An opening smaller than
// a grid cell can be missed.
std::optional<Vector2> UiSystem::JoystickPressPoint(const Joystick& j) const {
  auto* area = j.gameObject()->GetComponent<UIRect>();
  if (!area) return std::nullopt;
  if (PressTargetAt(area->WorldCenter()) == &j) return area->WorldCenter();
  constexpr int kCells = 8;  // the grid's points are the inner corners of 8 x 8 cells
  const auto c = area->WorldCorners();
  for (int iy = 1; iy < kCells; ++iy)
    for (int ix = 1; ix < kCells; ++ix) {
      const float fx = ix / float(kCells), fy = iy / float(kCells);
      // Interpolates along the bottom and top edges, then between them, so the points stay inside
      // a rotated rectangle too. At ix = 2, fx is 0.25.
      const Vector2 bottom = c[0] + (c[3] - c[0]) * fx, top = c[1] + (c[2] - c[1]) * fx;
      const Vector2 p = bottom + (top - bottom) * fy;
      if (PressTargetAt(p) == &j) return p;
    }
  return std::nullopt;
}

// In drawing order, and including buttons that are not interactable or are covered by something
// else.
std::vector<Button*> UiSystem::ActiveButtons() const {
  std::vector<GameObject*> elements;
  CollectElements(elements);
  std::vector<Button*> out;
  for (GameObject* o : elements)
    for (Button* b : o->GetComponents<Button>())
      if (IsLive(b)) out.push_back(b);
  return out;
}

Joystick* UiSystem::ActiveJoystick() const {
  std::vector<GameObject*> elements;
  CollectElements(elements);
  for (GameObject* o : elements)
    if (auto* j = o->GetComponent<Joystick>(); IsLive(j)) return j;
  return nullptr;
}

// Looks for an object of that name holding a field, then for a label of that name that some field
// uses as its textComponent. The first search finishes before the second starts, so a field's own
// name wins.
InputField* UiSystem::FindField(std::string_view name) const {
  std::vector<GameObject*> elements;
  CollectElements(elements);
  for (GameObject* o : elements)
    if (o->name == name)
      if (auto* f = o->GetComponent<InputField>(); IsLive(f)) return f;
  for (GameObject* o : elements) {
    if (o->name != name) continue;
    Text* label = o->GetComponent<Text>();
    if (!label) continue;
    for (GameObject* q : elements)
      if (auto* f = q->GetComponent<InputField>(); IsLive(f) && f->textComponent.Get() == label) return f;
  }
  return nullptr;
}

// ---- routing ----

void UiSystem::OnInputFrame(InputSystem& input) {
  const auto& events = input.FrameEvents();
  for (const InputEvent& e : events) {
    if (e.IsPointer())
      for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->OnPointerEvent(e);
    Route(e);
  }
}

// Keeps the flags on the old and new field in step with focused_. Null ends editing.
void UiSystem::Focus(InputField* f) {
  if (InputField* old = focused_.Get(); old && old != f) old->focused_ = false;
  focused_ = f;
  if (f) f->focused_ = true;
}

void UiSystem::Route(const InputEvent& e) {
  auto edited = [this](InputField& f) {
    for (size_t i = 0; i < observers_.size(); ++i) observers_[i]->OnFieldEdited(f);
  };
  switch (e.type) {
    case InputEventType::PointerDown: {
      Capture& cap = captures_[e.pointer];
      // A second press without a release in between is ignored, so the first capture stays whole.
      if (cap.active) return;
      Layout();
      Component* target = PressTargetAt(e.position);
      cap = Capture{};
      // Set even when nothing was hit: the pointer is then taken until its release, and sliding
      // onto a button later does not press it.
      cap.active = true;
      // A press on the focused field itself leaves the focus alone.
      if (InputField* f = focused_.Get(); f && f != target) Focus(nullptr);
      if (auto* b = dynamic_cast<Button*>(target)) {
        cap.button = b;
        b->pressed_ = b->hovered_ = true;
      } else if (auto* f = dynamic_cast<InputField*>(target)) {
        // Only remembered here; the field gets the focus on release, if the pointer is still over
        // it.
        cap.field = f;
      } else if (auto* j = dynamic_cast<Joystick*>(target)) {
        // One pointer holds the joystick at a time. A second finger on it is captured without a
        // target.
        if (!j->isHeld()) {
          cap.joystick = j;
          j->Press(e.pointer, e.position);
        }
      }
      return;
    }
    case InputEventType::PointerMove: {
      Capture& cap = captures_[e.pointer];
      if (!cap.active) return;
      if (Button* b = cap.button.Get()) {
        Layout();
        // Sliding off turns the pressed look off and sliding back turns it on again, as the button
        // stays captured.
        b->hovered_ = PressTargetAt(e.position) == b;
      }
      // The pointer check stops a finger whose hold has ended from moving a joystick that another
      // finger has since taken.
      if (Joystick* j = cap.joystick.Get(); j && j->pointer_ == e.pointer) j->Drag(e.position);
      return;
    }
    case InputEventType::PointerUp: {
      // Copied and cleared before any click code runs, so the pointer is already free whatever
      // that code does.
      Capture cap = captures_[e.pointer];
      captures_[e.pointer] = Capture{};
      if (!cap.active) return;
      if (Joystick* j = cap.joystick.Get(); j && j->pointer_ == e.pointer) j->Release();
      if (Button* b = cap.button.Get()) {
        Layout();
        bool over = PressTargetAt(e.position) == b;
        // Cleared before the click, so listeners find the button released.
        b->pressed_ = b->hovered_ = false;
        if (over && b->IsInteractable()) {
          if (Engine::Exists()) Engine::Get().scene().RunStarts();
          b->Click();
        }
      }
      if (InputField* f = cap.field.Get()) {
        Layout();
        if (PressTargetAt(e.position) == f && f->interactable) Focus(f);
      }
      return;
    }
    case InputEventType::TextTyped: {
      InputField* f = focused_.Get();
      if (!IsLive(f) || !f->interactable) return;
      f->SetText(f->text() + e.text);
      edited(*f);
      return;
    }
    case InputEventType::Backspace: {
      InputField* f = focused_.Get();
      // Backspace in an empty field changes nothing, so observers are not told of an edit.
      if (!IsLive(f) || !f->interactable || f->text().empty()) return;
      f->SetText(Utf8DropLast(f->text()));
      edited(*f);
      return;
    }
    case InputEventType::Submit:
      Focus(nullptr);
      return;
    // Goes by name instead of focus, so the field need not have been clicked first.
    case InputEventType::SetText: {
      InputField* f = FindField(e.field);
      if (!f) {
        Log::Error("UI: no active text field named " + e.field);
        return;
      }
      f->SetText(e.text);
      edited(*f);
      return;
    }
  }
}

void UiSystem::SceneUnloading(Scene&) {
  // A later scene could be allocated at the same address and would then pass for one already
  // prepared.
  preparedScene_ = nullptr;
  for (Capture& c : captures_) {
    // A press that outlives its scene goes nowhere until it is released.
    bool active = c.active;
    c = Capture{};
    c.active = active;
  }
  Focus(nullptr);
}

// ---- drawing ----

void UiSystem::Render() {
  // Font batches point at the live atlas instead of a copy, so the list is submitted in the same
  // call that builds it.
  BuildDrawList(drawList_);
  PrepareSceneSprites();
  Submit(drawList_);
}

void UiSystem::PrepareSceneSprites() {
  // Once a scene: every image's sprite, shown or not, so a panel or hint appearing in play does
  // not send its pictures then.
  if (!Engine::Exists()) return;
  Scene* scene = &Engine::Get().scene();
  if (scene == preparedScene_) return;
  preparedScene_ = scene;
  scene->ForEachObject([&](GameObject& o) {
    // Takes the first Image of each object. A sprite not met here gets its texture when it is
    // first drawn.
    if (Image* img = o.GetComponent<Image>(); img && img->sprite) PrepareSprite(img->sprite);
  });
}

void UiSystem::PrepareSprite(const std::shared_ptr<Sprite>& sprite) {
  if (!sprite) return;
  // A batch without vertices, used only to go through the same cache as drawing, so the later draw
  // finds the texture ready.
  UiBatch b;
  b.source = UiBatch::Source::Sprite;
  b.sprite = sprite;
  Overlay2D::Prepare(textures_->For(b));
}

void UiSystem::Submit(const UiDrawList& list) {
  // The overlay counts pixels from the top row down.
  const float h = static_cast<float>(list.height);
  std::vector<OverlayVertex> verts;
  for (const UiBatch& b : list.batches) {
    verts.clear();
    verts.reserve(b.vertices.size());
    // Flips y: on a screen 1920 high, a point at 1900 goes to 20.
    for (const UiVertex& v : b.vertices) verts.push_back({{v.position.x, h - v.position.y}, v.uv, v.color});
    Overlay2D::Triangles(verts.data(), static_cast<int>(verts.size()), textures_->For(b));
  }
  textures_->DropDeadSprites();
}

namespace {

// The visible part of a filled image as triangles in the unit square.
std::vector<Vector2> FillTriangles(const Image& img) {
  // Two triangles covering the given box, with (0, 0) at the bottom left.
  auto quad = [](float u0, float v0, float u1, float v1) {
    return std::vector<Vector2>{{u0, v0}, {u0, v1}, {u1, v1}, {u0, v0}, {u1, v1}, {u1, v0}};
  };
  const float f = img.fillAmount();
  const std::string& m = img.fillMethod;
  const std::string& o = img.fillOrigin;
  if (m == "Horizontal") {
    if (f <= 0) return {};
    // With f = 0.25, "Right" covers 0.75 to 1 and any other origin covers 0 to 0.25.
    return o == "Right" ? quad(1 - f, 0, 1, 1) : quad(0, 0, f, 1);
  }
  if (m == "Vertical") {
    if (f <= 0) return {};
    return o == "Top" ? quad(0, 1 - f, 1, 1) : quad(0, 0, 1, f);
  }
  if (m == "Radial") {
    if (f <= 0) return {};
    // Start angle in degrees, counterclockwise from the right. An origin that is none of the three
    // named here starts at the top.
    float a0 = o == "Right" ? 0 : o == "Bottom" ? 270 : o == "Left" ? 180 : 90;
    float dir = img.fillClockwise ? -1.0f : 1.0f;
    float sweep = f * 360;
    // Finds where a direction from the centre meets the square's edge, by scaling its larger
    // component to 1: 90 degrees gives (0.5, 1) and 45 gives (1, 1).
    auto onSquare = [](float deg) {
      float r = deg * kDeg2Rad;
      Vector2 d{std::cos(r), std::sin(r)};
      float k = std::max(std::fabs(d.x), std::fabs(d.y));
      return Vector2{(d.x / k + 1) * 0.5f, (d.y / k + 1) * 0.5f};
    };
    // Outline points paired with the degrees swept to reach them. Corners within the sweep must be
    // included, or the outline would cut straight across them.
    std::vector<std::pair<float, Vector2>> ring{{0.0f, onSquare(a0)}};
    const float corners[] = {45, 135, 225, 315};
    const Vector2 cornerPts[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      // Half full, clockwise from the top: the sweep is 180, the corner at 45 is 45 degrees along
      // and the one at 315 is 135 along; the other two come to 225 and 315 and stay out. That
      // leaves three triangles covering the right half.
      float off = std::fmod(dir > 0 ? corners[i] - a0 : a0 - corners[i], 360.0f);
      // fmod keeps the sign of its input, so a negative offset is moved into 0..360.
      if (off < 0) off += 360;
      if (off > 0 && off < sweep) ring.push_back({off, cornerPts[i]});
    }
    ring.push_back({sweep, onSquare(a0 + dir * sweep)});
    std::sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Vector2> tris;
    const Vector2 c{0.5f, 0.5f};
    // A fan around the centre: n outline points make n - 1 triangles.
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      tris.push_back(c);
      tris.push_back(ring[i].second);
      tris.push_back(ring[i + 1].second);
    }
    return tris;
  }
  // Any other fill method draws the whole rectangle and ignores the fill amount.
  return quad(0, 0, 1, 1);
}

}  // namespace

void UiSystem::EmitImage(UiDrawList& out, Image& img, Color tint, bool grey, const Space& space) {
  auto* r = img.gameObject()->GetComponent<UIRect>();
  if (!r) return;
  std::vector<Vector2> tris = FillTriangles(img);
  if (tris.empty()) return;
  Color base = img.color;
  if (grey) {
    // The weights add up to 1, so white stays white, while pure red becomes 0.299 in each channel.
    // Alpha is kept.
    const float y = 0.299f * base.r + 0.587f * base.g + 0.114f * base.b;
    base = {y, y, y, base.a};
  }
  Color color = Multiply(base, tint);
  if (color.a <= 0) return;
  UiBatch b;
  // Needs 4 bytes for each pixel; a sprite with fewer would make the upload read past its data, so
  // it is drawn as a plain rectangle.
  if (img.sprite && img.sprite->width > 0 && img.sprite->height > 0 &&
      img.sprite->rgba.size() >= static_cast<size_t>(img.sprite->width) * img.sprite->height * 4) {
    b.source = UiBatch::Source::Sprite;
    b.sprite = img.sprite;
  }
  const UiRectArea& a = r->rect();
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    UiVertex v[3];
    bool shown = true;
    for (int k = 0; k < 3 && shown; ++k) {
      Vector2 uv = tris[i + k];
      v[k] = {{}, {uv.x, 1 - uv.y}, color};
      // One corner that cannot be projected drops its whole triangle.
      shown = space.ToScreen({a.x + uv.x * a.width, a.y + uv.y * a.height, 0}, &v[k].position);
    }
    if (shown) b.vertices.insert(b.vertices.end(), v, v + 3);
  }
  if (b.vertices.empty()) return;
  // Consecutive batches of the same texture merge.
  if (!out.batches.empty()) {
    UiBatch& last = out.batches.back();
    // Merges with the last batch alone, because joining an earlier one would change what is drawn
    // over what. Plain rectangles merge too, as both have a null sprite.
    if (last.source == b.source && last.sprite == b.sprite && last.atlas == nullptr) {
      last.vertices.insert(last.vertices.end(), b.vertices.begin(), b.vertices.end());
      return;
    }
  }
  out.batches.push_back(std::move(b));
}

// Returns the cached layout or makes a new one; null means the atlas has no room. Colour and
// alignment are missing from the comparison because EmitText applies them afterwards.
const TextLayout* UiSystem::LayoutFor(Text& txt, Font& font, int px, float widthPx) {
  TextLayouts::Entry& e = textLayouts_->entries[&txt];
  e.build = textLayouts_->build;
  if (e.font == &font && e.atlasClears == font.atlasClears() && e.px == px && e.widthPx == widthPx &&
      e.lineSpacing == txt.lineSpacing && e.text == txt.text)
    return &e.layout;
  e.layout = LayoutText(font, txt.text, px, widthPx, txt.lineSpacing);
  if (e.layout.atlasFull) {
    e.font = nullptr;  // laid out again once the atlas is cleared
    return nullptr;
  }
  e.font = &font;
  e.atlasClears = font.atlasClears();
  e.text = txt.text;
  e.px = px;
  e.widthPx = widthPx;
  e.lineSpacing = txt.lineSpacing;
  return &e.layout;
}

// Returns false only when the glyph atlas is full, which asks BuildDrawList for another attempt. A
// text with nothing to draw counts as done.
bool UiSystem::EmitText(UiDrawList& out, Text& txt, const Space& space) {
  auto* r = txt.gameObject()->GetComponent<UIRect>();
  if (!r || txt.text.empty() || txt.color.a <= 0 || txt.fontSize <= 0) return true;
  Font* font = fonts_.Get(txt.font);
  if (!font) return true;
  const UiRectArea& a = r->rect();
  // Pixels per local unit: the glyphs are rasterised at the size the text shows on screen.
  float scale = 0;
  int px = 0;
  if (!space.view) {
    scale = txt.transform()->lossyScale().y;
    // Refuses zero, negative and NaN scales, which keeps the later division by scale sound.
    if (!(scale > 1e-6f)) return true;
    px = std::max(1, mathf::RoundToInt(txt.fontSize * scale));
  } else {
    float seen = space.PixelsPerUnit(a.Center());
    if (!(seen > 1e-6f)) return true;
    px = WorldTextPixels(txt.fontSize * seen);
    // Follows the rounded glyph size, not the exact one. For fontSize 40 seen at 0.93, 37.2 is
    // wanted, px becomes 36 and scale 0.9; dividing by that scale brings the glyphs back to 40
    // canvas units, so the rounding does not change the text's size on the canvas.
    scale = static_cast<float>(px) / txt.fontSize;
  }
  float widthPx = a.width * scale, heightPx = a.height * scale;
  const TextLayout* laid = LayoutFor(txt, *font, px, widthPx);
  if (!laid) return false;
  const TextLayout& lay = *laid;

  const std::string& al = txt.alignment;
  bool left = al.ends_with("Left"), right = al.ends_with("Right");
  bool upper = al.starts_with("Upper"), lower = al.starts_with("Lower");
  // Measured upwards from the top edge, so moving down is negative. For a 40 pixel block in a 100
  // pixel rectangle this gives 0 for upper, -30 for middle and -60 for lower.
  float yOff = upper ? 0 : lower ? -(heightPx - lay.blockHeight) : -(heightPx - lay.blockHeight) * 0.5f;
  const float inv = 1 / scale;
  const float top = a.y + a.height;
  UiBatch b;
  b.source = UiBatch::Source::Font;
  b.atlas = &font->atlas();
  // The rim: the glyphs in the outline colour, shifted to eight points around their place (in
  // glyph pixels), drawn first so the text itself lies on top.
  const bool rim = txt.outlineWidth > 0 && txt.outlineColor.a > 0;
  // At least one pixel, so a thin rim does not vanish on a small screen.
  const float w = rim ? std::max(1.0f, txt.outlineWidth * scale) : 0;
  // The diagonal shifts use 0.7, close to the square root of one half, so all eight points lie
  // about equally far out. The last entry is the unshifted text.
  const Vector2 offsets[] = {{-w, 0}, {w, 0}, {0, -w}, {0, w}, {-w * 0.7f, -w * 0.7f},
                             {w * 0.7f, -w * 0.7f}, {-w * 0.7f, w * 0.7f}, {w * 0.7f, w * 0.7f}, {0, 0}};
  // Without a rim only pass 8 runs.
  for (int pass = rim ? 0 : 8; pass < 9; ++pass) {
    const Vector2 d = offsets[pass];
    const Color c = pass < 8 ? txt.outlineColor : txt.color;
    for (const TextLayoutGlyph& g : lay.glyphs) {
      float lw = lay.lineWidths[g.line];
      float xOff = left ? 0 : right ? widthPx - lw : (widthPx - lw) * 0.5f;
      bool shown = true;
      auto corner = [&](float gx, float gy) {
        Vector2 p;
        // The projection stands before the && so that it runs for all four corners, and one
        // failure hides the whole glyph.
        shown = space.ToScreen({a.x + (xOff + g.pen.x + gx + d.x) * inv, top + (yOff + g.pen.y + gy + d.y) * inv, 0},
                               &p) && shown;
        return p;
      };
      Vector2 p00 = corner(g.glyph.x0, g.glyph.y0), p01 = corner(g.glyph.x0, g.glyph.y1);
      Vector2 p11 = corner(g.glyph.x1, g.glyph.y1), p10 = corner(g.glyph.x1, g.glyph.y0);
      if (!shown) continue;
      const Glyph& q = g.glyph;
      UiVertex v00{p00, {q.u0, q.v1}, c}, v01{p01, {q.u0, q.v0}, c};
      UiVertex v11{p11, {q.u1, q.v0}, c}, v10{p10, {q.u1, q.v1}, c};
      b.vertices.insert(b.vertices.end(), {v00, v01, v11, v00, v11, v10});
    }
  }
  if (!b.vertices.empty()) out.batches.push_back(std::move(b));
  return true;
}

bool UiSystem::EmitElements(UiDrawList& out, const std::vector<GameObject*>& elements, const WorldView* view) {
  // Gathered before anything is drawn, because a button may tint a graphic on an object that comes
  // earlier in the list. If two buttons share a graphic, the later one sets its look.
  std::map<const Graphic*, std::pair<Color, bool>> tints;  // tint, greyed out
  for (GameObject* o : elements)
    for (Button* b : o->GetComponents<Button>())
      if (IsLive(b))
        if (Graphic* g = b->TargetGraphic()) tints[g] = {b->CurrentTint(), b->LooksDisabled()};
  // Drawing goes on after one text has failed; the flag only records that the list is incomplete.
  bool full = false;
  for (GameObject* o : elements) {
    bool placed = false;
    Space space;
    for (Graphic* g : o->GetComponents<Graphic>()) {
      if (!IsLive(g)) continue;
      // Worked out once per object, and only if it has a live graphic.
      if (!placed) space = Space::For(o->transform(), view), placed = true;
      auto it = tints.find(g);
      Color tint = it == tints.end() ? Color::White() : it->second.first;
      bool grey = it != tints.end() && it->second.second;
      if (auto* img = dynamic_cast<Image*>(g)) EmitImage(out, *img, tint, grey, space);
      else if (auto* txt = dynamic_cast<Text*>(g)) full = !EmitText(out, *txt, space) || full;
    }
  }
  return !full;
}

void UiSystem::BuildDrawList(UiDrawList& out) {
  Layout();
  std::vector<WorldView> views;
  CollectWorldViews(views);
  std::vector<GameObject*> elements;
  // The second attempt starts from an empty list, since glyphs already emitted would point at
  // places in an atlas that has been cleared.
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.Clear();
    out.width = input_.screenWidth();
    out.height = input_.screenHeight();
    bool full = false;
    // World-space canvases first (far to near), so the screen-space UI stays on top.
    for (const WorldView& v : views) {
      elements.clear();
      CollectSubtree(v.canvas->transform(), elements);
      full = !EmitElements(out, elements, &v) || full;
    }
    CollectElements(elements);
    full = !EmitElements(out, elements, nullptr) || full;
    if (!full) {
      // Only a complete list may sweep the layouts, because then each text on show has been marked
      // as used.
      textLayouts_->EndBuild();
      return;
    }
    // The glyph atlas filled up: start it afresh with only this frame's glyphs.
    fonts_.ForEach([](Font& f) { f.ClearAtlas(); });
  }
}

}  // namespace sb
