// splashbreak-tool rebuild-meshes: every generated mesh of every course, rebuilt from what the
// course files saved: the path tool's meshes from the path records, the collider optimizer's
// collision meshes from their initial meshes and settings.
#pragma once

namespace sb {

// rebuild-meshes [--assets DIR] [--check] [SCENE...]: for every PathObject of the given scene
// files (by default scenes/Gameplay.json and every course it lists), extrudes its mesh again from
// its saved path and writes the mesh and its collision mesh over the files the scene refers to;
// then for every MeshColliderOptimizer the same for its collision mesh (authoring/collider/
// collider_rebuild.h).
// With --check nothing is written: each rebuilt mesh is compared with its file, every one that
// differs is named, and the exit code is 2 when any differs. 2 also for bad arguments or files.
int RunRebuildMeshesCommand(int argc, char** argv);

}  // namespace sb
