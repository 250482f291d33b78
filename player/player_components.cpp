#include "player/player_components.h"

#include <string>

#include "platform/anim/animator.h"
#include "platform/core/reflect.h"
#include "platform/physics/physics_world.h"
#include "platform/render/material.h"
#include "platform/render/mesh_io.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_components.h"
#include "platform/scene/assets.h"
#include "platform/ui/ui.h"
#include "player/facing.h"
#include "player/joystick_yeni.h"

namespace sb {
namespace {
// The player's prefabs refer to materials and built-in meshes by asset path. Until the module that
// owns those assets registers their kinds, read them with the renderer's own readers.
void RegisterRenderAssetKindsIfMissing() {
  AssetRegistry& assets = AssetRegistry::Get();
  if (!assets.HasKind(AssetKind<Material>::name)) {
    assets.Register<Material>(
        [](const std::filesystem::path& file, const std::string& assetPath, std::string* error) -> MaterialPtr {
          std::string why;
          MaterialPtr m = LoadMaterialFile(file.string(), AssetsDir().string(), &why);
          if (!m || m->isPlaceholder) {
            if (error) *error = why.empty() ? "not a readable material" : why;
            return nullptr;
          }
          m->assetPath = assetPath;
          return m;
        },
        [](const Material& m) { return m.assetPath; });
  }
  if (!assets.HasKind(AssetKind<Mesh>::name)) {
    assets.Register<Mesh>(
        [](const std::filesystem::path& file, const std::string& assetPath, std::string* error) -> MeshPtr {
          std::string why;
          MeshPtr m = LoadMeshFile(file.string(), &why);
          if (!m || IsPlaceholder(*m)) {
            if (error) *error = why.empty() ? "not a readable mesh" : why;
            return nullptr;
          }
          m->assetPath = assetPath;
          return m;
        },
        [](const Mesh& m) { return m.assetPath; },
        [](std::string_view name) -> MeshPtr {
          constexpr std::string_view prefix = "builtin:";
          return name.substr(0, prefix.size()) == prefix ? BuiltinMesh(name.substr(prefix.size())) : nullptr;
        });
  }
}
}  // namespace

void RegisterPlayerComponents() {
  RegisterAnimComponents();
  RegisterRenderAssetKindsIfMissing();
  ComponentRegistry& r = ComponentRegistry::Get();
  r.Register<JoystickYeni>();
  r.Register<JoystickYeniContacts>();
  r.Register<WaterControl>();
  r.Register<JoystickRotation>();
  r.Register<JoystickPlayerExample2>();
  r.Register<JoystickPlayerExample3>();
  r.Register<Rotate2>();
}

}  // namespace sb
