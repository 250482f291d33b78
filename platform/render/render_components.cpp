/*
 * Keeps the lists of live renderers, cameras and lights and answers the questions drawing asks of
 * them: which camera and light are the main ones, what box a mesh fills in the world, and how
 * screen and world points map to each other. Constructors append to the lists and destructors
 * erase in place, so creation order survives and settles ties in Camera::main() and Light::main().
 * World bounds are cached per renderer and refreshed on demand.
 */
#include "platform/render/render_components.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/screen.h"
#include "platform/render/particle_system.h"

namespace sb {

namespace {
// A function-local static exists from its first use, so components created during static
// initialisation can register. The list does not own its entries.
std::vector<MeshRenderer*>& Renderers() {
  static std::vector<MeshRenderer*> v;
  return v;
}
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> v;
  return v;
}
std::vector<Light*>& Lights() {
  static std::vector<Light*> v;
  return v;
}
}  // namespace

Color RenderSettings::ambientLight;
bool RenderSettings::fog;
Color RenderSettings::fogColor;
float RenderSettings::fogStartDistance;
float RenderSettings::fogEndDistance;
float RenderSettings::shadowDistance;
float RenderSettings::shadowMinCasterSize;
namespace {
// Applies the defaults before main() runs, with Reset() as their single source. It must stay below
// the definitions above: initialisation within a file follows their order, and a colour
// constructed later could overwrite its default.
struct RenderSettingsInit {
  RenderSettingsInit() { RenderSettings::Reset(); }
} g_renderSettingsInit;
}  // namespace

void RenderSettings::Reset() {
  ambientLight = Color(0.45f, 0.5f, 0.6f);
  fog = true;
  fogColor = Color::Hex(0x8fd3ff);
  fogStartDistance = 40;
  fogEndDistance = 140;
  shadowDistance = 60;
  shadowMinCasterSize = 0.35f;
}

// ---- MeshFilter ----

void MeshFilter::Describe(TypeBuilder<MeshFilter>& t) { t.Field("sharedMesh", &MeshFilter::sharedMesh); }

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer() { Renderers().push_back(this); }
MeshRenderer::~MeshRenderer() { std::erase(Renderers(), this); }

// seeThrough and the visibility flag are left out because they are runtime state.
void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Field("sharedMaterial", &MeshRenderer::sharedMaterial);
  t.Field("castShadows", &MeshRenderer::castShadows);
}

const std::vector<MeshRenderer*>& MeshRenderer::All() { return Renderers(); }

// Looked up afresh on each call, so swapping the filter's mesh takes effect at once. The filter
// keeps ownership of the result.
Mesh* MeshRenderer::mesh() const {
  GameObject* go = gameObject();
  if (!go) return nullptr;
  auto* f = go->GetComponent<MeshFilter>();
  return f ? f->sharedMesh.get() : nullptr;
}

bool MeshRenderer::GetWorldBounds(Bounds* out) const {
  Mesh* m = mesh();
  if (!m || m->vertices.empty()) return false;
  Transform* t = transform();
  uint64_t change = t->changeCount();
  // The cached boxes hold as long as the mesh pointer, its version and the transform's change
  // count all match; an edit that alters none of these keeps the old bounds.
  if (cache_.mesh != m || cache_.meshVersion != m->Version() || cache_.transformChange != change ||
      !cache_.hasBounds) {
    cache_.mesh = m;
    cache_.meshVersion = m->Version();
    cache_.transformChange = change;
    // Bounds of a mesh whose lists were edited without RecalculateBounds still cover it.
    Bounds local = m->bounds;
    // Zero extents with several vertices are taken to mean bounds never computed, so the box is
    // built from the vertices; a single vertex rightly has zero extents. The mesh's own bounds
    // stay untouched.
    if (local.extents == Vector3::Zero() && m->vertices.size() > 1) {
      Vector3 mn = m->vertices[0], mx = m->vertices[0];
      for (auto& v : m->vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
      }
      local = Bounds::FromMinMax(mn, mx);
    }
    cache_.localBounds = local;
    cache_.worldBounds = local.Transformed(t->localToWorldMatrix());
    cache_.hasBounds = true;
  }
  *out = cache_.worldBounds;
  return true;
}

bool MeshRenderer::GetLocalBounds(Bounds* out) const {
  // Called for its side effect: it refreshes cache_, which holds the local box as well. The world
  // box is discarded.
  Bounds world;
  if (!GetWorldBounds(&world)) return false;
  *out = cache_.localBounds;
  return true;
}

// ---- Camera ----

namespace {
Camera* g_mainOverride = nullptr;
}

Camera::Camera() { Cameras().push_back(this); }
Camera::~Camera() {
  std::erase(Cameras(), this);
  // Otherwise main() would go on to read a destroyed camera.
  if (g_mainOverride == this) g_mainOverride = nullptr;
}

void Camera::SetMainOverride(Camera* camera) { g_mainOverride = camera; }

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("backgroundColor", &Camera::backgroundColor);
  t.Field("depth", &Camera::depth);
}

const std::vector<Camera*>& Camera::All() { return Cameras(); }

Camera* Camera::main() {
  // An override that is inactive or destroyed is passed over, not cleared, so it takes effect
  // again once active.
  if (g_mainOverride && g_mainOverride->isActiveAndEnabled() && !g_mainOverride->IsDestroyed()) return g_mainOverride;
  Camera* first = nullptr;
  for (Camera* c : Cameras()) {
    if (!c->isActiveAndEnabled()) continue;
    // The first tagged camera wins at once, while an untagged one is only remembered in case no
    // tagged one follows. The depth field plays no part.
    if (c->gameObject()->CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

// The cast comes before the division: 1920 by 1080 gives about 1.78, where integers would give 1.
float Camera::aspect() const { return static_cast<float>(Screen::width()) / Screen::height(); }

Matrix4x4 Camera::worldToCameraMatrix() const {
  Transform* t = transform();
  return Matrix4x4::View(t->position() + viewOffset, t->rotation());
}

Matrix4x4 Camera::projectionMatrix() const {
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  Vector3 ndc = viewProjectionMatrix().MultiplyPoint(world);
  // Measured from the same shifted eye the view matrix uses; negative for a point behind the
  // camera.
  float dist = Vector3::Dot(world - (transform()->position() + viewOffset), transform()->forward());
  // Maps -1..1 to pixels: ndc.x 0.5 on a screen 800 wide gives 600.
  return {(ndc.x * 0.5f + 0.5f) * Screen::width(), (ndc.y * 0.5f + 0.5f) * Screen::height(), dist};
}

void Camera::ScreenPointToRay(Vector2 screen, Vector3* origin, Vector3* direction) const {
  Matrix4x4 inv = viewProjectionMatrix().Inverse();
  // The inverse of the mapping in WorldToScreenPoint(): 600 of 800 gives back 0.5.
  float x = screen.x / Screen::width() * 2 - 1, y = screen.y / Screen::height() * 2 - 1;
  // Depths -1 and 1 are the near and far planes in GL's clip space, so a lies on the near plane
  // and b on the far one.
  Vector3 a = inv.MultiplyPoint({x, y, -1}), b = inv.MultiplyPoint({x, y, 1});
  *origin = a;
  *direction = (b - a).Normalized();
}

// ---- Light ----

Light::Light() { Lights().push_back(this); }
Light::~Light() { std::erase(Lights(), this); }

void Light::Describe(TypeBuilder<Light>& t) {
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
  t.Field("shadows", &Light::shadows);
  t.Field("shadowStrength", &Light::shadowStrength);
}

const std::vector<Light*>& Light::All() { return Lights(); }

Light* Light::main() {
  // Creation order decides between several active lights; intensity is not compared.
  for (Light* l : Lights())
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

// Includes ParticleSystem, which is defined in a file of its own but registered with the rest
// here.
void RegisterRenderComponents() {
  auto& r = ComponentRegistry::Get();
  r.Register<MeshFilter>();
  r.Register<MeshRenderer>();
  r.Register<Camera>();
  r.Register<Light>();
  r.Register<ParticleSystem>();
}

}  // namespace sb
