/*
 * Owns the GPU state and drives each frame: visibility is updated first, then the passes run if a
 * picture is wanted, then post-draw hooks are called and the statistics stored. GL is optional.
 * Until AttachGL succeeds gpu_ is null, visibility callbacks still work, and the drawing and
 * read-back calls return false. Overlay content is cleared in BeginFrame, so it has to be
 * submitted between that call and Render.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/core/time.h"
#include "platform/render/gl.h"
#include "platform/render/gpu_resources.h"
#include "platform/render/overlay.h"
#include "platform/render/render_components.h"
#include "platform/render/render_passes.h"

namespace sb {

// ---------------------------------------------------------------------------------------------
// Visibility (no GL)

bool BoundsInFrustum(const Bounds& box, const Matrix4x4& vp) {
  // Planes from the rows of the clip matrix (Gribb and Hartmann): row3 +- row_i.
  auto row = [&](int r) { return std::array<float, 4>{vp.m[0][r], vp.m[1][r], vp.m[2][r], vp.m[3][r]}; };
  // The planes are not normalised, since only the sign of the sum below matters.
  auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  std::array<std::array<float, 4>, 6> planes;
  for (int i = 0; i < 4; ++i) {
    planes[0][i] = r3[i] + r0[i];
    planes[1][i] = r3[i] - r0[i];
    planes[2][i] = r3[i] + r1[i];
    planes[3][i] = r3[i] - r1[i];
    planes[4][i] = r3[i] + r2[i];
    planes[5][i] = r3[i] - r2[i];
  }
  Vector3 c = box.center, e = box.extents;
  for (auto& p : planes) {
    float d = p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
    float r = std::fabs(p[0]) * e.x + std::fabs(p[1]) * e.y + std::fabs(p[2]) * e.z;
    // d is the centre's signed plane value and r the box's reach toward the plane. With d = -3, a
    // reach of 2 leaves the box wholly outside, while 4 keeps it. A box near a frustum corner can
    // pass although it is outside; a box that overlaps the frustum is not rejected.
    if (d + r < 0) return false;
  }
  return true;
}

namespace {

std::vector<Camera*> ActiveCameras() {
  std::vector<Camera*> out;
  for (Camera* c : Camera::All())
    if (c->isActiveAndEnabled() && InCurrentScene(c)) out.push_back(c);
  return out;
}

}  // namespace

// A renderer counts as visible if any active camera's frustum touches its bounds; with no camera,
// none is. Changes are recorded during the sweep and reported to the objects afterwards.
void Renderer::UpdateVisibility() {
  std::vector<Matrix4x4> frusta;
  for (Camera* c : ActiveCameras()) frusta.push_back(c->viewProjectionMatrix());

  struct Change {
    Ref<GameObject> object;
    bool visible;
  };
  std::vector<Change> changes;
  for (MeshRenderer* r : MeshRenderer::All()) {
    if (r->IsDestroyed() || !InCurrentScene(r)) continue;
    GameObject* go = r->gameObject();
    if (!go->activeInHierarchy() || go->IsDestroyed()) {
      // Because the state is reset here, an object switched on again in view gets a fresh
      // OnBecameVisible.
      r->SetVisibleState(false);  // its components get no callbacks while inactive
      continue;
    }
    bool now = false;
    Bounds b;
    if (r->enabled() && r->GetWorldBounds(&b))
      for (const Matrix4x4& f : frusta)
        if (BoundsInFrustum(b, f)) {
          now = true;
          break;
        }
    if (now != r->isVisible()) {
      r->SetVisibleState(now);
      changes.push_back({Ref<GameObject>(go), now});
    }
  }
  // Callbacks after the pass: they may switch objects off, destroy or add renderers.
  for (const Change& ch : changes) {
    // Checked again because an earlier callback in this loop may have destroyed the object or
    // switched it off.
    GameObject* go = ch.object.Get();
    if (!go || go->IsDestroyed() || !go->activeInHierarchy()) continue;
    std::vector<Component*> comps;
    // Iterates over a copy, so a callback that adds a component does not disturb the loop.
    for (auto& c : go->components()) comps.push_back(c.get());
    for (Component* c : comps) {
      if (!c->isActiveAndEnabled()) continue;
      LogScope scope(c->TypeName());
      if (ch.visible) c->OnBecameVisible();
      else c->OnBecameInvisible();
      if (!go->activeInHierarchy()) break;
    }
  }
}

Renderer::Renderer() = default;

Renderer::~Renderer() {
  if (gpu_ && gl::Loaded()) gpu_->Destroy();
}

bool Renderer::AttachGL(ProcLoader loader) {
  std::string why;
  if (!loader || !gl::Load(loader, &why)) {
    Log::Line("renderer: no GL context (" + (loader ? "missing " + why : std::string("no loader")) +
              "); running without pictures");
    return false;
  }
  // Built in a local and moved to gpu_ only after Init succeeds, so a failed set-up never leaves a
  // half-made state in use.
  auto gpu = std::make_unique<Gpu>();
  if (!gpu->Init(&why)) {
    Log::Line("renderer: GL set-up failed (" + why + "); running without pictures");
    return false;
  }
  auto str = [](GLenum e) {
    const char* s = reinterpret_cast<const char*>(gl::GetString(e));
    return std::string(s ? s : "?");
  };
  gpu->description = "OpenGL " + str(GL_VERSION) + " / " + str(GL_RENDERER);
  gpu_ = std::move(gpu);
  return true;
}

void Renderer::DetachGL() {
  // Afterwards gpu_ is null, so DrawFrame and ReadPixels refuse and BeginFrame discards prepared
  // textures.
  if (gpu_) gpu_->Destroy();
  gpu_.reset();
}

std::string Renderer::glDescription() const { return gpu_ ? gpu_->description : std::string(); }

int Renderer::AddPostDrawHook(std::function<void()> hook) {
  hooks_.emplace_back(nextHook_, std::move(hook));
  // Returns the number just stored with the hook, then advances it for the next one.
  // RemovePostDrawHook ignores an unknown number.
  return nextHook_++;
}

void Renderer::RemovePostDrawHook(int id) {
  std::erase_if(hooks_, [id](auto& h) { return h.first == id; });
}

void Renderer::SceneUnloading(Scene&) {
  if (gpu_) gpu_->Prune();
}

void Renderer::BeginFrame() {
  OverlayLines::Clear();
  Overlay2D::Clear();
  // Taking the list empties it, so it does not grow from frame to frame without a GL context.
  if (!gpu_) Overlay2D::TakePrepared();  // nothing will send them
}

void Renderer::Render() {
  UpdateVisibility();
  if (gpu_ && (drawEveryFrame_ || drawRequested_)) DrawFrame();
  // Cleared even if nothing was drawn, so a request made without GL does not carry over.
  drawRequested_ = false;
}

bool Renderer::DrawFrame() {
  if (!gpu_) return false;
  auto t0 = std::chrono::steady_clock::now();
  Gpu& g = *gpu_;
  ++g.frame;
  g.textureUploads = g.textureUpdates = 0;
  g.textureBytes = 0;
  RenderStats st;

  Camera* cam = Camera::main();
  // A main camera or light from another scene is treated as absent; without a camera only the
  // clear and the 2D overlay are drawn.
  if (cam && !InCurrentScene(cam)) cam = nullptr;
  Light* light = Light::main();
  if (light && !InCurrentScene(light)) light = nullptr;
  const FrameView view = passes::MakeFrameView(Screen::width(), Screen::height(), cam, light);

  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); };
  passes::ClearTarget(view);
  if (cam) {
    // Collect what to draw: visible to the camera, or inside the shadow box.
    DrawList list;
    passes::CollectDrawList(g, view, &list, &st);
    // Counts from the start of the frame, so view set-up and the clear are included. These times
    // measure the CPU issuing calls, not the GPU carrying them out.
    st.buildMs = since(t0);
    passes::UploadBatches(g);
    auto ts = Clock::now();
    passes::ShadowPass(g, view, list, &st);
    st.shadowMs = since(ts);
    auto tl = Clock::now();
    passes::LitPass(g, view, list, &st);
    st.litMs = since(tl);
    auto to = Clock::now();
    passes::ParticlePass(g, view, &st);
    passes::OverlayLinePass(g, view, &st);
    st.overlayMs = since(to);
  }
  auto t2d = Clock::now();
  passes::Overlay2DPass(g, view, &st);
  st.overlayMs += since(t2d);
  gl::BindVertexArray(0);
  // The overlay passes switch the depth test off; hooks find it on again.
  gl::Enable(GL_DEPTH_TEST);

  // Taken before the hooks so that their time is not counted in submitMs.
  auto t1 = std::chrono::steady_clock::now();
  for (auto& [id, hook] : hooks_) hook();

  if (g.frame % 300 == 0) g.Prune();
  st.textureUploads = g.textureUploads;
  st.textureUpdates = g.textureUpdates;
  st.textureBytes = g.textureBytes;
  st.submitMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  // st starts empty each frame, so the running total has to come from the previous stats_.
  st.framesDrawn = stats_.framesDrawn + 1;
  stats_ = st;
  lastDrawnFrame_ = Engine::Exists() ? Engine::Get().frameCount() : -1;
  return true;
}

bool Renderer::ReadPixels(std::vector<uint8_t>* rgba, int* width, int* height) {
  if (!gpu_) return false;
  const int W = Screen::width(), H = Screen::height();
  std::vector<uint8_t> raw(static_cast<size_t>(W) * H * 4);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // GL rows run bottom-up; pictures top-down.
  rgba->resize(raw.size());
  const size_t row = static_cast<size_t>(W) * 4;
  // For a height of 4, output row 0 comes from GL row 3 and row 3 from GL row 0.
  for (int y = 0; y < H; ++y) std::memcpy(rgba->data() + y * row, raw.data() + (H - 1 - y) * row, row);
  // Forces every alpha byte to opaque, whatever the framebuffer held.
  for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
  *width = W;
  *height = H;
  return true;
}

bool Renderer::SaveScreenshot(const std::string& path) {
  if (!gpu_) {
    Log::Error("screenshot " + path + ": no GL context, nothing was drawn");
    return false;
  }
  int64_t frame = Engine::Exists() ? Engine::Get().frameCount() : -2;
  // A picture already drawn in this engine frame is read back as it stands. With no engine, frame
  // is -2, so a new one is drawn each time.
  if (lastDrawnFrame_ != frame || frame < 0) DrawFrame();
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ReadPixels(&px, &w, &h);
  if (!WritePng(path, w, h, px.data())) {
    Log::Error("screenshot " + path + ": cannot write the file");
    return false;
  }
  return true;
}

}  // namespace sb
