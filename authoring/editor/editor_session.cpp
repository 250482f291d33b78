/*
 * Holds the one scene that is open for editing and keeps it apart from the camera the editor looks
 * through. Opening runs in a fixed order: load the file, swap the scene into the engine, wake the
 * authoring components, derive a start view, then add the view camera. From then on view_ is the
 * source of the pose, and ApplyView copies it to the camera object. Saving destroys that object
 * and builds a new one, so EndFrame has to run for the old one to be freed.
 */
#include "authoring/editor/editor_session.h"

#include <algorithm>
#include <limits>

#include "authoring/collider/mesh_collider_optimizer.h"
#include "authoring/path/path_object.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/screen.h"
#include "platform/render/render_components.h"
#include "platform/scene/scene_file.h"

namespace sb {
namespace {
// The view camera's object. Its name only helps when debugging; the editor knows it by handle.
constexpr const char* kViewCameraName = "~EditorViewCamera";
}  // namespace

EditorSession::EditorSession(Engine& engine) : engine_(engine) {}

EditorSession::~EditorSession() {
  // The override is a static setting that outlives the session, so it is cleared while the view
  // camera still exists.
  if (viewCamera()) Camera::SetMainOverride(nullptr);
}

bool EditorSession::Open(const std::filesystem::path& file, std::string* error) {
  SceneLoadResult r = LoadSceneFile(file);
  if (!r.ok()) {
    if (error) {
      error->clear();
      for (const SceneError& e : r.errors) *error += (error->empty() ? "" : "\n") + e.Text();
      if (error->empty()) *error = file.string() + ": cannot be opened";
    }
    return false;
  }
  // The old view camera belongs to the scene about to be replaced, so the override and both
  // handles are dropped before the swap.
  Camera::SetMainOverride(nullptr);
  selected_ = nullptr;
  camera_ = nullptr;
  engine_.ReplaceSceneForEditing(std::move(r.scene));
  file_ = file;
  open_ = true;
  dirty_ = false;
  WakeAuthoringComponents();
  StartView();
  CreateViewCamera();
  return true;
}

void EditorSession::WakeAuthoringComponents() {
  // The list is taken once, before anything is woken. The destroyed check then covers components
  // that go away while the loop runs.
  std::vector<Component*> comps = scene().AllComponents();
  for (Component* c : comps) {
    if (c->IsDestroyed()) continue;
    if (auto* p = dynamic_cast<PathObject*>(c)) {
      if (p->bezier.NumPoints() > 0) p->ConnectPath();
    } else if (auto* m = dynamic_cast<MeshColliderOptimizer*>(c)) {
      if (m->isActiveAndEnabled()) m->GetInit();
    }
  }
}

void EditorSession::StartView() {
  view_ = OrbitCamera();
  // Start where the scene's own camera looks from, else show everything that is drawn.
  if (Camera* own = Camera::main(); own && own->gameObject()->scene() == &scene()) {
    Vector3 e = own->transform()->eulerAngles();
    // Euler angles may come back as 0 to 360, while the orbit pitch is signed: 350 becomes -10 and
    // 20 stays 20. The clamp keeps the view just short of straight up or down.
    view_.pitch = std::clamp(e.x > 180 ? e.x - 360 : e.x, -89.0f, 89.0f);
    view_.yaw = e.y;
    view_.fieldOfView = own->fieldOfView;
    // The target lies the orbit distance ahead of the scene camera, so orbiting starts from that
    // camera's own place.
    view_.target = own->transform()->position() + own->transform()->forward() * view_.distance;
    return;
  }
  bool any = false;
  Vector3 mn, mx;
  for (MeshRenderer* r : MeshRenderer::All()) {
    if (r->IsDestroyed() || r->gameObject()->scene() != &scene()) continue;
    Bounds b;
    if (!r->GetWorldBounds(&b)) continue;
    // The first bounds seed both corners; otherwise the origin would be counted in as well.
    mn = any ? Vector3::Min(mn, b.Min()) : b.Min();
    mx = any ? Vector3::Max(mx, b.Max()) : b.Max();
    any = true;
  }
  if (any) view_.Frame(Bounds::FromMinMax(mn, mx));
}

void EditorSession::CreateViewCamera() {
  GameObject* o = scene().CreateObject(kViewCameraName);
  Camera* cam = o->AddComponent<Camera>();
  cam->farClipPlane = 10000;
  cam->nearClipPlane = 0.1f;
  if (Camera* own = Camera::main(); own && own->gameObject()->scene() == &scene())
    cam->backgroundColor = own->backgroundColor;
  camera_ = o;
  Camera::SetMainOverride(cam);
  ApplyView();
}

Camera* EditorSession::viewCamera() const {
  GameObject* o = camera_.Get();
  return o && !o->IsDestroyed() ? o->GetComponent<Camera>() : nullptr;
}

void EditorSession::ApplyView() {
  Camera* cam = viewCamera();
  if (!cam) return;
  cam->fieldOfView = view_.fieldOfView;
  cam->transform()->SetPositionAndRotation(view_.Position(), view_.Rotation());
}

Ray EditorSession::PointerRay(Vector2 pixels) const {
  Ray r{view_.Position(), view_.Rotation() * Vector3::Forward()};
  // ImGui counts y down from the top and the camera counts it up from the bottom: at height 800,
  // pointer y 100 becomes 700.
  if (Camera* cam = viewCamera()) cam->ScreenPointToRay({pixels.x, Screen::height() - pixels.y}, &r.origin, &r.direction);
  return r;
}

Vector3 EditorSession::WorldToPixels(Vector3 world) const {
  Camera* cam = viewCamera();
  // With no view camera, the negative depth reads as a point behind the view.
  if (!cam) return {0, 0, -1};
  Vector3 s = cam->WorldToScreenPoint(world);
  return {s.x, Screen::height() - s.y, s.z};
}

bool EditorSession::IsEditorObject(const GameObject& o) const { return camera_.Get() == &o; }

std::vector<TreeRow> EditorSession::Rows(const std::function<bool(const GameObject&)>& expanded) const {
  std::vector<TreeRow> out;
  std::function<void(Transform*, int)> walk = [&](Transform* t, int depth) {
    GameObject* o = t->gameObject();
    if (o->IsDestroyed() || IsEditorObject(*o)) return;
    bool kids = false;
    for (Transform* k : t->children())
      if (!k->gameObject()->IsDestroyed()) kids = true;
    out.push_back({o, depth, kids});
    if (kids && (!expanded || expanded(*o)))
      for (Transform* k : t->children()) walk(k, depth + 1);
  };
  for (Transform* r : engine_.scene().roots()) walk(r, 0);
  return out;
}

void EditorSession::Select(GameObject* o) {
  selected_ = o && !o->IsDestroyed() && !IsEditorObject(*o) ? o : nullptr;
}

GameObject* EditorSession::selected() const {
  GameObject* o = selected_.Get();
  return o && !o->IsDestroyed() ? o : nullptr;
}

void EditorSession::SetActive(GameObject& o, bool active) {
  if (o.activeSelf() == active) return;
  o.SetActive(active);
  dirty_ = true;
}

bool EditorSession::Save(std::string* error) { return SaveAs(file_, error); }

bool EditorSession::SaveAs(const std::filesystem::path& file, std::string* error) {
  if (!open_) {
    if (error) *error = "no scene is open";
    return false;
  }
  if (file.empty()) {
    if (error) *error = "no file to save to";
    return false;
  }
  // The view camera must not be written: it is marked destroyed (which the saver skips) and a
  // fresh one takes its place at once; the old one is freed at the end of the frame.
  if (GameObject* cam = camera_.Get()) Destroy(cam);
  camera_ = nullptr;
  std::string why;
  bool ok = SaveSceneFile(scene(), file, &why);
  // Done before the result is looked at, so the editor has a camera again after a failed save too.
  CreateViewCamera();
  if (!ok) {
    if (error) *error = "cannot save " + file.string() + ": " + (why.empty() ? "unknown error" : why);
    return false;
  }
  // The path changes only on success, so after a failed SaveAs a plain Save still goes to the
  // earlier file.
  file_ = file;
  dirty_ = false;
  return true;
}

void EditorSession::EndFrame() { scene().FlushDestroyed(); }

}  // namespace sb
