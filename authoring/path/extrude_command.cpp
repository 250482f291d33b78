/*
 * Runs the extrude command: it reads a path and a source mesh, repeats the mesh along the path and
 * writes the result as OBJ files, optionally storing it in a scene object as well. Arguments are
 * checked before any file is read, and the mesh is built in a free-standing extrusion whose log
 * output is captured and turned into a single failure message. The scene step comes last and
 * builds the mesh again inside the scene's own component. Success returns 0, and each failure goes
 * through one helper that prints a line and returns 2.
 */
#include "authoring/path/extrude_command.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/path/path_file.h"
#include "authoring/path/path_mesh_files.h"
#include "authoring/path/path_object.h"
#include "platform/core/file_replace.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/render/mesh_io.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file.h"

namespace sb {

namespace {

constexpr const char* kUsage =
    "usage: splashbreak-tool extrude --path PATH.json --mesh SOURCE.(obj|gltf|glb) [options]\n"
    "  --path FILE      the path: {\"points\": [[x,y,z], ...], \"position\": [x,y,z]}; 3n+1 points,\n"
    "                   anchor, control, control, anchor, ...; position is the object's (default 0,0,0)\n"
    "  --mesh FILE      the source mesh repeated along the path (with normals and texture coordinates)\n"
    "  --axis Z|X       the source axis that runs along the path (default Z)\n"
    "  --out FILE.obj   the generated mesh (default: extruded.obj)\n"
    "  --collider FILE  the collision mesh (default: the --out name with _collider)\n"
    "  --no-collider    build no collision mesh\n"
    "  --scene FILE --object NAME\n"
    "                   also put the path, the source mesh and the results into the PathObject of the\n"
    "                   named object in that scene (added when missing) and save the scene; the source\n"
    "                   mesh must lie inside the assets folder, the results go to meshes/paths/NAME.glb\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "splashbreak-tool extrude: %s\n", message.c_str());
  return 2;
}

// The asset path of a file inside the assets folder, or empty.
std::string AssetPathOf(const std::string& file) {
  std::error_code ec;
  // Canonical forms resolve links and ".." first, so the comparison below works on real locations;
  // the weak variant also accepts a path whose last parts do not exist.
  const auto root = std::filesystem::weakly_canonical(AssetsDir(), ec);
  const auto full = std::filesystem::weakly_canonical(file, ec);
  if (ec) return {};
  const auto rel = full.lexically_relative(root);
  // With the root /a/assets, /a/assets/m/x.glb gives m/x.glb, while /a/other/x.glb gives
  // ../other/x.glb and is refused. An empty result means the two paths have no relative form, such
  // as different drives.
  if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return {};
  // The generic form uses forward slashes, so the asset path reads the same on every platform.
  return rel.generic_string();
}

void PrintResult(const PathExtrusion& p) {
  std::printf("NumMeshes %d\n", p.bezier.NumMeshes);
  std::printf("NumMeshesPerSegment");
  for (int c : p.bezier.NumMeshesPerSegment) std::printf(" %d", c);
  std::printf("\nVertCount %d\n", p.VertCount);
  // Nine significant digits are enough to read a single-precision value back unchanged.
  std::printf("MeshWidth %.9g\nMeshLength %.9g\nMeshHeight %.9g\n", p.MeshWidth, p.MeshLength, p.MeshHeight);
}

// Collects what the path tool logs while it lives (nothing reaches stderr meanwhile), so the
// command reports a failure as one line and passes warnings on.
struct QuietLog {
  QuietLog() { Log::SetEchoToStderr(false); }
  // Echo is switched on rather than put back to an earlier state, so two of these must not
  // overlap.
  ~QuietLog() { Log::SetEchoToStderr(true); }
  // The first error, or empty; warnings are printed to stderr.
  std::string FirstError() const {
    // Call this once per capture, since each call prints the warnings again. They go straight to
    // stderr, which the disabled echo does not affect. Errors after the first are dropped.
    std::string first;
    for (const LogLine& l : capture.Lines()) {
      if (l.level == LogLevel::Warning) std::fprintf(stderr, "warning: %s\n", l.text.c_str());
      if (l.level == LogLevel::Error && first.empty()) first = l.text;
    }
    return first;
  }
  LogCapture capture;
};

int WriteIntoScene(const std::string& sceneFile, const std::string& objectName, const std::vector<Vector3>& points,
                   const std::string& meshFile, const std::string& axis, bool collider) {
  // Checked before the scene is loaded, because a scene refers to its source mesh by a path
  // relative to the assets folder.
  const std::string meshAsset = AssetPathOf(meshFile);
  if (meshAsset.empty())
    return Fail(meshFile + ": the source mesh must lie inside the assets folder (" + AssetsDir().string() +
                ") for a scene to refer to it");
  SceneLoadResult r = LoadSceneFile(sceneFile);
  if (!r.ok()) return Fail(r.errors.empty() ? sceneFile + ": cannot be loaded" : r.errors[0].Text());
  GameObject* o = r.scene->FindByName(objectName);
  if (!o) return Fail(sceneFile + ": no active object named \"" + objectName + "\"");
  std::string why;
  // The cast has no runtime check; it relies on the "mesh" type name yielding a Mesh. A null
  // result stays null and is caught below.
  auto source = std::static_pointer_cast<Mesh>(AssetRegistry::Get().Load("mesh", meshAsset, &why));
  if (!source) return Fail(why);
  auto* p = o->GetComponent<PathObject>();
  // An existing component is reused, so running the command again on the same object updates it
  // instead of adding a second one.
  if (!p) p = o->AddComponent<PathObject>();
  p->CreateNewPath();
  // Only the points are taken over: the position from the path file is not passed to this function
  // and does not move the scene object.
  p->bezier.points = points;
  p->mesh = source;
  p->ChangeExtrusionAxis(axis);
  p->UseMeshCollider = collider;
  std::string error;
  {
    // The error text is copied out while the capture is alive; when the block ends, echo is on
    // again for the saving steps.
    QuietLog log;
    p->UpdateNewMesh();
    error = log.FirstError();
  }
  // A logged error counts as failure even if a mesh was produced, so a doubtful result is not
  // saved.
  if (!error.empty() || !p->generatedMesh) return Fail(sceneFile + ": " + (error.empty() ? "no mesh built" : error));
  if (!collider) p->DisableCollider();
  // The meshes are saved before the scene, so if that fails the scene file on disk is left
  // untouched.
  if (!SavePathMeshes(*p, AssetsDir(), "meshes/paths", objectName, &why)) return Fail(why);
  if (!SaveSceneFile(*r.scene, sceneFile, &why)) return Fail(why);
  std::printf("wrote %s (object %s, meshes/paths/%s.glb)\n", sceneFile.c_str(), objectName.c_str(), objectName.c_str());
  return 0;
}

}  // namespace

int RunExtrudeCommand(int argc, char** argv) {
  std::string pathFile, meshFile, axis = "Z", out = "extruded.obj", colliderOut, sceneFile, objectName;
  bool collider = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value, so the loop does not read it as an option. Whatever follows is
    // taken, even text starting with "--"; null means the arguments ran out.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--no-collider") {
      collider = false;
    } else if (a == "--path" || a == "--mesh" || a == "--axis" || a == "--out" || a == "--collider" ||
               a == "--scene" || a == "--object") {
      // The assignment inside the condition is intended. An option given twice keeps its last
      // value.
      if (!(v = value())) return Fail(a + " needs a value");
      if (a == "--path") pathFile = v;
      else if (a == "--mesh") meshFile = v;
      else if (a == "--axis") axis = v;
      else if (a == "--out") out = v;
      else if (a == "--collider") colliderOut = v;
      else if (a == "--scene") sceneFile = v;
      else objectName = v;
    } else {
      std::fputs(kUsage, stderr);
      return Fail("unknown argument \"" + a + "\"");
    }
  }
  if (pathFile.empty() || meshFile.empty()) {
    std::fputs(kUsage, stderr);
    return Fail("--path and --mesh are required");
  }
  if (axis != "Z" && axis != "X") return Fail("--axis must be Z or X, not \"" + axis + "\"");
  // True when exactly one of the two is given.
  if (sceneFile.empty() != objectName.empty()) return Fail("--scene and --object go together");
  if (colliderOut.empty()) {
    std::filesystem::path c = out;
    // For example build/rail.obj gives build/rail_collider.obj, in the same folder.
    colliderOut = (c.parent_path() / (c.stem().string() + "_collider" + c.extension().string())).string();
  }
  RegisterPathComponents();

  std::vector<Vector3> points;
  Vector3 position;
  std::string why;
  if (!ReadPathFile(pathFile, &points, &position, &why)) return Fail(why);
  MeshPtr source = LoadMeshFile(meshFile, &why);
  // A mesh that IsPlaceholder recognises is refused like a null one. why may be empty in that
  // case, hence the fallback text.
  if (!source || IsPlaceholder(*source)) return Fail(why.empty() ? meshFile + ": not a readable mesh" : why);

  PathExtrusion p;
  p.position = position;
  p.CreateNewPath();
  p.bezier.points = points;
  p.mesh = source;
  p.ChangeExtrusionAxis(axis);
  p.UseMeshCollider = collider;
  std::string error;
  {
    QuietLog log;
    p.UpdateNewMesh();
    error = log.FirstError();
  }
  if (!error.empty() || !p.generatedMesh) return Fail(error.empty() ? "no mesh built" : error);
  PrintResult(p);
  std::vector<std::string> outputs = {out};
  // The order matches the meshes array below: index 0 is the mesh, index 1 the collider. The
  // second entry exists only when there is a collision mesh, so a null meshes[1] is never
  // dereferenced.
  if (collider && p.collisionMesh) outputs.push_back(colliderOut);
  // A path too short for one copy is not a failure: no OBJ file is written, but the scene step
  // below still runs if requested.
  if (p.bezier.NumMeshes == 0) {
    std::printf("the path is shorter than one copy of the mesh (%.9g long): nothing to write\n", p.MeshLength);
    // Files of an earlier run stay as they were: say so, rather than let them pass for this run's.
    for (const std::string& o : outputs) {
      std::error_code ec;
      if (std::filesystem::exists(o, ec)) std::printf("%s is left as it was (from an earlier run)\n", o.c_str());
    }
  } else {
    p.generatedMesh->name = std::filesystem::path(out).stem().string();
    if (outputs.size() > 1) p.collisionMesh->name = std::filesystem::path(colliderOut).stem().string();
    const Mesh* meshes[] = {p.generatedMesh.get(), p.collisionMesh.get()};
    std::vector<std::string> texts;
    // Every text is formatted before any file is touched, so a failure here leaves the disk as it
    // was. An empty text is the sign of failure.
    for (size_t i = 0; i < outputs.size(); ++i) {
      texts.push_back(FormatPathMeshObj(*meshes[i], &why));
      if (texts.back().empty()) return Fail(why);
    }
    // Both files or neither: a collider that cannot be written leaves no mesh file behind.
    std::vector<FileContent> files;
    for (size_t i = 0; i < outputs.size(); ++i) files.push_back({outputs[i], texts[i]});
    if (!ReplaceFilesTogether(files, ".writing", &why)) return Fail(why + "; nothing was written");
    for (size_t i = 0; i < outputs.size(); ++i)
      std::printf("wrote %s (%d vertices, %d triangles)\n", outputs[i].c_str(), meshes[i]->VertexCount(),
                  meshes[i]->TriangleCount());
  }
  // By now the OBJ files are written, and they stay in place even if the scene step fails and the
  // command returns 2.
  if (!sceneFile.empty()) return WriteIntoScene(sceneFile, objectName, points, meshFile, axis, collider);
  return 0;
}

}  // namespace sb
