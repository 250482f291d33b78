/*
 * Turns the current scene into GL draw calls for one frame. The view and light matrices are worked
 * out first; each mesh renderer is then tested against both, and those that matter are sorted by
 * material into draw groups whose small meshes share one vertex and index batch. That batch must
 * be collected and uploaded before the shadow and lit passes, which draw ranges of it through the
 * group records. The particle and overlay passes instead refill one shared CPU vertex list in
 * turn, so each has to upload and draw before the next one overwrites it.
 */
#include "platform/render/render_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/overlay.h"
#include "platform/render/particle_system.h"

namespace sb {

// Scenes are compared by address, so a component with no object, or with one in another scene,
// gives false. The engine test comes first because Engine::Get() may only be reached once an
// engine exists. c itself must not be null.
bool InCurrentScene(const Component* c) {
  return Engine::Exists() && c->gameObject() && c->gameObject()->scene() == &Engine::Get().scene();
}

namespace {

// Copies a renderer's mesh into world space, reusing the cached copy when neither the transform
// nor the mesh changed.
const std::vector<WorldVertex>& WorldCopy(MeshRenderer& r, Mesh& m) {
  MeshRenderer::Cache& c = r.cache();
  uint64_t change = r.transform()->changeCount();
  // The copy is keyed by mesh address, mesh version and transform change count, so a mesh edit
  // that leaves Version() unchanged keeps the old vertices. The returned reference points into the
  // renderer's own cache and holds until its next rebuild.
  if (c.batchMesh == &m && c.batchVersion == m.Version() && c.batchChange == change) return c.world;
  c.batchMesh = &m;
  c.batchVersion = m.Version();
  c.batchChange = change;
  const Matrix4x4& M = r.transform()->localToWorldMatrix();
  Matrix4x4 N = M.Inverse();  // normals go through the inverse transpose
  const bool hasNormals = m.normals.size() == m.vertices.size();
  // Declared outside the branch because the reference below may bind to it. NormalsFor has to give
  // one normal per vertex, as the loop indexes the result without a check.
  std::vector<Vector3> computed;
  if (!hasNormals) computed = NormalsFor(m);
  const std::vector<Vector3>& normals = hasNormals ? m.normals : computed;
  c.world.resize(m.vertices.size());
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    WorldVertex& w = c.world[i];
    w.position = M.MultiplyPoint3x4(m.vertices[i]);
    Vector3 n = normals[i];
    // m is indexed column first, so summing over the second index multiplies by the transpose of
    // N. Under a scale of (2, 1, 1) a normal (0.7, 0.7, 0) becomes (0.35, 0.7, 0) before
    // normalising, which keeps it perpendicular to the stretched surface.
    w.normal = Vector3{N.m[0][0] * n.x + N.m[0][1] * n.y + N.m[0][2] * n.z,
                       N.m[1][0] * n.x + N.m[1][1] * n.y + N.m[1][2] * n.z,
                       N.m[2][0] * n.x + N.m[2][1] * n.y + N.m[2][2] * n.z}
                   .Normalized();
    // The uv and colour arrays may be shorter than the vertex array: the rest get a zero uv and
    // opaque white.
    w.uv = i < m.uv.size() ? m.uv[i] : Vector2{};
    w.rgba = i < m.colors.size() ? PackColor(m.colors[i]) : 0xffffffffu;
  }
  return c.world;
}

// The simple program over the shared overlay buffer, blended, no culling. pixels: positions are
// screen pixels (the 2D overlay) instead of world space.
Program& UseSimpleProgram(Renderer::Gpu& g, const FrameView& view, bool pixels) {
  // Particle quads are built counter-clockwise on screen, which the lit pass's clockwise
  // front-face rule would cull as back faces.
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  // Alpha has its own factors so the target stays opaque: over a cleared alpha of 1, a source
  // alpha of 0.3 gives 0.3 + 1 * 0.7 = 1.
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  Program& sp = g.simple;
  gl::UseProgram(sp.id);
  // Pixel positions need no camera matrix, and the 2D overlay is also drawn when there is no
  // camera to supply one.
  if (!pixels) SetMatrix(sp["u_viewProj"], view.viewProj);
  gl::Uniform2f(sp["u_screen"], static_cast<float>(view.width), static_cast<float>(view.height));
  gl::Uniform1i(sp["u_tex"], 0);
  gl::Uniform1f(sp["u_pixels"], pixels ? 1.0f : 0.0f);
  gl::BindVertexArray(g.simpleVao);
  // Left bound on return: the caller's BufferData and draw call rely on this buffer and vertex
  // array.
  gl::BindBuffer(GL_ARRAY_BUFFER, g.simpleVbo);
  return sp;
}

}  // namespace

namespace passes {

void ClearTarget(const FrameView& view) {
  // Without a camera the window still gets a defined dark colour, over which the 2D overlay is
  // drawn.
  Color clear = view.camera ? view.camera->backgroundColor : Color(0.05f, 0.05f, 0.08f);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::Viewport(0, 0, view.width, view.height);
  // glClear obeys the scissor box and the write masks, so any of them left restricted by earlier
  // drawing would keep old pixels or depth in place.
  gl::Disable(GL_SCISSOR_TEST);
  gl::DepthMask(GL_TRUE);
  gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::ClearColor(clear.r, clear.g, clear.b, 1);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Reads everything the passes need from the camera and light into one value, so the passes of a
// frame agree on it. Both pointers may be null and are stored, not owned.
FrameView MakeFrameView(int width, int height, Camera* cam, Light* light) {
  FrameView v;
  v.width = width;
  v.height = height;
  v.camera = cam;
  v.light = light;
  // With no camera the matrices and vectors keep their defaults and shadows stays false.
  if (!cam) return v;
  v.viewProj = cam->viewProjectionMatrix();
  Transform* ct = cam->transform();
  v.camPos = ct->position();
  v.camForward = ct->forward();
  v.camRight = ct->right();
  v.camUp = ct->up();

  // Light space: an orthographic box around the part of the view within shadowDistance.
  Vector3 lightDir = light ? light->transform()->forward().Normalized() : Vector3(0.3f, -1, 0.4f).Normalized();
  // A zero vector gives no direction to build the light's rotation from.
  if (lightDir == Vector3::Zero()) lightDir = Vector3::Down();
  v.lightDir = lightDir;
  // At strength 0 shadows would not show, so the flag also spares the shadow pass and the caster
  // tests.
  v.shadows = light && light->shadows && light->shadowStrength > 0;
  // The box is centred one radius ahead of the camera: a shadowDistance of 60 gives radius 30,
  // reaching from the camera to 60 units along its view. The minimum of 1 keeps the box and the
  // texel size above zero.
  float radius = std::fmax(1.0f, RenderSettings::shadowDistance * 0.5f);
  Vector3 center = v.camPos + v.camForward * radius;
  // LookRotation needs an up vector that is not parallel to the direction, so a nearly vertical
  // light uses Forward instead of Up.
  Quaternion lrot = Quaternion::LookRotation(lightDir, std::fabs(lightDir.y) > 0.99f ? Vector3::Forward() : Vector3::Up());
  // Snap the centre to shadow texels so the shadows do not shimmer as the camera moves.
  float texel = 2 * radius / kShadowSize;
  Vector3 lc = lrot.Inverse() * center;
  // Snapping is done in the light's axes, where texels line up with x and y. With a texel of 0.05,
  // x = 1.23 becomes floor(24.6) * 0.05 = 1.20. Depth along z has no texel grid and is left as it
  // is.
  lc.x = std::floor(lc.x / texel) * texel;
  lc.y = std::floor(lc.y / texel) * texel;
  center = lrot * lc;
  const float back = radius + 80;  // casters well above or behind the view still shadow it
  Matrix4x4 lightView = Matrix4x4::View(center - lightDir * back, lrot);
  // For radius 30, back is 110 and the far plane 140, so the depth range runs from about 110 units
  // on the light's side of the centre to 30 beyond it.
  Matrix4x4 lightProj = Matrix4x4::Orthographic(-radius, radius, -radius, radius, 0.1f, back + radius);
  v.lightVP = lightProj * lightView;
  return v;
}

// Rebuilds the draw groups and the CPU batch from nothing. A renderer that passes the tests ends
// up either in one index list of its group or, if its mesh is big, in the group's large items.
// Triangles are counted once per collected renderer, even when both passes draw it.
void CollectDrawList(Renderer::Gpu& g, const FrameView& view, DrawList* list, RenderStats* st) {
  DrawList& groups = *list;
  groups.clear();
  // Key: the material, and the see-through level (0 solid .. kSeeThroughLevels) of its renderers.
  struct Key {
    Material* material;
    int level;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<Material*>()(k.material) ^ static_cast<size_t>(k.level); }
  };
  // Holds positions in groups rather than pointers, because appending a group may move the others
  // in memory.
  std::unordered_map<Key, size_t, KeyHash> groupOf;
  g.batchVerts.clear();
  const float minCaster = RenderSettings::shadowMinCasterSize * 0.5f;  // against half extents
  for (MeshRenderer* r : MeshRenderer::All()) {
    if (!r->isActiveAndEnabled() || !InCurrentScene(r)) continue;
    auto* filter = r->gameObject()->GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh || filter->sharedMesh->vertices.empty()) continue;
    Bounds b;
    if (!r->GetWorldBounds(&b)) continue;
    std::shared_ptr<Material> mat = r->sharedMaterial ? r->sharedMaterial : Material::Default();
    bool seen = BoundsInFrustum(b, view.viewProj);
    // One long side is enough: with a minimum size of 0.5 the limit is 0.25, so a thin pole with
    // half extents (0.05, 1, 0.05) still casts.
    bool big = b.extents.x >= minCaster || b.extents.y >= minCaster || b.extents.z >= minCaster;
    // The caster test uses the light's box and not the camera's, so an object out of view can
    // still throw its shadow into it.
    bool casts = view.shadows && r->castShadows && mat->castShadows && big && BoundsInFrustum(b, view.lightVP);
    if (!seen && !casts) continue;
    if (seen) ++st->visibleRenderers;
    // Rounded to a step so that similar shares fall into one group: 0.3 * 16 = 4.8 becomes level
    // 5, drawn as 0.3125. The clamp keeps values outside 0 to 1 on the end levels.
    const int level = std::clamp(static_cast<int>(std::lround(r->seeThrough * kSeeThroughLevels)), 0, kSeeThroughLevels);
    // groups.size() is the position the new group will take if the key is new; for a known key
    // emplace ignores it and returns the stored position.
    auto [it, fresh] = groupOf.emplace(Key{mat.get(), level}, groups.size());
    if (fresh) {
      groups.emplace_back();
      groups.back().material = mat.get();
      // Shares ownership, so the raw material pointer stays valid for as long as the group does.
      groups.back().keep = mat;
      groups.back().seeThrough = static_cast<float>(level) / kSeeThroughLevels;
      groups.back().castShadows = mat->castShadows;
    }
    DrawGroup& grp = groups[it->second];
    Mesh& m = *filter->sharedMesh;
    if (m.VertexCount() <= kBatchMaxVertices) {
      const std::vector<WorldVertex>& wv = WorldCopy(*r, m);
      uint32_t base = static_cast<uint32_t>(g.batchVerts.size());
      g.batchVerts.insert(g.batchVerts.end(), wv.begin(), wv.end());
      const int n = m.VertexCount();
      // Drops an incomplete last triangle: 10 indices are cut to 9. Otherwise every later triangle
      // in the same list would be shifted.
      size_t tri = m.triangles.size() - m.triangles.size() % 3;
      // Not seen implies casting here, since renderers that are neither were skipped above.
      std::vector<uint32_t>& out = !seen ? grp.castOnly : casts ? grp.seenAndCast : grp.seenOnly;
      for (size_t i = 0; i < tri; ++i) {
        int v = m.triangles[i];
        // Mesh indices count from the mesh's own first vertex, so base moves them to its place in
        // the batch. An index out of range becomes the mesh's vertex 0, which exists because empty
        // meshes were skipped, and so never reaches another mesh's vertices.
        out.push_back(base + static_cast<uint32_t>(v >= 0 && v < n ? v : 0));
      }
      st->triangles += static_cast<int>(tri / 3);
      ++st->batchedRenderers;
    } else {
      // Keeps shared ownership of the mesh and a copy of its matrix; both flags are stored because
      // the item is listed once for two passes.
      grp.large.push_back({filter->sharedMesh, r->transform()->localToWorldMatrix(), seen, casts});
      st->triangles += m.TriangleCount();
    }
  }
  g.batchIdx.clear();
  for (DrawGroup& grp : groups) {
    const uint32_t first = static_cast<uint32_t>(g.batchIdx.size());
    const uint32_t a = static_cast<uint32_t>(grp.castOnly.size()), b = static_cast<uint32_t>(grp.seenAndCast.size()),
                   c = static_cast<uint32_t>(grp.seenOnly.size());
    g.batchIdx.insert(g.batchIdx.end(), grp.castOnly.begin(), grp.castOnly.end());
    g.batchIdx.insert(g.batchIdx.end(), grp.seenAndCast.begin(), grp.seenAndCast.end());
    g.batchIdx.insert(g.batchIdx.end(), grp.seenOnly.begin(), grp.seenOnly.end());
    // The two ranges overlap on the seen casters. With first = 100 and lists of 6, 12 and 9
    // indices, the shadow range is 100 to 117 (18 indices) and the lit range 106 to 126 (21
    // indices).
    grp.shadowRange = {first, a + b};
    grp.litRange = {first + a, b + c};
  }
}

void UploadBatches(Renderer::Gpu& g) {
  // The vertex array must be bound before the index buffer, because the element buffer binding is
  // stored in it.
  gl::BindVertexArray(g.batchVao);
  gl::BindBuffer(GL_ARRAY_BUFFER, g.batchVbo);
  gl::BufferData(GL_ARRAY_BUFFER, g.batchVerts.size() * sizeof(WorldVertex), g.batchVerts.data(), GL_STREAM_DRAW);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.batchIbo);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, g.batchIdx.size() * 4, g.batchIdx.data(), GL_STREAM_DRAW);
}

void ShadowPass(Renderer::Gpu& g, const FrameView& view, const DrawList& list, RenderStats* st) {
  // The shadow map keeps its earlier contents in this case; the lit pass turns sampling off
  // through u_shadowOn.
  if (!view.shadows) return;
  const Matrix4x4 identity;
  gl::BindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
  gl::Viewport(0, 0, kShadowSize, kShadowSize);
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  // Depth writes must be on before the clear, or the clear would leave the old depths.
  gl::DepthMask(GL_TRUE);
  gl::Clear(GL_DEPTH_BUFFER_BIT);
  // Closed casters draw their faces toward the light only (the same winding rule as the lit
  // pass: the light's view is left-handed too); two-sided materials draw both.
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  gl::FrontFace(GL_CW);
  bool culling = true;
  gl::Enable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths away from the light, more on steep slopes, so lit surfaces do not shadow
  // themselves through rounding.
  gl::PolygonOffset(2.0f, 4.0f);
  gl::UseProgram(g.depth.id);
  SetMatrix(g.depth["u_lightVP"], view.lightVP);
  for (const DrawGroup& grp : list) {
    if (!grp.castShadows) continue;
    // Culling should be the opposite of twoSided, so equal values mean the state is wrong for this
    // group. Tracking it in a local avoids a GL call when neighbouring groups agree.
    if (grp.material->twoSided == culling) {
      culling = !culling;
      if (culling) gl::Enable(GL_CULL_FACE);
      else gl::Disable(GL_CULL_FACE);
    }
    // Set again for each group, since large items of the group before may have left their own
    // matrix. Batch vertices are already in world space.
    SetMatrix(g.depth["u_model"], identity);
    if (grp.shadowRange.count > 0) {
      gl::BindVertexArray(g.batchVao);
      // With an index buffer bound the last argument is a byte offset, hence the 4 bytes per
      // index.
      gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(grp.shadowRange.count), GL_UNSIGNED_INT,
                       (void*)(uintptr_t)(grp.shadowRange.first * 4));
      ++st->drawCalls;
    }
    for (const LargeItem& li : grp.large) {
      if (!li.casts) continue;
      GpuMesh* gm = g.MeshFor(li.mesh);
      SetMatrix(g.depth["u_model"], li.model);
      gl::BindVertexArray(gm->vao);
      gl::DrawElements(GL_TRIANGLES, gm->indexCount, GL_UNSIGNED_INT, nullptr);
      ++st->drawCalls;
    }
  }
  gl::Disable(GL_POLYGON_OFFSET_FILL);
  // The passes that follow draw to the window and do not set the framebuffer or viewport
  // themselves.
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl::Viewport(0, 0, view.width, view.height);
}

void LitPass(Renderer::Gpu& g, const FrameView& view, const DrawList& list, RenderStats* st) {
  const Matrix4x4 identity;
  Light* light = view.light;
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  gl::FrontFace(GL_CW);  // left-handed world: a triangle facing the viewer winds clockwise on screen
  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  Program& p = g.lit;
  gl::UseProgram(p.id);
  SetMatrix(p["u_viewProj"], view.viewProj);
  SetMatrix(p["u_lightVP"], view.lightVP);
  gl::Uniform3f(p["u_lightDir"], view.lightDir.x, view.lightDir.y, view.lightDir.z);
  Color lc = light ? light->color : Color(0, 0, 0);
  // Without a light the light colour is zero, which leaves lit materials only the ambient term.
  float li = light ? light->intensity : 0;
  gl::Uniform3f(p["u_lightColor"], lc.r * li, lc.g * li, lc.b * li);
  Color amb = RenderSettings::ambientLight;
  gl::Uniform3f(p["u_ambient"], amb.r, amb.g, amb.b);
  gl::Uniform3f(p["u_camPos"], view.camPos.x, view.camPos.y, view.camPos.z);
  gl::Uniform1f(p["u_shadowOn"], view.shadows ? 1.0f : 0.0f);
  gl::Uniform1f(p["u_shadowStrength"], light ? mathf::Clamp01(light->shadowStrength) : 0.0f);
  gl::Uniform2f(p["u_shadowTexel"], 1.0f / kShadowSize, 1.0f / kShadowSize);
  Color fc = RenderSettings::fogColor;
  gl::Uniform3f(p["u_fogColor"], fc.r, fc.g, fc.b);
  gl::Uniform3f(p["u_fog"], RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                RenderSettings::fog ? 1.0f : 0.0f);
  gl::Uniform1i(p["u_tex"], 0);
  gl::Uniform1i(p["u_shadowMap"], 1);
  gl::ActiveTexture(GL_TEXTURE1);
  // The shadow map stays on unit 1 for the whole pass. Switching back to unit 0 keeps the
  // per-material texture binds below from replacing it.
  gl::BindTexture(GL_TEXTURE_2D, g.shadowTex);
  gl::ActiveTexture(GL_TEXTURE0);
  // Opaque groups first, then the translucent ones.
  std::vector<const DrawGroup*> order;
  // Two sweeps split the groups at alpha 1 and keep the list's order within each part; the
  // pointers refer into list, which does not change here.
  for (const DrawGroup& grp : list)
    if (grp.material->color.a >= 1) order.push_back(&grp);
  for (const DrawGroup& grp : list)
    if (grp.material->color.a < 1) order.push_back(&grp);
  for (const DrawGroup* grp : order) {
    Material& m = *grp->material;
    gl::BindTexture(GL_TEXTURE_2D, g.TextureFor(m.mainTexture));
    gl::Uniform4f(p["u_color"], m.color.r, m.color.g, m.color.b, m.color.a);
    gl::Uniform4f(p["u_texST"], m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                  m.mainTextureOffset.y);
    gl::Uniform1f(p["u_unlit"], m.unlit ? 1.0f : 0.0f);
    gl::Uniform1f(p["u_seeThrough"], grp->seeThrough);
    // Translucent surfaces test depth but do not write it, so they cannot hide what is drawn
    // behind them later.
    gl::DepthMask(m.color.a >= 1 ? GL_TRUE : GL_FALSE);
    if (grp->litRange.count > 0) {
      SetMatrix(p["u_model"], identity);
      SetMatrix(p["u_normalMat"], identity);
      gl::BindVertexArray(g.batchVao);
      gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(grp->litRange.count), GL_UNSIGNED_INT,
                       (void*)(uintptr_t)(grp->litRange.first * 4));
      ++st->drawCalls;
    }
    for (const LargeItem& item : grp->large) {
      if (!item.seen) continue;
      GpuMesh* gm = g.MeshFor(item.mesh);
      SetMatrix(p["u_model"], item.model);
      // Normals of large meshes are still in object space and need the matrix; those of the batch
      // were transformed in WorldCopy.
      SetMatrix(p["u_normalMat"], NormalMatrix(item.model));
      gl::BindVertexArray(gm->vao);
      gl::DrawElements(GL_TRIANGLES, gm->indexCount, GL_UNSIGNED_INT, nullptr);
      ++st->drawCalls;
    }
  }
  gl::DepthMask(GL_TRUE);
}

void ParticlePass(Renderer::Gpu& g, const FrameView& view, RenderStats* st) {
  const Vector3 right = view.camRight, up = view.camUp;
  // Soft discs first, then the lit drops, each one draw call.
  g.simpleVerts.clear();
  size_t softCount = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Marks where soft vertices end. Three soft and two lit particles give 18 and 12 vertices, so
    // the second draw starts at 18.
    if (pass == 1) softCount = g.simpleVerts.size();
    for (ParticleSystem* ps : ParticleSystem::All()) {
      if (!ps->isActiveAndEnabled() || !InCurrentScene(ps) || ps->lit != (pass == 1)) continue;
      for (const Particle& pt : ps->particles()) {
        float s = ps->SizeOf(pt) * 0.5f;
        uint32_t c = PackColor(ps->ColorOf(pt));
        // The corners are offset along the camera's right and up vectors, so the quad faces the
        // camera from any angle.
        Vector3 a = pt.position - right * s - up * s, b = pt.position + right * s - up * s;
        Vector3 cc = pt.position + right * s + up * s, d = pt.position - right * s + up * s;
        SimpleVertex q[6] = {{a.x, a.y, a.z, 0, 0, c},    {b.x, b.y, b.z, 1, 0, c}, {cc.x, cc.y, cc.z, 1, 1, c},
                             {a.x, a.y, a.z, 0, 0, c},    {cc.x, cc.y, cc.z, 1, 1, c}, {d.x, d.y, d.z, 0, 1, c}};
        g.simpleVerts.insert(g.simpleVerts.end(), q, q + 6);
        ++st->particles;
      }
    }
  }
  if (g.simpleVerts.empty()) return;
  Program& sp = UseSimpleProgram(g, view, false);
  // Blended quads must not block one another, while the depth test left on by the lit pass still
  // hides those behind solid objects.
  gl::DepthMask(GL_FALSE);
  gl::BufferData(GL_ARRAY_BUFFER, g.simpleVerts.size() * sizeof(SimpleVertex), g.simpleVerts.data(), GL_STREAM_DRAW);
  if (softCount > 0) {
    gl::Uniform1f(sp["u_mode"], 3);
    gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(softCount));
    ++st->drawCalls;
  }
  if (g.simpleVerts.size() > softCount) {
    // Toward the light, in the camera's frame (x right, y up, z toward the viewer).
    const Vector3 toLight = view.lightDir * -1.0f, fwd = view.camForward;
    // z is negated because camForward points away from the viewer. A light shining straight along
    // the view gives (0, 0, 1), lighting the side that faces the camera.
    gl::Uniform3f(sp["u_light"], Vector3::Dot(toLight, right), Vector3::Dot(toLight, up), -Vector3::Dot(toLight, fwd));
    gl::Uniform1f(sp["u_mode"], 4);
    gl::DrawArrays(GL_TRIANGLES, static_cast<GLint>(softCount), static_cast<GLsizei>(g.simpleVerts.size() - softCount));
    ++st->drawCalls;
  }
  gl::DepthMask(GL_TRUE);
}

void OverlayLinePass(Renderer::Gpu& g, const FrameView& view, RenderStats* st) {
  const auto& lines = OverlayLines::Lines();
  if (lines.empty()) return;
  g.simpleVerts.clear();
  for (const OverlayLine& l : lines) {
    uint32_t c = PackColor(l.color);
    g.simpleVerts.push_back({l.a.x, l.a.y, l.a.z, 0, 0, c});
    g.simpleVerts.push_back({l.b.x, l.b.y, l.b.z, 0, 0, c});
  }
  Program& sp = UseSimpleProgram(g, view, false);
  // Lines are drawn over the scene even where geometry lies in front of them.
  gl::Disable(GL_DEPTH_TEST);
  gl::Uniform1f(sp["u_mode"], 0);
  gl::BufferData(GL_ARRAY_BUFFER, g.simpleVerts.size() * sizeof(SimpleVertex), g.simpleVerts.data(), GL_STREAM_DRAW);
  gl::DrawArrays(GL_LINES, 0, static_cast<GLsizei>(g.simpleVerts.size()));
  ++st->drawCalls;
}

void Overlay2DPass(Renderer::Gpu& g, const FrameView& view, RenderStats* st) {
  // Runs before the early return so that prepared textures are uploaded even in a frame with no 2D
  // batches.
  for (const TexturePtr& t : Overlay2D::TakePrepared()) g.TextureFor(t);
  const auto& batches = Overlay2D::Batches();
  if (batches.empty()) return;
  const auto& ov = Overlay2D::Vertices();
  g.simpleVerts.resize(ov.size());
  for (size_t i = 0; i < ov.size(); ++i)
    g.simpleVerts[i] = {ov[i].position.x, ov[i].position.y, 0, ov[i].uv.x, ov[i].uv.y, PackColor(ov[i].color)};
  gl::Disable(GL_DEPTH_TEST);
  Program& sp = UseSimpleProgram(g, view, true);
  gl::BufferData(GL_ARRAY_BUFFER, g.simpleVerts.size() * sizeof(SimpleVertex), g.simpleVerts.data(), GL_STREAM_DRAW);
  const int H = view.height;
  for (const OverlayBatch& b : batches) {
    if (b.scissor) {
      gl::Enable(GL_SCISSOR_TEST);
      // GL measures the scissor box from the bottom edge, the overlay from the top. In a window
      // 720 high, a rectangle at y = 10 with height 100 starts at 720 - 10 - 100 = 610.
      gl::Scissor(b.rect.x, H - b.rect.y - b.rect.height, b.rect.width, b.rect.height);
    } else {
      gl::Disable(GL_SCISSOR_TEST);
    }
    float mode = 0;
    if (b.texture) {
      gl::BindTexture(GL_TEXTURE_2D, g.TextureFor(b.keepAlive));
      // Mode 0 is left for batches with no texture; Alpha8 textures have a single channel and get
      // a mode of their own.
      mode = b.texture->format() == Texture::Format::Alpha8 ? 2 : 1;
    }
    gl::Uniform1f(sp["u_mode"], mode);
    gl::DrawArrays(GL_TRIANGLES, b.firstVertex, b.vertexCount);
    ++st->drawCalls;
  }
  gl::Disable(GL_SCISSOR_TEST);
}

}  // namespace passes
}  // namespace sb
