// EditorUi: the editor's Dear ImGui panels over an EditorSession: menu, scene tree, inspector,
// path tool, collider optimizer, messages; and the 3D view's mouse handling (orbit with the right
// button, pan with the middle button or Shift + right, zoom with the wheel, path handles with the
// left button). Draw runs inside the graphics backend's ImGui frame; SubmitOverlays runs before
// the renderer draws, since overlay lines are drawn with the scene.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "authoring/editor/editor_session.h"
#include "authoring/editor/path_handles.h"
#include "platform/core/log.h"

namespace sb {

class PathObject;
class MeshColliderOptimizer;
class Component;
struct FieldInfo;
struct FieldSlot;

class EditorUi {
 public:
  explicit EditorUi(EditorSession& session);
  ~EditorUi();
  EditorUi(const EditorUi&) = delete;
  EditorUi& operator=(const EditorUi&) = delete;

  void Draw();
  void SubmitOverlays();

  // The window asked to close: quits at once without unsaved changes, else asks first.
  void RequestClose();
  bool quitRequested() const { return quit_; }

 private:
  void DrawMenu();
  void DrawTree();
  void DrawInspector();
  void DrawObjectHeader(GameObject& o);
  void DrawComponent(Component& c, int index);
  void DrawField(const FieldInfo& f, Component& c);
  bool DrawValue(const FieldSlot& s, const char* label);
  void DrawPathTool(PathObject& p);
  void DrawColliderPanel(MeshColliderOptimizer& m);
  void DrawMessages();
  void DrawClosePopup();
  void HandleView();
  void SaveNow();
  void Status(std::string text, bool error);
  PathObject* SelectedPath() const;

  EditorSession& session_;
  HandleDrag drag_;
  int hovered_ = -1;
  int selectedHandle_ = -1;
  DragPlane plane_ = DragPlane::View;
  std::map<uint64_t, bool> expanded_;  // by object handle
  uint64_t revealed_ = 0;              // the selection whose parents were last unfolded
  std::string status_;
  bool statusError_ = false;
  std::deque<LogLine> messages_;
  int sink_ = 0;
  bool quit_ = false;
  bool askClose_ = false;
  int axis_ = 1;  // straighten axis: 0 X, 1 Y, 2 Z
};

}  // namespace sb
