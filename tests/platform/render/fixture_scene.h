// The screenshot fixture: a grey ground plane, a red cube at the origin lit by a directional
// light from the upper left, and a camera looking down at it from the front. The cube sits at the
// centre of the picture.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/procedural_texture.h"
#include "platform/render/render_components.h"

namespace sb::test {

struct Fixture {
  MaterialPtr cubeMaterial, groundMaterial;
  GameObject* cube = nullptr;
  GameObject* camera = nullptr;
};

inline Fixture BuildFixtureScene(Engine& engine) {
  RegisterRenderComponents();
  Fixture f;
  Scene& s = engine.scene();
  f.camera = s.CreateObject("Main Camera");
  f.camera->tag = "MainCamera";
  auto* cam = f.camera->AddComponent<Camera>();
  cam->backgroundColor = Color(0.55f, 0.75f, 0.95f);
  f.camera->transform()->SetPosition({0, 4, -7});
  f.camera->transform()->LookAt({0, 0.5f, 0});

  GameObject* light = s.CreateObject("Sun");
  light->AddComponent<Light>();
  light->transform()->SetEulerAngles({50, 30, 0});

  GameObject* ground = s.CreateObject("Ground");
  ground->AddComponent<MeshFilter>()->sharedMesh = Mesh::Plane(20, 4);
  f.groundMaterial = std::make_shared<Material>(Color(1, 1, 1), "Ground");
  f.groundMaterial->mainTexture =
      procedural::Checker(64, 8, Color(0.55f, 0.6f, 0.55f), Color(0.45f, 0.5f, 0.45f));
  f.groundMaterial->mainTextureScale = {4, 4};
  ground->AddComponent<MeshRenderer>()->sharedMaterial = f.groundMaterial;

  f.cube = s.CreateObject("Cube");
  f.cube->AddComponent<MeshFilter>()->sharedMesh = Mesh::Cube();
  f.cubeMaterial = std::make_shared<Material>(Color(0.9f, 0.15f, 0.1f), "Red");
  f.cube->AddComponent<MeshRenderer>()->sharedMaterial = f.cubeMaterial;
  f.cube->transform()->SetPosition({0, 0.5f, 0});
  f.cube->transform()->SetEulerAngles({0, 30, 0});
  return f;
}

}  // namespace sb::test
