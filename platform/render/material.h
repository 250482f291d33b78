// Material: the look of a surface. A shared asset: every renderer holding the same
// std::shared_ptr<Material> shows a change at once (what a level does to tile the hose texture).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/math.h"
#include "platform/render/texture.h"

namespace sb {

class Material {
 public:
  Material() = default;
  explicit Material(Color c, std::string n = "") : name(std::move(n)), color(c) {}

  std::string name;
  std::string assetPath;
  Color color = Color::White();
  TexturePtr mainTexture;  // null: plain colour
  Vector2 mainTextureScale{1, 1};
  Vector2 mainTextureOffset{0, 0};
  // Unlit materials ignore the light and fog (markers, sky props); shadows are still cast.
  bool unlit = false;
  bool castShadows = true;
  bool receiveShadows = true;
  // Casts from both sides: the shadow pass draws it without culling. For open surfaces (a tube
  // without caps, an extruded strip) whose back faces are what the light meets; every other
  // material casts from its front faces only, which halves what the shadow pass rasterises.
  bool twoSided = false;
  // True for the magenta stand-in given when a material file could not be read.
  bool isPlaceholder = false;

  // The magenta stand-in for a missing material or texture.
  static std::shared_ptr<Material> Placeholder();
  // White lit material, used when a renderer has none.
  static std::shared_ptr<Material> Default();
};

using MaterialPtr = std::shared_ptr<Material>;

// Reads a material file (JSON): {"color":[r,g,b,a], "mainTexture":"textures/x.png" or
// {"procedural":"stripes","size":64,"width":8,"a":[..],"b":[..]}, "mainTextureScale":[x,y],
// "mainTextureOffset":[x,y], "unlit":false, "castShadows":true, "twoSided":false}. Texture paths resolve against assetsDir and must
// stay inside it. On failure logs one error and returns the magenta placeholder (never null).
MaterialPtr LoadMaterialFile(const std::string& path, const std::string& assetsDir,
                             std::string* error = nullptr);

template <class T>
struct AssetKind;
template <>
struct AssetKind<Material> {
  static constexpr std::string_view name = "material";
};

}  // namespace sb
