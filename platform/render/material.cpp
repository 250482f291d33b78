/*
 * Turns a material's JSON file into a Material, and supplies the two built-in ones.
 * LoadMaterialFile reads and parses the text, fills a fresh Material field by field through the
 * typed Read helpers, and leaves the texture to ReadTexture, which either loads a picture below
 * the assets folder or generates one from parameters. A helper that meets a bad value throws
 * FieldError with the key path; LoadMaterialFile catches it and hands back a magenta placeholder,
 * so its callers get a material either way.
 */
#include "platform/render/material.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/file_read.h"
#include "platform/core/json_text.h"
#include "platform/core/log.h"
#include "platform/render/procedural_texture.h"
#include "platform/render/relative_path.h"

namespace sb {

// Makes a new object per call, because LoadMaterialFile writes the failed file's path into the one
// it gets.
MaterialPtr Material::Placeholder() {
  auto m = std::make_shared<Material>(Color(1, 0, 1), "Placeholder");
  m->unlit = true;
  m->isPlaceholder = true;
  return m;
}

// One shared object for the whole process: a caller that edits it changes the look of everything
// else drawn with it.
MaterialPtr Material::Default() {
  static MaterialPtr m = std::make_shared<Material>(Color::White(), "Default");
  return m;
}

namespace {
using nlohmann::json;

// A field that cannot be read; where is the key path ("mainTexture.size").
struct FieldError {
  std::string where, why;
};

std::string Kind(const json& j) { return j.type_name(); }

// The finite test comes after narrowing to float: 1e39 fits a double but becomes infinity as a
// float, and is refused.
float ReadFloat(const json& j, const std::string& where) {
  if (!j.is_number()) throw FieldError{where, "expected a number, got " + Kind(j)};
  const float f = static_cast<float>(j.get<double>());
  if (!std::isfinite(f)) throw FieldError{where, "the number " + JsonExcerpt(j) + " is out of range"};
  return f;
}

// The range is compared as a double before the conversion, so a number too large for int64_t is
// refused rather than wrapped. 3.0 is refused too, as JSON stores it as a float.
int ReadInt(const json& j, const std::string& where, int lo, int hi) {
  if (!j.is_number_integer() || j.get<double>() < lo || j.get<double>() > hi)
    throw FieldError{where, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                ", got " + JsonExcerpt(j)};
  return static_cast<int>(j.get<int64_t>());
}

bool ReadBool(const json& j, const std::string& where) {
  if (!j.is_boolean()) throw FieldError{where, "expected true or false, got " + Kind(j)};
  return j.get<bool>();
}

// Alpha defaults to 1 when three numbers are given. Components are not clamped, so values above 1
// pass through.
Color ReadColor(const json& j, const std::string& where) {
  if (!j.is_array() || j.size() < 3 || j.size() > 4) throw FieldError{where, "a colour is [r,g,b] or [r,g,b,a]"};
  return {ReadFloat(j[0], where), ReadFloat(j[1], where), ReadFloat(j[2], where), j.size() == 4 ? ReadFloat(j[3], where) : 1.0f};
}

Vector2 ReadVector2(const json& j, const std::string& where) {
  if (!j.is_array() || j.size() != 2) throw FieldError{where, "expected [x,y]"};
  return {ReadFloat(j[0], where), ReadFloat(j[1], where)};
}

// quiet: the caller reports faults itself, so a texture that cannot be read is not logged here.
TexturePtr ReadTexture(const json& j, const std::string& assetsDir, bool quiet) {
  const std::string where = "mainTexture";
  if (j.is_string()) {
    std::string rel = j.get<std::string>(), why;
    std::filesystem::path file;
    // Links are resolved first: a texture that leads out of the assets folder is never opened.
    if (!ResolveBelow(assetsDir, rel, "the assets folder", &file, &why)) throw FieldError{where, why};
    // A picture that cannot be read keeps the material, with the magenta stand-in as its texture.
    std::string unused;
    auto t = LoadTextureFile(file.string(), quiet ? &unused : nullptr);
    // Keeps the path as the material file wrote it, relative to the assets folder, not the
    // resolved one.
    t->assetPath = rel;
    return t;
  }
  if (!j.is_object() || !j.contains("procedural")) throw FieldError{where, "a path or {\"procedural\": ...}"};
  if (!j["procedural"].is_string()) throw FieldError{where + ".procedural", "expected a name, got " + Kind(j["procedural"])};
  const std::string kind = j["procedural"].get<std::string>();
  const int size = j.contains("size") ? ReadInt(j["size"], where + ".size", 1, 4096) : 64;
  const Color a = j.contains("a") ? ReadColor(j["a"], where + ".a") : Color::White();
  const Color b = j.contains("b") ? ReadColor(j["b"], where + ".b") : Color::Black();
  auto flag = [&](const char* key) { return j.contains(key) && ReadBool(j[key], where + "." + key); };
  // Stripe widths and cells divide pixel positions: at least one pixel.
  auto cells = [&](const char* key, int fallback) {
    // A given value may not exceed the texture size. The fallback can round down to nothing, as
    // with size 4, where 4 / 8 is 0, and is lifted to 1.
    return j.contains(key) ? ReadInt(j[key], where + "." + key, 1, size) : std::max(1, fallback);
  };
  if (kind == "stripes") return procedural::Stripes(size, cells("width", size / 8), a, b, flag("horizontal"), flag("diagonal"));
  if (kind == "checker") return procedural::Checker(size, cells("cell", size / 8), a, b);
  if (kind == "dots") {
    const int cell = cells("cell", size / 4);
    return procedural::Dots(size, cell, j.contains("radius") ? ReadFloat(j["radius"], where + ".radius") : size / 10.0f, a, b);
  }
  if (kind == "gradient") return procedural::Gradient(1, size, a, b);
  // The name is cut to 40 characters so that a huge string in the file cannot flood the message.
  throw FieldError{where + ".procedural", "unknown procedural texture \"" + kind.substr(0, 40) + "\""};
}
}  // namespace

MaterialPtr LoadMaterialFile(const std::string& path, const std::string& assetsDir, std::string* error) {
  // With error given the caller reports the fault (and decides what stands in); without, it is
  // logged here, once.
  auto fail = [&](const std::string& why) {
    if (error) *error = "material " + path + ": " + why;
    else Log::Error("material " + path + ": " + why + "; using the magenta placeholder");
    // The placeholder carries the requested path, so the material still tells which file it stands
    // for.
    auto m = Material::Placeholder();
    m->assetPath = path;
    return m;
  };
  std::string text, why;
  if (!ReadRegularFile(path, &text, &why)) return fail(why);
  json j;
  JsonFault fault;
  if (!ParseJsonText(text, &j, &fault)) return fail(fault.After("malformed JSON"));
  if (!j.is_object()) return fail("expected a JSON object");
  // Starts from the class defaults, and a key absent from the file leaves its default in place.
  auto m = std::make_shared<Material>();
  m->assetPath = path;
  try {
    if (j.contains("name")) {
      if (!j["name"].is_string()) throw FieldError{"name", "expected a string, got " + Kind(j["name"])};
      m->name = j["name"].get<std::string>();
    } else {
      // A file "materials/brick.json" without a name gives "brick".
      m->name = std::filesystem::path(path).stem().string();
    }
    if (j.contains("color")) m->color = ReadColor(j["color"], "color");
    if (j.contains("mainTextureScale")) m->mainTextureScale = ReadVector2(j["mainTextureScale"], "mainTextureScale");
    if (j.contains("mainTextureOffset")) m->mainTextureOffset = ReadVector2(j["mainTextureOffset"], "mainTextureOffset");
    if (j.contains("unlit")) m->unlit = ReadBool(j["unlit"], "unlit");
    if (j.contains("castShadows")) m->castShadows = ReadBool(j["castShadows"], "castShadows");
    if (j.contains("twoSided")) m->twoSided = ReadBool(j["twoSided"], "twoSided");
    // Read last, so a fault in one of the fields above ends the load before a texture file is
    // opened.
    if (j.contains("mainTexture")) m->mainTexture = ReadTexture(j["mainTexture"], assetsDir, error != nullptr);
  } catch (const FieldError& e) {
    // The half-filled material is dropped here; no field of it reaches the placeholder.
    return fail("field \"" + e.where + "\": " + e.why);
  }
  return m;
}

}  // namespace sb
