// Scene and prefab files (JSON): reading with full validation, and writing back.
// docs/SCENE-FORMAT.md describes the format.
//
// A file is outside input. Loading checks everything (JSON syntax, keys, component types, field
// names and value types, references, ids, asset paths, prefabs) before anything runs: the scene is
// built silently (Scene::BeginBuild), references are resolved once every object exists, and any
// error refuses the whole scene. Each error names the file, the object path and the field.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/scene.h"

namespace sb {

struct SceneError {
  std::string file;     // as the user named it (asset path or file path)
  std::string object;   // "Root/Child/Leaf"; empty for the file as a whole
  std::string field;    // "Component.field", "transform.position", "prefab" ...; may be empty
  std::string message;
  // "file: object: field: message", leaving out the empty parts.
  std::string Text() const;
};

struct SceneLoadResult {
  std::unique_ptr<Scene> scene;  // null whenever errors is not empty
  std::vector<SceneError> errors;
  bool ok() const { return scene != nullptr; }
};

// What a game load adds to reading a scene file: a root object may pull a further scene file in.
// After each root object of the scene file is read (fields set, nothing run), `after` may name the
// asset path of a scene file whose root objects are then read in right behind that object, in the
// same build and with the same checks, as if they stood in the file there: creation order, and so
// the order of every lifecycle phase, is the file order with the included objects in place. The
// included file's ids are its own (its references stay inside it, as a prefab's do), and its
// errors name it. A choice with an error refuses the scene, naming that root object and field.
struct SceneInclude {
  std::string path;   // "" includes nothing
  std::string field;  // with error: the field of the root object that is wrong ("Course.Courses")
  std::string error;
};
struct SceneIncludes {
  std::function<SceneInclude(GameObject& root)> after;
  // Every file a root object could include (for validation); may be empty.
  std::function<std::vector<std::string>(GameObject& root)> listed;
};

// Reads a scene file. The scene comes back still building (Scene::building()): hand it to
// Engine::ReplaceScene, which activates it, or call EndBuild yourself. With includes, root objects
// may pull further files in (above); without, the file is read as it stands (the editor, saving).
SceneLoadResult LoadSceneFile(const std::filesystem::path& file, const SceneIncludes* includes = nullptr);
// The same from text; fileName is used in errors and to resolve nothing else.
SceneLoadResult LoadSceneText(std::string_view text, const std::string& fileName,
                              const SceneIncludes* includes = nullptr);

// Checks a scene or a prefab file (told apart by its "format") without keeping anything. With
// includes, every file a root object of a scene lists is checked too, as a scene of its own.
std::vector<SceneError> ValidateSceneOrPrefabFile(const std::filesystem::path& file,
                                                  const SceneIncludes* includes = nullptr);

// Writes a scene so that loading the file gives the same scene: objects with name, tag, layer,
// active flag, local placement, components with every field that differs from the type's
// default, and references as ids. Prefab instances are written as instances with overrides when
// only field values and the root's placement changed, else as plain objects.
std::string SceneToText(const Scene& scene);
bool SaveSceneFile(const Scene& scene, const std::filesystem::path& file, std::string* error);

// Builds a prefab (by asset path, "prefabs/Crate.json") into a live scene under parent, with
// callbacks as for any new object. Null, with errors, when the prefab is bad.
GameObject* InstantiatePrefab(std::string_view assetPath, Scene& scene, Transform* parent = nullptr,
                              std::vector<SceneError>* errors = nullptr);

inline constexpr std::string_view kSceneFormat = "splashbreak-scene";
inline constexpr std::string_view kPrefabFormat = "splashbreak-prefab";
inline constexpr int kSceneFormatVersion = 1;

}  // namespace sb
