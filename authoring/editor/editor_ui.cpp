/*
 * Draws the editor's panels with ImGui and turns input into edits of the session's scene. Draw
 * builds the menu and panels first, then handles the mouse in the view, and last places the view
 * camera, so a frame shows the view changes made in it. Widgets work on values read afresh from
 * the scene, and an accepted edit marks the session dirty. The path panel and the view share the
 * selected handle, the drag and its plane; a handle index has meaning only for the currently
 * selected path, so it is reset when that changes.
 */
#include "authoring/editor/editor_ui.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "authoring/collider/mesh_collider_optimizer.h"
#include "authoring/editor/field_edit.h"
#include "authoring/editor/path_tool.h"
#include "authoring/path/path_object.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/physics/collider.h"
#include "platform/render/overlay.h"
#include "platform/render/render_components.h"

namespace sb {
namespace {

constexpr size_t kMaxMessages = 200;
const ImVec4 kWarnColour(1.0f, 0.8f, 0.3f, 1), kErrorColour(1.0f, 0.4f, 0.4f, 1), kOkColour(0.5f, 1.0f, 0.5f, 1);

// Packs a handle into one number, generation in the upper 32 bits and index in the lower:
// generation 2 with index 5 gives 0x200000005. An index used again under another generation gets a
// different key, so it does not inherit the old object's unfolded state.
uint64_t Key(const Object& o) {
  Handle h = o.GetHandle();
  return (static_cast<uint64_t>(h.generation) << 32) | h.index;
}

// Text input over a std::string: a buffer with room to grow, copied back on change.
bool InputString(const char* label, std::string& s, ImGuiInputTextFlags flags = 0) {
  // The buffer leaves 256 bytes beyond the present text: a string of 300 characters gets 556
  // bytes. The zero fill supplies the terminator that memcpy does not copy.
  std::vector<char> buf(std::max<size_t>(256, s.size() + 256), '\0');
  std::memcpy(buf.data(), s.data(), s.size());
  if (!ImGui::InputText(label, buf.data(), buf.size(), flags)) return false;
  s = buf.data();
  return true;
}

// ImGui reports the mouse in display units, while the session works in framebuffer pixels. At a
// framebuffer scale of 2, (100, 50) becomes (200, 100).
Vector2 MousePixels() {
  ImGuiIO& io = ImGui::GetIO();
  return {io.MousePos.x * io.DisplayFramebufferScale.x, io.MousePos.y * io.DisplayFramebufferScale.y};
}

float PixelScale() { return ImGui::GetIO().DisplayFramebufferScale.y; }

// A letter key pressed this frame. The SDL backend maps keys by scancode, and the scancodes of
// A..Z follow each other.
bool LetterPressed(char letter) {
  // Repeat is off, so holding the key down counts as one press.
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A) + (letter - 'A'), false);
}

}  // namespace

EditorUi::EditorUi(EditorSession& session) : session_(session) {
  // The sink captures this, so the destructor has to remove it before the object goes away. Once
  // there are 200 messages, each new one pushes out the oldest.
  sink_ = Log::AddSink([this](const LogLine& line) {
    messages_.push_back(line);
    while (messages_.size() > kMaxMessages) messages_.pop_front();
  });
}

EditorUi::~EditorUi() { Log::RemoveSink(sink_); }

void EditorUi::Status(std::string text, bool error) {
  status_ = std::move(text);
  statusError_ = error;
}

PathObject* EditorUi::SelectedPath() const {
  GameObject* o = session_.selected();
  return o ? o->GetComponent<PathObject>() : nullptr;
}

void EditorUi::RequestClose() {
  // With unsaved changes this just sets a flag, and DrawClosePopup opens the question later. ImGui
  // ties a popup to the ID stack it is opened in, so opening it from inside the File menu would
  // not match the place where it is drawn.
  if (!session_.dirty()) quit_ = true;
  else askClose_ = true;
}

void EditorUi::SaveNow() {
  std::string error;
  if (session_.Save(&error)) Status("saved " + session_.file().string(), false);
  else Status(error, true);
}

void EditorUi::SubmitOverlays() {
  // The overlay lines of every path (selected or not), then the selected path's handles.
  for (Component* c : session_.scene().AllComponents())
    if (auto* p = dynamic_cast<PathObject*>(c); p && !p->IsDestroyed() && p->gameObject()->activeInHierarchy())
      p->DrawOverlayLines();
  if (PathObject* p = SelectedPath()) {
    std::vector<OverlayLine> lines;
    // Handles grow with the view distance so they stay about the same size on screen: 0.2 at
    // distance 10. Below distance 2.5 the floor of 0.05 applies.
    float size = std::max(0.05f, session_.view().distance * 0.02f);
    // During a drag the dragged handle is the one marked, whatever the panel has selected.
    AppendPathOverlay(p->bezier, drag_.active() ? drag_.index() : selectedHandle_, hovered_, size, lines);
    for (const OverlayLine& l : lines) OverlayLines::Add(l.a, l.b, l.color);
  }
  if (GameObject* o = session_.selected()) {
    if (auto* r = o->GetComponent<MeshRenderer>()) {
      Bounds b;
      if (r->GetWorldBounds(&b)) OverlayLines::AddBox(b, Color(1, 0.5f, 0, 1));
    }
  }
}

void EditorUi::Draw() {
  DrawMenu();
  DrawTree();
  DrawInspector();
  // The selection is read again here because DrawTree may just have changed it.
  if (GameObject* o = session_.selected()) {
    if (auto* p = o->GetComponent<PathObject>()) DrawPathTool(*p);
    if (auto* m = o->GetComponent<MeshColliderOptimizer>()) DrawColliderPanel(*m);
  }
  DrawMessages();
  DrawClosePopup();
  HandleView();
  session_.ApplyView();
}

void EditorUi::DrawMenu() {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl && LetterPressed('S')) SaveNow();
  if (ImGui::BeginMainMenuBar()) {
    if (ImGui::BeginMenu("File")) {
      if (ImGui::MenuItem("Save", "Ctrl+S")) SaveNow();
      if (ImGui::MenuItem("Reload from disk")) {
        std::string error;
        // A copy is needed because file() returns a reference to the very member that Open
        // assigns.
        std::filesystem::path f = session_.file();
        if (session_.Open(f, &error)) Status("reloaded " + f.string(), false);
        else Status(error, true);
        // Drag and handle indices refer to points of the path as it was before the reload, so they
        // are dropped whether or not the load succeeds.
        drag_ = HandleDrag();
        selectedHandle_ = hovered_ = -1;
      }
      ImGui::Separator();
      if (ImGui::MenuItem("Quit")) RequestClose();
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("View")) {
      if (ImGui::MenuItem("Frame selection", "F")) {
        if (GameObject* o = session_.selected()) {
          // This small box at the object's position serves objects without a MeshRenderer, so they
          // can be framed too.
          Bounds b{o->transform()->position(), Vector3(1, 1, 1)};
          if (auto* r = o->GetComponent<MeshRenderer>()) r->GetWorldBounds(&b);
          session_.view().Frame(b);
        }
      }
      ImGui::EndMenu();
    }
    std::string title = session_.file().filename().string() + (session_.dirty() ? " *" : "");
    ImGui::SameLine(ImGui::GetWindowWidth() * 0.5f - ImGui::CalcTextSize(title.c_str()).x * 0.5f);
    ImGui::TextUnformatted(title.c_str());
    if (!status_.empty()) {
      ImGui::SameLine();
      ImGui::TextColored(statusError_ ? kErrorColour : kOkColour, "  %s", status_.c_str());
    }
    ImGui::EndMainMenuBar();
  }
}

void EditorUi::DrawTree() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 22), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(260, io.DisplaySize.y * 0.65f), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Scene")) {
    // A new selection (from the command line, a reload) unfolds its parents.
    if (GameObject* s = session_.selected(); s && Key(*s) != revealed_) {
      // Remembering the key makes the unfolding happen once per selection. Without it the parents
      // would be forced open on each frame and the user could not fold them while the object stays
      // selected.
      revealed_ = Key(*s);
      for (Transform* t = s->transform()->parent(); t; t = t->parent()) expanded_[Key(*t->gameObject())] = true;
    }
    // The rows are collected before any is drawn, so a fold or unfold clicked below shows up in
    // the next frame's list.
    auto rows = session_.Rows([this](const GameObject& o) { return expanded_[Key(o)]; });
    GameObject* sel = session_.selected();
    for (const TreeRow& r : rows) {
      GameObject& o = *r.object;
      // The ID comes from the object's handle and not from its row number, so a widget keeps its
      // identity when rows above it appear or vanish. The mask keeps the low 31 bits, which fit a
      // non-negative int.
      ImGui::PushID(static_cast<int>(Key(o) & 0x7fffffff));
      bool active = o.activeSelf();
      if (ImGui::Checkbox("##active", &active)) session_.SetActive(o, active);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("active");
      ImGui::SameLine();
      // The indent comes after the checkbox, so the checkboxes stay in one column while names move
      // right: depth 3 adds 42 units.
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + r.depth * 14.0f);
      if (r.hasChildren) {
        bool& open = expanded_[Key(o)];
        if (ImGui::ArrowButton("##open", open ? ImGuiDir_Down : ImGuiDir_Right)) open = !open;
        ImGui::SameLine();
      } else {
        // Takes the place of the arrow button, so names with and without children line up at the
        // same depth.
        ImGui::Dummy(ImVec2(ImGui::GetFrameHeight(), 0));
        ImGui::SameLine();
      }
      // The same test decides the push here and the pop below. Nothing between them may change the
      // active state, or ImGui's style stack becomes unbalanced.
      if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      if (ImGui::Selectable(o.name.empty() ? "(no name)" : o.name.c_str(), sel == &o)) {
        session_.Select(&o);
        selectedHandle_ = -1;
      }
      if (!o.activeInHierarchy()) ImGui::PopStyleColor();
      ImGui::PopID();
    }
  }
  ImGui::End();
}

void EditorUi::DrawInspector() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 400, 22), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(400, io.DisplaySize.y * 0.55f), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Inspector")) {
    GameObject* o = session_.selected();
    if (!o) {
      ImGui::TextDisabled("Select an object in the scene tree.");
    } else {
      DrawObjectHeader(*o);
      // Counts the components shown, and DrawComponent uses it as ImGui ID, so two components of
      // the same type on one object do not share widget state.
      int i = 0;
      for (auto& c : o->components()) {
        // The Transform is left out because DrawObjectHeader already shows it.
        if (c->IsDestroyed() || dynamic_cast<Transform*>(c.get())) continue;
        DrawComponent(*c, i++);
      }
    }
  }
  ImGui::End();
}

void EditorUi::DrawObjectHeader(GameObject& o) {
  if (InputString("Name", o.name)) session_.MarkDirty();
  if (InputString("Tag", o.tag)) {
    // An emptied tag turns into "Untagged" at once, so the object never keeps an empty tag from
    // this field.
    if (o.tag.empty()) o.tag = "Untagged";
    session_.MarkDirty();
  }
  int layer = o.layer;
  if (ImGui::InputInt("Layer", &layer)) {
    // Layers stay within 0 to 31: typing 40 gives 31 and -1 gives 0.
    o.layer = std::clamp(layer, 0, 31);
    session_.MarkDirty();
  }
  bool active = o.activeSelf();
  if (ImGui::Checkbox("Active", &active)) session_.SetActive(o, active);
  if (ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
    Transform& t = *o.transform();
    Vector3 p = t.localPosition(), e = t.localEulerAngles(), s = t.localScale();
    // A value that is not finite is dropped without touching the transform, and the next frame
    // shows the old one again. Rotation and scale follow the same rule.
    if (ImGui::DragFloat3("Position", &p.x, 0.05f) && p.IsFinite()) {
      t.SetLocalPosition(p);
      session_.MarkDirty();
    }
    if (ImGui::DragFloat3("Rotation", &e.x, 0.5f) && e.IsFinite()) {
      t.SetLocalEulerAngles(e);
      session_.MarkDirty();
    }
    if (ImGui::DragFloat3("Scale", &s.x, 0.01f) && s.IsFinite()) {
      t.SetLocalScale(s);
      session_.MarkDirty();
    }
  }
}

void EditorUi::DrawComponent(Component& c, int index) {
  ImGui::PushID(index);
  std::string title = std::string(c.TypeName()) + "##component";
  // The header spans the full width, and the overlap flag lets the enabled checkbox placed on top
  // of it still receive clicks.
  bool open = ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowItemOverlap);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ImGui::GetFrameHeight());
  bool enabled = c.enabled();
  if (ImGui::Checkbox("##enabled", &enabled)) {
    c.SetEnabled(enabled);
    session_.MarkDirty();
  }
  if (open) {
    const ComponentType* t = c.Type();
    if (!t) ImGui::TextDisabled("(not a registered type)");
    else if (t->fields.empty()) ImGui::TextDisabled("(no editable fields)");
    else
      for (const FieldInfo& f : t->fields) DrawField(f, c);
  }
  ImGui::PopID();
}

void EditorUi::DrawField(const FieldInfo& f, Component& c) {
  ImGui::PushID(f.name.c_str());
  if (!f.isList) {
    if (DrawValue(FieldOf(f, c), f.name.c_str())) session_.MarkDirty();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", KindName(f).c_str());
    ImGui::PopID();
    return;
  }
  size_t n = ListSize(f, c);
  std::string label = f.name + " [" + std::to_string(n) + "]";
  // The node has a fixed ID apart from its visible label. The label holds the element count, so if
  // it were the ID, adding an element would fold the list.
  if (ImGui::TreeNode("##list", "%s", label.c_str())) {
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(n));
    // The removal waits until the clipper is done, because the loop runs to the count read before
    // it and would go past the end of a shortened list.
    int remove = -1;
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        ImGui::PushID(i);
        if (ImGui::SmallButton("-")) remove = i;
        ImGui::SameLine();
        std::string el = "[" + std::to_string(i) + "]";
        if (DrawValue(ListElement(f, c, i), el.c_str())) session_.MarkDirty();
        ImGui::PopID();
      }
    }
    if (remove >= 0 && RemoveListElement(f, c, static_cast<size_t>(remove))) session_.MarkDirty();
    if (ImGui::SmallButton("+ add")) {
      ResizeList(f, c, n + 1);
      session_.MarkDirty();
    }
    ImGui::TreePop();
  }
  ImGui::PopID();
}

// Draws one value as a widget on a local copy and hands the edit to the setter for its kind.
// Returns true only when the setter accepted it, so the caller marks the scene dirty for real
// changes alone. A refused value puts its reason in the status line, and the next frame reads the
// stored value again.
bool EditorUi::DrawValue(const FieldSlot& s, const char* label) {
  if (!s.valid()) return false;
  std::string why;
  bool changed = false;
  auto done = [&](bool ok) {
    if (!ok) Status(std::string(label) + ": " + why, true);
    changed = ok;
  };
  switch (s.info->kind) {
    case FieldKind::Bool: {
      bool v = GetBool(s);
      if (ImGui::Checkbox(label, &v)) done(SetBool(s, v, &why));
      break;
    }
    case FieldKind::Int: {
      int v = GetInt(s);
      if (ImGui::InputInt(label, &v)) done(SetInt(s, v, &why));
      break;
    }
    case FieldKind::Float: {
      float v = GetFloat(s);
      if (ImGui::DragFloat(label, &v, 0.01f, 0, 0, "%.4g")) done(SetFloat(s, v, &why));
      break;
    }
    case FieldKind::String: {
      std::string v = GetString(s);
      if (InputString(label, v)) done(SetString(s, v, &why));
      break;
    }
    case FieldKind::Vector3: {
      Vector3 v = GetVector3(s);
      if (ImGui::DragFloat3(label, &v.x, 0.05f)) done(SetVector3(s, v, &why));
      break;
    }
    // Rotations are shown and edited as Euler angles in degrees; GetEuler and SetEuler convert to
    // and from the stored value.
    case FieldKind::Quaternion: {
      Vector3 e = GetEuler(s);
      if (ImGui::DragFloat3(label, &e.x, 0.5f, 0, 0, "%.2f deg")) done(SetEuler(s, e, &why));
      break;
    }
    case FieldKind::Color: {
      Color v = GetColor(s);
      if (ImGui::ColorEdit4(label, &v.r)) done(SetColor(s, v, &why));
      break;
    }
    case FieldKind::ObjectRef:
    case FieldKind::ComponentRef: {
      std::string current = RefDisplayName(s);
      if (ImGui::BeginCombo(label, current.c_str())) {
        if (ImGui::Selectable("None", GetRef(s) == nullptr)) done(SetRef(s, nullptr, &why));
        // The view camera is not offered as a target, since it is no part of the saved scene and
        // each save replaces it with a new object.
        auto skip = [this](const GameObject& o) { return session_.IsEditorObject(o); };
        int k = 0;
        for (Object* target : RefCandidates(s, session_.scene(), skip)) {
          std::string name;
          if (auto* go = dynamic_cast<GameObject*>(target)) name = go->name;
          else if (auto* comp = dynamic_cast<Component*>(target))
            name = comp->gameObject()->name + " (" + std::string(comp->TypeName()) + ")";
          // Candidates can have equal names, so the running number keeps their IDs apart.
          ImGui::PushID(k++);
          if (ImGui::Selectable(name.c_str(), GetRef(s) == target)) done(SetRef(s, target, &why));
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case FieldKind::Asset: {
      std::string path = AssetDisplayPath(s);
      // The marker for an asset built in memory is not a path. It is shown as the hint over an
      // empty field, so it cannot be edited or applied as if it were one.
      std::string edit = path == "(in memory)" ? "" : path;
      std::string hint = path.empty() ? "None" : path;
      std::vector<char> buf(std::max<size_t>(256, edit.size() + 256), '\0');
      std::memcpy(buf.data(), edit.data(), edit.size());
      // The path is applied on Enter and not per keystroke, since a half-typed path would be tried
      // as an asset each time.
      if (ImGui::InputTextWithHint(label, hint.c_str(), buf.data(), buf.size(), ImGuiInputTextFlags_EnterReturnsTrue))
        done(SetAssetPath(s, buf.data(), &why));
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s asset path inside the assets folder; Enter to apply, empty for none%s", s.info->refType.c_str(),
                          path == "(in memory)" ? "\n(built in memory: saved as a file with the scene)" : "");
      break;
    }
  }
  return changed;
}

void EditorUi::DrawPathTool(PathObject& p) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - 400, 22 + io.DisplaySize.y * 0.55f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(400, io.DisplaySize.y * 0.45f - 22), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Path tool")) {
    // ImGui wants End after Begin even when Begin returns false for a collapsed window.
    ImGui::End();
    return;
  }
  Bezier& b = p.bezier;
  if (b.NumPoints() == 0) {
    ImGui::TextWrapped("This object has no path yet.");
    if (ImGui::Button("Create new path")) {
      p.CreateNewPath();
      session_.MarkDirty();
    }
    ImGui::End();
    return;
  }
  ImGui::Text("%d segments, %d points; %d copies, %d vertices", b.NumSegments(), b.NumPoints(), b.NumMeshes, p.VertCount);
  if (!CanRebuild(p)) ImGui::TextColored(kWarnColour, "Choose a source mesh, then Update mesh.");
  int& seg = p.editorData.straightenSegmentIndex;
  // The stored index may be out of date after segments were removed. With 3 segments the range is
  // 0 to 2; the inner max keeps the upper limit at 0 when there are none.
  seg = std::clamp(seg, 0, std::max(b.NumSegments() - 1, 0));
  if (ImGui::SliderInt("Segment", &seg, 0, std::max(b.NumSegments() - 1, 0))) session_.MarkDirty();
  if (ImGui::Button("Add segment")) {
    AddPathSegment(p);
    session_.MarkDirty();
  }
  ImGui::SameLine();
  // Disabled at one segment, so this button cannot take away the last one.
  ImGui::BeginDisabled(b.NumSegments() <= 1);
  if (ImGui::Button("Remove segment") && RemovePathSegment(p, seg)) {
    // Removing a segment can shift the points after it, so the old handle index might name another
    // point.
    selectedHandle_ = -1;
    session_.MarkDirty();
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(seg < 1);
  if (ImGui::Button("Align control")) {
    b.StraightenControlPoints(seg);
    RebuildIfReady(p);
    session_.MarkDirty();
  }
  ImGui::EndDisabled();
  const char* axes[] = {"X", "Y", "Z"};
  ImGui::SetNextItemWidth(60);
  ImGui::Combo("##axis", &axis_, axes, 3);
  ImGui::SameLine();
  if (ImGui::Button("Straighten segment")) {
    b.StraightenSegment(seg, axes[axis_]);
    session_.MarkDirty();
  }
  ImGui::SameLine();
  if (ImGui::Button("Straighten curve")) {
    b.StraightenCurve(axes[axis_]);
    session_.MarkDirty();
  }
  ImGui::SetNextItemWidth(100);
  if (ImGui::InputInt("##angle", &p.RotationAngle)) session_.MarkDirty();
  ImGui::SameLine();
  if (ImGui::Button("Rotate path (degrees)")) {
    p.RotatePath();
    RebuildIfReady(p);
    session_.MarkDirty();
  }
  // The index has to match the order of the table below, where 0 is Z and 1 is X.
  int axis = p.Axis() == ExtrusionAxis::X ? 1 : 0;
  const char* extrude[] = {"Z", "X"};
  if (ImGui::Combo("Extrusion axis", &axis, extrude, 2)) {
    p.ChangeExtrusionAxis(extrude[axis]);
    session_.MarkDirty();
  }
  if (ImGui::Button("Update mesh")) {
    p.UpdateNewMesh();
    session_.MarkDirty();
  }
  ImGui::SameLine();
  if (ImGui::Button("Update collider")) {
    p.UpdateCollider();
    session_.MarkDirty();
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset collider")) {
    p.ResetCollider();
    session_.MarkDirty();
  }
  ImGui::SameLine();
  if (ImGui::Button("Disable collider")) {
    p.DisableCollider();
    session_.MarkDirty();
  }
  bool changed = false;
  // The results are joined with |= and not ||, because a short circuit would leave out the
  // remaining checkboxes once one had changed.
  changed |= ImGui::Checkbox("Use mesh collider", &p.UseMeshCollider);
  changed |= ImGui::Checkbox("Update mesh continuously", &p.editorData.updateMeshContinuously);
  changed |= ImGui::Checkbox("Normals", &p.editorData.drawNormals);
  ImGui::SameLine();
  changed |= ImGui::Checkbox("Tangents", &p.editorData.drawTangents);
  ImGui::SameLine();
  changed |= ImGui::Checkbox("Binormals", &p.editorData.drawBinormals);
  if (changed) session_.MarkDirty();
  int plane = plane_ == DragPlane::View ? 0 : 1;
  ImGui::TextUnformatted("Drag on:");
  ImGui::SameLine();
  ImGui::RadioButton("view plane", &plane, 0);
  ImGui::SameLine();
  ImGui::RadioButton("horizontal plane", &plane, 1);
  // HandleView passes the plane on when a drag begins, so the choice made here holds for the next
  // drag.
  plane_ = plane == 0 ? DragPlane::View : DragPlane::Horizontal;
  // The path can lose points by other means than this panel, so the index is checked before it is
  // used on b.points.
  if (selectedHandle_ >= b.NumPoints()) selectedHandle_ = -1;
  if (selectedHandle_ >= 0) {
    Vector3 v = b.points[selectedHandle_];
    // Points run anchor, control, control, anchor: 0, 3 and 6 are anchors, while 4 is a control
    // since 4 % 3 is 1.
    std::string label = (selectedHandle_ % 3 == 0 ? "Anchor " : "Control ") + std::to_string(selectedHandle_);
    if (ImGui::DragFloat3(label.c_str(), &v.x, 0.05f) && v.IsFinite()) {
      b.MovePoint(selectedHandle_, v);
      if (p.editorData.updateMeshContinuously) RebuildIfReady(p);
      session_.MarkDirty();
    }
    // Without continuous updates the mesh is rebuilt once, when the edit of the field ends, and
    // not at each step of it.
    if (ImGui::IsItemDeactivatedAfterEdit() && !p.editorData.updateMeshContinuously) RebuildIfReady(p);
  } else {
    ImGui::TextDisabled("Click a handle in the view to select and drag it.");
  }
  ImGui::End();
}

void EditorUi::DrawColliderPanel(MeshColliderOptimizer& m) {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(270, io.DisplaySize.y - 230), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(380, 220), ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Collider optimizer")) {
    ImGui::End();
    return;
  }
  MeshProperties& mp = m.mp;
  const char* modes[] = {"Precise pairing", "Fast pairing", "No pairing"};
  const char* styles[] = {"Hard edges", "Soft edges", "Hard and soft edges"};
  // The stored values index the name tables of three entries, so anything outside 0 to 2 is
  // clamped for display. The component's value changes when the user picks an entry.
  int mode = std::clamp(static_cast<int>(mp.connectingMode), 0, 2), style = std::clamp(static_cast<int>(mp.meshStyle), 0, 2);
  if (ImGui::Combo("Connecting mode", &mode, modes, 3)) mp.connectingMode = mode;
  // The negated comparison also catches NaN, for which a plain "< 0" would be false.
  if (ImGui::DragFloat("Factor", &mp.optimizationFactor, 0.02f, 0, 1e6f, "%.3f") && !(mp.optimizationFactor >= 0))
    mp.optimizationFactor = 0;
  ImGui::SameLine();
  ImGui::TextDisabled("(%d contractions)", ContractionsForFactor(mp.optimizationFactor));
  if (ImGui::Combo("Mesh style", &style, styles, 3)) mp.meshStyle = style;
  MeshCollider* collider = m.gameObject()->GetComponent<MeshCollider>();
  if (ImGui::Button("Simplify")) {
    // The initial mesh may be missing, because opening a scene calls GetInit just for components
    // that are enabled and active.
    if (!m.initMesh) m.GetInit();
    m.SimplifyMeshCollider(mp);
    session_.MarkDirty();
  }
  ImGui::SameLine();
  if (ImGui::Button("Reset")) {
    m.Reset();
    session_.MarkDirty();
  }
  ImGui::SameLine();
  if (ImGui::Button("Save")) {
    m.SaveOptimizedCollider();
    if (collider && collider->sharedMesh) {
      // Kept with the level: the next scene save writes it as a mesh asset.
      m.savedMesh = collider->sharedMesh;
      Status("collider mesh kept as savedMesh; save the scene to write it", false);
      session_.MarkDirty();
    }
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(!m.savedMesh);
  if (ImGui::Button("Load saved")) {
    if (!m.mCollider) m.GetInit();
    m.LoadSavedMesh(m.savedMesh);
    session_.MarkDirty();
  }
  ImGui::EndDisabled();
  auto info = [](const char* what, const MeshPtr& mesh) {
    if (mesh) ImGui::Text("%s: %s, %d triangles", what, mesh->name.empty() ? "(unnamed)" : mesh->name.c_str(), mesh->TriangleCount());
    else ImGui::Text("%s: none", what);
  };
  info("Initial mesh", m.initMesh);
  info("Collider mesh", collider ? collider->sharedMesh : nullptr);
  ImGui::End();
}

void EditorUi::DrawMessages() {
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 22 + io.DisplaySize.y * 0.65f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(260, io.DisplaySize.y * 0.35f - 22), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Messages")) {
    if (ImGui::SmallButton("Clear")) messages_.clear();
    ImGui::Separator();
    ImGui::BeginChild("##lines");
    for (const LogLine& l : messages_) {
      if (l.level == LogLevel::Error) ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
      else if (l.level == LogLevel::Warning) ImGui::PushStyleColor(ImGuiCol_Text, kWarnColour);
      ImGui::TextWrapped("%s", l.text.c_str());
      // Pops for any level but Plain, while the pushes above name Error and Warning. A further
      // level has to be handled in both places to keep the style stack balanced.
      if (l.level != LogLevel::Plain) ImGui::PopStyleColor();
    }
    // New lines are followed only while the list is at its end, so a user who has scrolled up to
    // read is not pulled down.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
  }
  ImGui::End();
}

void EditorUi::DrawClosePopup() {
  if (askClose_) {
    ImGui::OpenPopup("Unsaved changes");
    askClose_ = false;
  }
  if (ImGui::BeginPopupModal("Unsaved changes", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::Text("%s has unsaved changes.", session_.file().filename().string().c_str());
    if (ImGui::Button("Save and quit")) {
      std::string error;
      // If saving fails the editor stays open: the popup closes, the reason goes to the status
      // line, and the scene remains unsaved.
      if (session_.Save(&error)) quit_ = true;
      else Status(error, true);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Quit without saving")) {
      quit_ = true;
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

// Handles the mouse and the F key for the 3D view. A running drag has the input to itself and
// returns early. Otherwise a handle is picked under the pointer first, then the camera moves.
void EditorUi::HandleView() {
  ImGuiIO& io = ImGui::GetIO();
  PathObject* path = SelectedPath();
  Vector2 mouse = MousePixels();
  const float scale = PixelScale();
  auto project = [this](Vector3 w) { return session_.WorldToPixels(w); };

  // Comes before the WantCaptureMouse test, so a drag goes on when the pointer passes over a panel
  // and still notices the button being released.
  if (drag_.active()) {
    if (!path) {
      drag_ = HandleDrag();
    } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
      drag_.Cancel(path->bezier);
    } else if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      if (drag_.Update(path->bezier, session_.PointerRay(mouse))) {
        if (path->editorData.updateMeshContinuously) RebuildIfReady(*path);
        session_.MarkDirty();
      }
    } else if (drag_.End()) {
      // Rebuilds at the end of the drag, which brings the mesh up to date when continuous updates
      // are off.
      RebuildIfReady(*path);
    }
    return;
  }
  if (io.WantCaptureMouse) {
    hovered_ = -1;
    return;
  }
  // The pick radius is 10 display units turned into pixels, so it feels the same on dense screens:
  // 20 pixels at scale 2.
  hovered_ = path ? PickHandle(path->bezier, project, mouse, 10 * scale) : -1;
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && path) {
    // A click beside the handles stores -1 and so clears the handle selection.
    selectedHandle_ = hovered_;
    if (hovered_ >= 0) {
      Vector3 forward = session_.view().Rotation() * Vector3::Forward();
      drag_.Begin(path->bezier, hovered_, session_.PointerRay(mouse), forward, plane_);
    }
  }
  OrbitCamera& view = session_.view();
  Vector2 d(io.MouseDelta.x * scale, io.MouseDelta.y * scale);
  // Shift with the right button also pans, for mice without a middle button, and is tested before
  // the plain right button that orbits.
  bool panning = ImGui::IsMouseDown(ImGuiMouseButton_Middle) || (io.KeyShift && ImGui::IsMouseDown(ImGuiMouseButton_Right));
  // The height is given in framebuffer pixels like the mouse delta: 800 units at scale 2 are 1600.
  if (panning) view.Pan(d.x, d.y, io.DisplaySize.y * io.DisplayFramebufferScale.y);
  else if (ImGui::IsMouseDown(ImGuiMouseButton_Right)) view.Orbit(d.x, d.y);
  if (io.MouseWheel != 0) view.Zoom(io.MouseWheel);
  // Skipped while ImGui wants the keyboard, so typing an f into a text field does not move the
  // view.
  if (!io.WantCaptureKeyboard && LetterPressed('F')) {
    if (GameObject* o = session_.selected()) {
      Bounds b{o->transform()->position(), Vector3(1, 1, 1)};
      if (auto* r = o->GetComponent<MeshRenderer>()) r->GetWorldBounds(&b);
      view.Frame(b);
    }
  }
}

}  // namespace sb
