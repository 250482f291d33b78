#include "platform/render/material.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/log.h"
#include "platform/render/relative_path.h"
#include "platform/render/procedural_texture.h"

namespace sb {

MaterialPtr Material::Placeholder() {
  auto m = std::make_shared<Material>(Color(1, 0, 1), "Placeholder");
  m->unlit = true;
  m->isPlaceholder = true;
  return m;
}

MaterialPtr Material::Default() {
  static MaterialPtr m = std::make_shared<Material>(Color::White(), "Default");
  return m;
}

namespace {
using nlohmann::json;

Color ReadColor(const json& j) {
  if (!j.is_array() || j.size() < 3 || j.size() > 4) throw std::runtime_error("a colour is [r,g,b] or [r,g,b,a]");
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
}

Vector2 ReadVector2(const json& j) {
  if (!j.is_array() || j.size() != 2) throw std::runtime_error("expected [x,y]");
  return {j[0].get<float>(), j[1].get<float>()};
}

TexturePtr ReadTexture(const json& j, const std::string& assetsDir) {
  if (j.is_string()) {
    std::string rel = j.get<std::string>();
    if (!IsRelativeWithoutParent(rel)) throw std::runtime_error("mainTexture path must stay inside the assets folder");
    auto t = LoadTextureFile(assetsDir + "/" + rel);
    t->assetPath = rel;
    return t;
  }
  if (!j.is_object() || !j.contains("procedural")) throw std::runtime_error("mainTexture is a path or {\"procedural\":...}");
  std::string kind = j["procedural"].get<std::string>();
  int size = j.value("size", 64);
  if (size < 1 || size > 4096) throw std::runtime_error("procedural size must be 1..4096");
  Color a = j.contains("a") ? ReadColor(j["a"]) : Color::White();
  Color b = j.contains("b") ? ReadColor(j["b"]) : Color::Black();
  if (kind == "stripes")
    return procedural::Stripes(size, j.value("width", size / 8), a, b, j.value("horizontal", false),
                               j.value("diagonal", false));
  if (kind == "checker") return procedural::Checker(size, j.value("cell", size / 8), a, b);
  if (kind == "dots") return procedural::Dots(size, j.value("cell", size / 4), j.value("radius", size / 10.0f), a, b);
  if (kind == "gradient") return procedural::Gradient(1, size, a, b);
  throw std::runtime_error("unknown procedural texture \"" + kind + "\"");
}
}  // namespace

MaterialPtr LoadMaterialFile(const std::string& path, const std::string& assetsDir, std::string* error) {
  auto fail = [&](const std::string& why) {
    std::string msg = "material " + path + ": " + why + "; using the magenta placeholder";
    Log::Error(msg);
    if (error) *error = msg;
    auto m = Material::Placeholder();
    m->assetPath = path;
    return m;
  };
  std::ifstream in(path);
  if (!in) return fail("cannot open file");
  std::stringstream ss;
  ss << in.rdbuf();
  json j;
  try {
    j = json::parse(ss.str());
  } catch (const json::parse_error& e) {
    return fail(std::string("malformed JSON at byte ") + std::to_string(e.byte));
  }
  if (!j.is_object()) return fail("expected a JSON object");
  auto m = std::make_shared<Material>();
  m->assetPath = path;
  m->name = j.value("name", std::filesystem::path(path).stem().string());
  std::string field;
  try {
    field = "color";
    if (j.contains(field)) m->color = ReadColor(j[field]);
    field = "mainTextureScale";
    if (j.contains(field)) m->mainTextureScale = ReadVector2(j[field]);
    field = "mainTextureOffset";
    if (j.contains(field)) m->mainTextureOffset = ReadVector2(j[field]);
    field = "unlit";
    if (j.contains(field)) m->unlit = j[field].get<bool>();
    field = "castShadows";
    if (j.contains(field)) m->castShadows = j[field].get<bool>();
    field = "mainTexture";
    if (j.contains(field)) m->mainTexture = ReadTexture(j[field], assetsDir);
  } catch (const std::exception& e) {
    return fail("field \"" + field + "\": " + e.what());
  }
  return m;
}

}  // namespace sb
