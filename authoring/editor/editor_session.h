// EditorSession: one scene opened for editing in the engine, with the selection, the view camera
// and saving. Nothing of the scene runs: it is shown through Engine::ReplaceSceneForEditing, so no
// component gets Awake, OnEnable, Start or any update. Only the authoring components get what
// they need in the editor: a PathObject's path is reconnected to its mesh rebuild, and an enabled
// MeshColliderOptimizer takes its initial mesh (its enabling step).
//
// The view camera is an object of the editor's own in the scene, hidden from the tree and left
// out of every save; the renderer draws through it (Camera::SetMainOverride), so the scene's own
// cameras are never moved.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/editor/orbit_camera.h"
#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace sb {

class Camera;
class GameObject;

struct TreeRow {
  GameObject* object;
  int depth;  // 0 for a root
  bool hasChildren;
};

class EditorSession {
 public:
  explicit EditorSession(Engine& engine);
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // Loads a scene file for editing. On failure *error holds every problem (one per line) and the
  // scene being edited, if any, stays as it was.
  bool Open(const std::filesystem::path& file, std::string* error);
  bool isOpen() const { return open_; }
  const std::filesystem::path& file() const { return file_; }
  Scene& scene() { return engine_.scene(); }

  // The hierarchy in child-index order, without the editor's own objects. expanded decides
  // whether an object's children are listed (all are when it is empty).
  std::vector<TreeRow> Rows(const std::function<bool(const GameObject&)>& expanded = {}) const;
  bool IsEditorObject(const GameObject& o) const;

  void Select(GameObject* o);
  GameObject* selected() const;
  // The object's own active flag; its children follow in the hierarchy. Marks the scene changed.
  void SetActive(GameObject& o, bool active);

  // Unsaved changes: set by every edit the editor makes, cleared by a successful save.
  void MarkDirty() { dirty_ = true; }
  bool dirty() const { return dirty_; }

  // Writes the scene to file() (or to another file) through SaveSceneFile: meshes built in
  // memory are written as mesh assets first, the scene file is replaced atomically, and the
  // editor's own objects are left out. On failure *error says why, the file on disk is as it was,
  // and the scene in the editor and its unsaved state are kept.
  bool Save(std::string* error);
  bool SaveAs(const std::filesystem::path& file, std::string* error);

  // The view.
  OrbitCamera& view() { return view_; }
  // Places the view camera at the orbit camera's pose (call after changing view()).
  void ApplyView();
  Camera* viewCamera() const;
  // Pointer in screen pixels, origin top-left, y down (ImGui's convention).
  Ray PointerRay(Vector2 pixels) const;
  // World point to screen pixels, origin top-left, z the depth in front of the view.
  Vector3 WorldToPixels(Vector3 world) const;

  // End-of-frame work: frees what the editor destroyed this frame.
  void EndFrame();

 private:
  void CreateViewCamera();
  void StartView();
  void WakeAuthoringComponents();

  Engine& engine_;
  std::filesystem::path file_;
  bool open_ = false;
  bool dirty_ = false;
  Ref<GameObject> selected_;
  Ref<GameObject> camera_;
  OrbitCamera view_;
};

}  // namespace sb
