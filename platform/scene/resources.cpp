/*
 * Loads sprites by bare name through the asset registry. LoadSprite builds the path under
 * "sprites/" and the registry either returns its cached sprite or calls DecodePng on the file.
 * Failures are logged and come back as null.
 */
#include "platform/scene/resources.h"

#include <stb_image.h>

#include <fstream>
#include <sstream>

#include "platform/core/log.h"
#include "platform/scene/assets.h"

namespace sb {

namespace {
std::shared_ptr<Sprite> DecodePng(const std::filesystem::path& file, const std::string& name, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  // An empty file that did open goes on to the decoder, which rejects it.
  if (!in && bytes.empty()) {
    *error = "cannot be opened";
    return nullptr;
  }
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds, so the copy below is w * h * 4 bytes: 512
  // for a 16 by 8 picture.
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                          &w, &h, &channels, 4);
  if (!pixels) {
    *error = std::string("not a readable picture (") + stbi_failure_reason() + ")";
    return nullptr;
  }
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->width = w;
  s->height = h;
  s->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return s;
}

std::string SpriteNameOf(const std::string& assetPath) {
  std::filesystem::path p(assetPath);
  return p.stem().string();
}
}  // namespace

void RegisterSceneAssetKinds() {
  AssetRegistry::Get().Register<Sprite>(
      [](const std::filesystem::path& file, const std::string& assetPath, std::string* error) {
        return DecodePng(file, SpriteNameOf(assetPath), error);
      },
      [](const Sprite& s) { return s.name.empty() ? std::string() : "sprites/" + s.name + ".png"; });
}

std::shared_ptr<Sprite> Resources::LoadSprite(std::string_view name) {
  // Repeating this only replaces the functions with the same ones, so callers need no setup step.
  RegisterSceneAssetKinds();
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name == "." || name == "..") {
    Log::Error("resources: \"" + std::string(name) + "\" is not a sprite name");
    return nullptr;
  }
  std::string why;
  auto a = AssetRegistry::Get().Load("sprite", "sprites/" + std::string(name) + ".png", &why);
  if (!a) {
    Log::Error("resources: no sprite \"" + std::string(name) + "\": " + why);
    return nullptr;
  }
  return std::static_pointer_cast<Sprite>(a);
}

}  // namespace sb
