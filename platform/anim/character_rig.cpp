/*
 * Assembles the character as a tree of empty joint objects with primitive meshes hung from them.
 * Build works from the hips outwards, because each joint needs its parent's transform. The joint
 * names are the ones RigBinding searches for in clips.cpp, so a renamed joint would no longer be
 * moved by any clip.
 */
#include "platform/anim/character_rig.h"

#include <memory>
#include <string>

#include "platform/core/reflect.h"
#include "platform/core/scene.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"

namespace sb {
namespace {
GameObject* Node(Scene& s, const std::string& name, Transform* parent, Vector3 localPos) {
  GameObject* o = s.CreateObject(name, parent);
  o->transform()->SetLocalPosition(localPos);
  return o;
}

// The visible piece of a part: a child of the joint, offset to hang from it.
void Piece(Scene& s, GameObject* joint, const std::string& name, std::shared_ptr<Mesh> mesh, Vector3 offset,
           const std::shared_ptr<Material>& m) {
  // The mesh sits on its own object below the joint, so turning the joint swings the piece about
  // the pivot instead of about its own centre.
  GameObject* o = Node(s, name, joint->transform(), offset);
  o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
  o->AddComponent<MeshRenderer>()->sharedMaterial = m;
}
}  // namespace

void CharacterRig::Describe(TypeBuilder<CharacterRig>& t) {
  t.Field("skinColor", &CharacterRig::skinColor);
  t.Field("shirtColor", &CharacterRig::shirtColor);
  t.Field("pantsColor", &CharacterRig::pantsColor);
  t.Field("tankColor", &CharacterRig::tankColor);
  t.Field("modelYaw", &CharacterRig::modelYaw);
}

void CharacterRig::Awake() { Build(); }

GameObject* CharacterRig::Build() {
  // Makes repeated calls harmless. A model that is already there comes back untouched, without the
  // colours or modelYaw applied.
  if (Transform* existing = transform()->Find("Model")) return existing->gameObject();
  Scene& s = *gameObject()->scene();
  // One material per colour is shared by all pieces that use it, so changing it later recolours
  // them together.
  auto skin = std::make_shared<Material>(skinColor, "CharacterSkin");
  auto shirt = std::make_shared<Material>(shirtColor, "CharacterShirt");
  auto pants = std::make_shared<Material>(pantsColor, "CharacterPants");
  auto tank = std::make_shared<Material>(tankColor, "CharacterTank");

  GameObject* model = Node(s, "Model", transform(), {});
  model->transform()->SetLocalEulerAngles({0, modelYaw, 0});
  GameObject* hips = Node(s, "Hips", model->transform(), {0, 0.88f, 0});
  Piece(s, hips, "Pelvis", Mesh::Cube({0.46f, 0.18f, 0.28f}), {0, 0, 0}, pants);
  for (int side = 0; side < 2; ++side) {
    float x = side == 0 ? -0.13f : 0.13f;
    // The leg joint is at 0.88 - 0.05 = 0.83. The thigh, 0.8 long and centred 0.4 lower, starts at
    // the joint, and the shoe's centre ends up at 0.04, which puts the sole about at the ground.
    GameObject* leg = Node(s, side == 0 ? "LegL" : "LegR", hips->transform(), {x, -0.05f, 0});
    Piece(s, leg, "Thigh", Mesh::Cube({0.19f, 0.8f, 0.2f}), {0, -0.4f, 0}, pants);
    Piece(s, leg, "Shoe", Mesh::Cube({0.2f, 0.1f, 0.3f}), {0, -0.79f, 0.05f}, shirt);
  }
  GameObject* torso = Node(s, "Torso", hips->transform(), {0, 0.08f, 0});
  Piece(s, torso, "Chest", Mesh::Cube({0.5f, 0.58f, 0.3f}), {0, 0.29f, 0}, shirt);
  Piece(s, torso, "Tank", Mesh::Cylinder(0.14f, 0.5f, 10), {0, 0.33f, -0.26f}, tank);
  // Heights add up along the tree: 0.88 + 0.08 + 0.62 puts the neck at 1.58 and the face's centre
  // at 1.75.
  GameObject* head = Node(s, "Head", torso->transform(), {0, 0.62f, 0});
  Piece(s, head, "Face", Mesh::Sphere(0.19f, 10, 8), {0, 0.17f, 0}, skin);
  Piece(s, head, "Cap", Mesh::Cube({0.4f, 0.08f, 0.42f}), {0, 0.31f, 0.04f}, tank);
  for (int side = 0; side < 2; ++side) {
    float x = side == 0 ? -0.33f : 0.33f;
    // Arms hang from the torso, so they follow its lean. At 0.33 the sleeve's inner side is at
    // 0.255, just clear of the chest's 0.25.
    GameObject* arm = Node(s, side == 0 ? "ArmL" : "ArmR", torso->transform(), {x, 0.52f, 0});
    Piece(s, arm, "Sleeve", Mesh::Cube({0.15f, 0.34f, 0.16f}), {0, -0.15f, 0}, shirt);
    Piece(s, arm, "Hand", Mesh::Cube({0.13f, 0.26f, 0.13f}), {0, -0.43f, 0}, skin);
  }
  return model;
}

}  // namespace sb
