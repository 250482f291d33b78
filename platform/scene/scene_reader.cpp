// Reading scene and prefab files: every check before anything runs (scene_file.h).
#include "platform/scene/scene_file.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <map>
#include <set>

#include "platform/core/file_read.h"
#include "platform/core/game_object.h"
#include "platform/core/json_text.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/std_compat.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file_internal.h"

namespace sb {

using json = nlohmann::ordered_json;
using scene_file::ChildPath;
using scene_file::Meta;
using scene_file::PruneMeta;

// Each separator is added only once something stands before it, so an empty file name leaves no
// leading ": ". File "a.json" with no object and field "name" gives "a.json: name: " and then the
// message.
std::string SceneError::Text() const {
  std::string t = file;
  for (const std::string* part : {&object, &field})
    if (!part->empty()) t += (t.empty() ? "" : ": ") + *part;
  return t + (t.empty() ? "" : ": ") + message;
}

namespace {

// Error() adds a closing notice right behind the hundredth entry, so the list can grow past this
// number.
constexpr size_t kMaxErrors = 100;
// Compared with Ctx::depth, where a file's root objects stand at 0: depth 64 is still read and 65
// is refused. The limit bounds the recursion of ReadObject and ReadPrefab.
constexpr int kMaxDepth = 64;  // nesting of objects and prefabs
// Objects one load may create. Prefab instances multiply (a prefab of ten instances of a prefab of
// ten ...), so a few small files could otherwise ask for millions; the largest level holds a few
// hundred.
constexpr size_t kMaxObjects = 100000;

// Words for the "got ..." end of an error. The default case takes signed and unsigned integers; a
// fraction is told apart so that 1.5 in an int field reads "expected a whole number, got a number
// with a fraction".
std::string Describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return "a number with a fraction";
    default: return "a number";
  }
}

// Parses JSON; refuses duplicate keys, which a plain parse would silently drop, deep nesting and
// numbers beyond a double.
bool ParseJson(std::string_view text, const std::string& file, json* out, std::vector<SceneError>& errors) {
  // A syntax fault concerns the file as a whole, so object and field stay empty.
  JsonFault fault;
  if (ParseJsonText(text, out, &fault)) return true;
  errors.push_back({file, "", "", fault.After("malformed JSON")});
  return false;
}

bool ReadFileText(const std::filesystem::path& file, std::string* out, std::string* why) {
  return ReadRegularFile(file, out, why);
}

// Builds objects into a scene that is already in its build phase, in two passes. The Read methods
// create objects, set plain values and queue references in refs_; ResolveRefs then looks the
// queued ids up in ids_, once every object exists. One Loader serves the main file together with
// its prefabs and includes, so ids, the prefab cache, the object count and the error limit span
// the whole load. It borrows the scene and the error list, and both must outlive it.
class Loader {
 public:
  Loader(Scene& scene, std::vector<SceneError>& errors) : scene_(scene), errors_(errors) {}

  // Says which file is being read and how deep. It is passed by reference and copied with changes
  // on entering a child level, a prefab or an include, so nothing has to be restored on the way
  // back.
  struct Ctx {
    std::string file;    // for errors
    std::string prefix;  // prepended to ids written in this file ("" for the scene itself)
    // Grows by one per level of children and per prefab opened; an included file starts again at
    // 0.
    int depth = 0;
  };

  void ReadScene(const json& doc, const Ctx& ctx) { ReadSceneObjects(doc, ctx, true); }

  // Used for the main file and for included ones; nameTheScene is false for the latter, whose name
  // is still type-checked but does not replace the scene's.
  void ReadSceneObjects(const json& doc, const Ctx& ctx, bool nameTheScene) {
    // Error() returns void, so "return Error(...)" in the void methods here reports a fault and
    // leaves in one step.
    if (!doc.is_object()) return Error(ctx, "", "", "the file must hold one JSON object, not " + Describe(doc));
    CheckKeys(doc, {"format", "version", "name", "objects"}, ctx, "", "");
    // A wrong format or version ends the reading here, since the rest would be judged by rules
    // that do not apply to it.
    if (!CheckFormat(doc, kSceneFormat, ctx)) return;
    if (doc.contains("name") && !nameTheScene) {
      if (!doc["name"].is_string()) Error(ctx, "", "name", "expected a string, got " + Describe(doc["name"]));
    } else if (doc.contains("name")) {
      if (doc["name"].is_string()) scene_.name = doc["name"].get<std::string>();
      else Error(ctx, "", "name", "expected a string, got " + Describe(doc["name"]));
    }
    if (!doc.contains("objects")) return Error(ctx, "", "objects", "missing: a scene lists its root objects here");
    const json& objs = doc["objects"];
    if (!objs.is_array()) return Error(ctx, "", "objects", "expected a list of objects, got " + Describe(objs));
    for (size_t i = 0; i < objs.size() && !Full(); ++i) {
      GameObject* o = ReadObject(objs[i], nullptr, ctx, "", i);
      // Only the main file has an empty prefix. An included file is read with "include~N/", so its
      // own root objects cannot pull in further files.
      if (o && includes_ && includes_->after && ctx.prefix.empty() && !Full()) Include(*o, ctx);
    }
  }

  void SetIncludes(const SceneIncludes* includes) { includes_ = includes; }

  // Reads the root objects of the file a root object chooses right behind it (SceneIncludes).
  void Include(GameObject& root, const Ctx& ctx) {
    // The callback sees the root with its plain fields and assets set, but its references are
    // still queued: ResolveRefs has not run yet.
    SceneInclude choice = includes_->after(root);
    if (!choice.error.empty()) return Error(ctx, root.name, choice.field, choice.error);
    if (choice.path.empty()) return;
    std::filesystem::path file;
    std::string why, text;
    if (!ResolveAssetPath(choice.path, &file, &why)) return Error(ctx, root.name, choice.field, why);
    if (!ReadFileText(file, &text, &why))
      return Error(ctx, root.name, choice.field,
                   "\"" + choice.path + "\" " + why);
    json doc;
    if (!ParseJson(text, choice.path, &doc, errors_)) return;
    // The number keeps ids apart even when two roots include the same file: id "gate" becomes
    // "include~1/gate" the first time and "include~2/gate" the second. References in the file get
    // the same prefix, which keeps them inside it.
    const Ctx inner{choice.path, "include~" + std::to_string(++includes_read_) + "/", 0};
    ReadSceneObjects(doc, inner, /*nameTheScene=*/false);
  }

  // Reads a prefab file's root under parent. Null on errors.
  GameObject* ReadPrefab(std::string_view assetPath, Transform* parent, const Ctx& ctx, const std::string& where,
                         const std::string& objectPath) {
    std::string path(assetPath);
    // Checked before the file is opened, because a chain of different prefabs never trips the
    // "contains itself" test below.
    if (ctx.depth > kMaxDepth) {
      Error(ctx, objectPath, "prefab", "prefabs nest too deeply");
      return nullptr;
    }
    // prefabStack_ holds the prefabs being read right now, not those already finished. The same
    // prefab may therefore appear many times side by side, but not inside itself.
    for (const std::string& open : prefabStack_)
      if (open == path) {
        Error(ctx, objectPath, "prefab", "\"" + path + "\" contains itself");
        return nullptr;
      }
    const json* doc = LoadPrefabJson(path, ctx, objectPath);
    if (!doc) return nullptr;
    // From here on errors name the prefab file, and ids written in it get the instance's prefix.
    Ctx inner{path, where, ctx.depth + 1};
    prefabStack_.push_back(path);
    // The error path is taken from the live parents, so a fault inside the prefab is shown at its
    // place in the scene.
    GameObject* root = ReadObject((*doc)["root"], parent, inner, parent ? ParentPath(parent) : "", 0);
    prefabStack_.pop_back();
    return root;
  }

  // Reads a prefab as a document of its own, for validation: its root gets no parent, and its ids
  // keep the prefix of ctx.
  void ReadPrefabDocument(const json& doc, const Ctx& ctx, const std::string& path) {
    if (!CheckPrefabDoc(doc, ctx)) return;
    prefabStack_.push_back(path);
    ReadObject(doc["root"], nullptr, ctx, "", 0);
    prefabStack_.pop_back();
  }

  // Second pass, run once all objects exist, so a reference may point at an object further down
  // the file. Callers run it only after a first pass without errors; otherwise each object that
  // failed to load would cause follow-on errors at the references to it.
  void ResolveRefs() {
    for (PendingRef& r : refs_) {
      if (Full()) return;
      auto* comp = static_cast<Component*>(Object::Resolve(r.owner));
      if (!comp) continue;
      // The lookup uses the prefixed id, while the messages quote localId, the id as the file's
      // writer typed it.
      auto it = ids_.find(r.id);
      if (it == ids_.end()) {
        Error(r.ctx, r.object, r.field, "refers to \"" + r.localId + "\", which no object in the file has as its id");
        continue;
      }
      auto* target = static_cast<GameObject*>(Object::Resolve(it->second));
      Object* chosen = target;
      // A component reference names an object and a type. IsA lets a derived component stand for
      // its base type, and seen counts only components that match: with components A, B, A, type A
      // and index 1, the first A raises seen to 1, B is passed over and the second A is chosen.
      if (r.info->kind == FieldKind::ComponentRef) {
        chosen = nullptr;
        int seen = 0;
        for (auto& c : target->components()) {
          const ComponentType* t = c->Type();
          if (t && t->IsA(r.info->refType) && seen++ == r.index) {
            chosen = c.get();
            break;
          }
        }
        if (!chosen) {
          Error(r.ctx, r.object, r.field,
                "refers to \"" + r.localId + "\", which has no " +
                    (r.index ? "component " + std::to_string(r.index) + " of type " : "component of type ") +
                    r.info->refType);
          continue;
        }
      }
      // setRef has the last word on whether the object fits the field; a refusal becomes an error
      // like the others.
      if (!r.info->setRef(r.elem, chosen))
        Error(r.ctx, r.object, r.field, "refers to \"" + r.localId + "\", which is not a " + r.info->refType);
    }
  }

  // True once loading should stop: too many errors, or the object cap reached.
  bool Full() const { return errors_.size() >= kMaxErrors || capped_; }

 private:
  // A reference read but not yet resolved. It carries its own context and path because the file it
  // came from is no longer being read when ResolveRefs reports on it.
  struct PendingRef {
    Ctx ctx;
    std::string object, field;
    const FieldInfo* info;
    Handle owner;
    void* elem;
    // id is the full key into ids_ ("car/wheel"); localId is what the file says ("wheel").
    std::string id, localId;
    int index;
  };

  // The hundredth error brings the closing notice with it: the size goes from 99 to 100, the
  // second test holds and it becomes 101. After that both tests fail and later errors are dropped.
  void Error(const Ctx& ctx, const std::string& object, const std::string& field, const std::string& msg) {
    if (errors_.size() < kMaxErrors) errors_.push_back({ctx.file, object, field, msg});
    if (errors_.size() == kMaxErrors) errors_.push_back({ctx.file, "", "", "too many errors; stopped here"});
  }

  // Climbs from t to the root, putting each name in front: "Leaf", then "Child/Leaf", then
  // "Root/Child/Leaf". A null t gives an empty path.
  std::string ParentPath(Transform* t) {
    std::string p;
    for (; t; t = t->parent()) p = p.empty() ? t->gameObject()->name : t->gameObject()->name + "/" + p;
    return p;
  }

  // Reports each unknown key and lets the caller go on, so a misspelt key is named instead of
  // being silently ignored, and other faults still show up in the same run.
  void CheckKeys(const json& j, std::initializer_list<const char*> allowed, const Ctx& ctx, const std::string& object,
                 const std::string& where) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || it.key() == a;
      if (!ok) Error(ctx, object, where.empty() ? it.key() : where + "." + it.key(), "unknown key");
    }
  }

  // The version may be left out; when present it must be the exact integer. The type is tested
  // before get, because nlohmann throws when a string is read as a number.
  bool CheckFormat(const json& doc, std::string_view format, const Ctx& ctx) {
    if (!doc.contains("format") || !doc["format"].is_string() || doc["format"].get<std::string>() != format) {
      Error(ctx, "", "format", "expected \"" + std::string(format) + "\"");
      return false;
    }
    if (doc.contains("version") && (!doc["version"].is_number_integer() || doc["version"].get<int64_t>() != kSceneFormatVersion)) {
      Error(ctx, "", "version", "this program reads version " + std::to_string(kSceneFormatVersion));
      return false;
    }
    return true;
  }

  // True means that there is a root object to read, not that no error was found: an unknown key is
  // reported and still returns true.
  bool CheckPrefabDoc(const json& doc, const Ctx& ctx) {
    if (!doc.is_object()) {
      Error(ctx, "", "", "the file must hold one JSON object, not " + Describe(doc));
      return false;
    }
    CheckKeys(doc, {"format", "version", "root"}, ctx, "", "");
    if (!CheckFormat(doc, kPrefabFormat, ctx)) return false;
    if (!doc.contains("root") || !doc["root"].is_object()) {
      Error(ctx, "", "root", "a prefab holds one root object here");
      return false;
    }
    return true;
  }

  // Reads and parses each prefab once per Loader, however many instances use it. The returned
  // document belongs to prefabs_, and the pointer holds while nested prefabs are added, since
  // inserting into a std::map moves no existing entry.
  const json* LoadPrefabJson(const std::string& path, const Ctx& ctx, const std::string& objectPath) {
    if (auto it = prefabs_.find(path); it != prefabs_.end()) return it->second ? &*it->second : nullptr;
    // The empty slot is made before anything can fail. A prefab that turns out bad stays in the
    // map as null, and later instances of it get null without reading or reporting it again.
    auto& slot = prefabs_[path];
    std::filesystem::path file;
    std::string why, text;
    if (!ResolveAssetPath(path, &file, &why)) {
      Error(ctx, objectPath, "prefab", why);
      return nullptr;
    }
    if (!ReadFileText(file, &text, &why)) {
      Error(ctx, objectPath, "prefab", "\"" + path + "\" " + why);
      return nullptr;
    }
    json doc;
    if (!ParseJson(text, path, &doc, errors_)) return nullptr;
    Ctx pctx{path, "", ctx.depth + 1};
    // CheckPrefabDoc lets unknown keys through with true, so the error count is compared too. It
    // is taken here so that earlier faults elsewhere in the load do not refuse this prefab.
    size_t before = errors_.size();
    if (!CheckPrefabDoc(doc, pctx) || errors_.size() != before) return nullptr;
    slot = std::make_unique<json>(std::move(doc));
    return &*slot;
  }

  // Files the object under its prefixed id, for references and for saving. The wheel of a prefab
  // placed as "car" becomes "car/wheel", and a scene can refer to it by that id. Objects without
  // an id are skipped.
  void RegisterId(const json& j, GameObject* o, const Ctx& ctx, const std::string& path) {
    if (!j.contains("id")) return;
    const json& id = j["id"];
    if (!id.is_string() || id.get<std::string>().empty()) return Error(ctx, path, "id", "expected a non-empty string");
    std::string full = ctx.prefix + id.get<std::string>();
    // emplace leaves an existing entry alone, so on a duplicate the first object keeps the id and
    // the second is reported.
    if (!ids_.emplace(full, o->GetHandle()).second)
      return Error(ctx, path, "id", "\"" + id.get<std::string>() + "\" is used by two objects");
    // Replaces the whole entry, its prefab link included; ReadInstance therefore sets the link
    // after calling this.
    Meta()[o->InstanceId()] = {o->GetHandle(), full, ""};
  }

  // Creates the object first, then its properties, components and children, depth first, so
  // creation order is the order in the file. A null return means the object could not be made;
  // faults inside an object that was made are only reported, and the error list decides about the
  // load.
  GameObject* ReadObject(const json& j, Transform* parent, const Ctx& ctx, const std::string& parentPath, size_t index) {
    // Stands in for the path until the name is known: the third child of "Root" is "Root/#2".
    std::string fallback = ChildPath(parentPath, "#" + std::to_string(index));
    if (!j.is_object()) {
      Error(ctx, fallback, "", "expected an object, got " + Describe(j));
      return nullptr;
    }
    if (ctx.depth > kMaxDepth) {
      Error(ctx, fallback, "", "objects nest too deeply");
      return nullptr;
    }
    std::string name = "GameObject";
    if (j.contains("name")) {
      if (j["name"].is_string()) name = j["name"].get<std::string>();
      else Error(ctx, fallback, "name", "expected a string, got " + Describe(j["name"]));
    }
    const std::string path = ChildPath(parentPath, name);
    // Leaves before the object count: an instance creates nothing itself, and the prefab's own
    // objects are counted as they are read.
    if (j.contains("prefab")) return ReadInstance(j, parent, ctx, path, name);

    CheckKeys(j, {"id", "name", "tag", "layer", "active", "transform", "components", "children"}, ctx, path, "");
    // Object 100000 is still made and the next one is refused. Setting capped_ makes Full() true,
    // which stops the reading loops all the way up, and the inner test reports it only once.
    if (capped_ || ++created_ > kMaxObjects) {
      if (!capped_)
        Error(ctx, path, "",
              "the file makes more than " + std::to_string(kMaxObjects) +
                  " objects (with every prefab instance counted); nothing of it is loaded");
      capped_ = true;
      return nullptr;
    }
    GameObject* o = scene_.CreateObject(name, parent);
    RegisterId(j, o, ctx, path);
    ReadObjectProperties(j, *o, ctx, path);
    if (j.contains("components")) {
      const json& comps = j["components"];
      if (!comps.is_array()) Error(ctx, path, "components", "expected a list, got " + Describe(comps));
      else
        for (size_t i = 0; i < comps.size() && !Full(); ++i) ReadComponent(comps[i], *o, ctx, path, i);
    }
    if (j.contains("children")) {
      const json& kids = j["children"];
      if (!kids.is_array()) Error(ctx, path, "children", "expected a list, got " + Describe(kids));
      else {
        // A copy, so that the siblings all sit one level deeper and ctx keeps its depth for the
        // caller.
        Ctx deeper = ctx;
        ++deeper.depth;
        for (size_t i = 0; i < kids.size() && !Full(); ++i) ReadObject(kids[i], o->transform(), deeper, path, i);
      }
    }
    return o;
  }

  // tag, layer, active and transform: shared by objects and prefab instances.
  void ReadObjectProperties(const json& j, GameObject& o, const Ctx& ctx, const std::string& path) {
    // Keys that are absent change nothing. For a prefab instance this means the prefab's own tag,
    // layer, active flag and placement stand unless the instance gives others.
    if (j.contains("tag")) {
      if (j["tag"].is_string() && !j["tag"].get<std::string>().empty()) o.tag = j["tag"].get<std::string>();
      else Error(ctx, path, "tag", "expected a non-empty string, got " + Describe(j["tag"]));
    }
    if (j.contains("layer")) {
      const json& l = j["layer"];
      // An unsigned value too large for int64_t wraps to a negative one here, so it is refused as
      // well: 18446744073709551615 turns into -1.
      if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() <= 31) o.layer = l.get<int>();
      else Error(ctx, path, "layer", "expected a whole number from 0 to 31, got " + (l.is_number() ? l.dump() : Describe(l)));
    }
    if (j.contains("active")) {
      if (j["active"].is_boolean()) o.SetActive(j["active"].get<bool>());
      else Error(ctx, path, "active", "expected true or false, got " + Describe(j["active"]));
    }
    if (j.contains("transform")) ReadTransform(j["transform"], *o.transform(), ctx, path);
  }

  bool ReadNumbers(const json& v, size_t n, float* out, const Ctx& ctx, const std::string& path, const std::string& field,
                   size_t alt = 0) {
    if (!v.is_array() || (v.size() != n && v.size() != alt)) {
      Error(ctx, path, field,
            "expected a list of " + std::to_string(n) + (alt ? " or " + std::to_string(alt) : "") + " numbers, got " +
                (v.is_array() ? "a list of " + std::to_string(v.size()) : Describe(v)));
      return false;
    }
    // Stops at the first bad item. out may then hold the items before it, so callers use it only
    // when this returns true.
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) {
        Error(ctx, path, field, "item " + std::to_string(i) + " is " + Describe(v[i]) + ", not a number");
        return false;
      }
      // The range is checked after narrowing: 1e39 is a finite double, but becomes infinity as a
      // float.
      out[i] = static_cast<float>(v[i].get<double>());
      if (!std::isfinite(out[i])) {
        Error(ctx, path, field, "item " + std::to_string(i) + " is out of range");
        return false;
      }
    }
    return true;
  }

  // Takes either a quaternion [x, y, z, w] or an object with Euler angles. q is written only on
  // success, so a faulty value leaves the target as it was.
  bool ReadRotation(const json& v, Quaternion* q, const Ctx& ctx, const std::string& path, const std::string& field) {
    float f[4];
    if (v.is_object()) {
      CheckKeys(v, {"euler"}, ctx, path, field);
      if (!v.contains("euler")) {
        Error(ctx, path, field, "expected [x, y, z, w] or {\"euler\": [x, y, z]}");
        return false;
      }
      if (!ReadNumbers(v["euler"], 3, f, ctx, path, field + ".euler")) return false;
      *q = Quaternion::Euler(Vector3(f[0], f[1], f[2]));
      return true;
    }
    if (!ReadNumbers(v, 4, f, ctx, path, field)) return false;
    // The length is tested because normalising divides by it; near zero there is no direction left
    // to keep.
    float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3]);
    if (len < 1e-6f) {
      Error(ctx, path, field, "a rotation quaternion cannot be zero");
      return false;
    }
    // Normalised to a fixed point of Normalized(), so that the transform keeps it as it is and a
    // saved rotation reads back bit for bit.
    Quaternion r = Quaternion(f[0], f[1], f[2], f[3]).Normalized();
    // Rounding can make a second normalisation differ slightly from the first, so it is repeated
    // until a pass changes nothing, eight times at most. [0, 0, 0, 2] becomes [0, 0, 0, 1], and
    // the first pass already leaves the loop.
    for (int i = 0; i < 8; ++i) {
      Quaternion n = r.Normalized();
      if (n == r) break;
      r = n;
    }
    *q = r;
    return true;
  }

  // Each part is applied on its own, and only when it read without error; a part not given keeps
  // its current value.
  void ReadTransform(const json& t, Transform& tr, const Ctx& ctx, const std::string& path) {
    if (!t.is_object()) return Error(ctx, path, "transform", "expected an object, got " + Describe(t));
    CheckKeys(t, {"position", "rotation", "euler", "scale"}, ctx, path, "transform");
    float f[3];
    if (t.contains("position") && ReadNumbers(t["position"], 3, f, ctx, path, "transform.position"))
      tr.SetLocalPosition({f[0], f[1], f[2]});
    // Reported without leaving, so that faults inside either value are found in the same run.
    if (t.contains("rotation") && t.contains("euler"))
      Error(ctx, path, "transform", "give either rotation or euler, not both");
    Quaternion q;
    if (t.contains("rotation") && ReadRotation(t["rotation"], &q, ctx, path, "transform.rotation")) tr.SetLocalRotation(q);
    if (t.contains("euler") && ReadNumbers(t["euler"], 3, f, ctx, path, "transform.euler"))
      tr.SetLocalEulerAngles({f[0], f[1], f[2]});
    if (t.contains("scale") && ReadNumbers(t["scale"], 3, f, ctx, path, "transform.scale"))
      tr.SetLocalScale({f[0], f[1], f[2]});
  }

  void ReadComponent(const json& j, GameObject& o, const Ctx& ctx, const std::string& path, size_t index) {
    // Names the component by its place in the list until its type is known; after that errors use
    // "Type.field".
    std::string where = "components[" + std::to_string(index) + "]";
    if (!j.is_object()) return Error(ctx, path, where, "expected an object, got " + Describe(j));
    if (!j.contains("type") || !j["type"].is_string()) return Error(ctx, path, where + ".type", "missing: the component's type name");
    std::string typeName = j["type"].get<std::string>();
    CheckKeys(j, {"type", "enabled", "fields"}, ctx, path, typeName);
    if (typeName == "Transform") return Error(ctx, path, where, "the transform is given under \"transform\", not as a component");
    const ComponentType* type = ComponentRegistry::Get().Find(typeName);
    if (!type) return Error(ctx, path, typeName, "unknown component type");
    // Types with no create function exist only as bases, which references can name through IsA.
    if (!type->create) return Error(ctx, path, typeName, "an abstract component type cannot be placed");
    auto owned = type->create();
    // The raw pointer is taken before ownership moves to the object, as the component is still to
    // be filled in. The scene is building, so no callback sees it half set.
    Component* c = owned.get();
    o.AddComponent(std::move(owned));
    if (j.contains("enabled")) {
      if (j["enabled"].is_boolean()) c->SetEnabled(j["enabled"].get<bool>());
      else Error(ctx, path, typeName + ".enabled", "expected true or false, got " + Describe(j["enabled"]));
    }
    if (!j.contains("fields")) return;
    const json& fields = j["fields"];
    if (!fields.is_object()) return Error(ctx, path, typeName + ".fields", "expected an object, got " + Describe(fields));
    // An unknown field is skipped rather than ending the loop, so one run reports the faults of
    // the other fields too.
    for (auto it = fields.begin(); it != fields.end() && !Full(); ++it) {
      const FieldInfo* f = type->FindField(it.key());
      if (!f) {
        Error(ctx, path, typeName + "." + it.key(), "unknown field");
        continue;
      }
      ReadField(it.value(), *f, *c, ctx, path, typeName + "." + it.key(), ctx);
    }
  }

  // refCtx: where reference ids are looked up (the instance's file for prefab overrides).
  void ReadField(const json& v, const FieldInfo& f, Component& c, const Ctx& ctx, const std::string& path,
                 const std::string& field, const Ctx& refCtx) {
    // The member is reached as an untyped address; the field's kind tells ReadValue what type lies
    // behind it.
    void* member = f.address(c);
    if (!f.isList) return ReadValue(v, f, c, member, ctx, path, field, refCtx);
    if (!v.is_array()) return Error(ctx, path, field, "expected a list, got " + Describe(v));
    // The list gets its full length first, because the elements are read directly into their
    // places.
    f.listResize(member, v.size());
    for (size_t i = 0; i < v.size(); ++i)
      ReadValue(v[i], f, c, f.listElement(member, i), ctx, path, field + "[" + std::to_string(i) + "]", refCtx);
  }

  // Writes one value to e, which must point at the C++ type that f.kind stands for, as the casts
  // rely on it. A value of the wrong type or out of range is reported and leaves e untouched.
  void ReadValue(const json& v, const FieldInfo& f, Component& c, void* e, const Ctx& ctx, const std::string& path,
                 const std::string& field, const Ctx& refCtx) {
    auto wrong = [&](const char* expected) { Error(ctx, path, field, std::string("expected ") + expected + ", got " + Describe(v)); };
    float n[4];
    switch (f.kind) {
      case FieldKind::Bool:
        if (v.is_boolean()) *static_cast<bool*>(e) = v.get<bool>();
        else wrong("true or false");
        return;
      case FieldKind::Int: {
        bool fits = false;
        // nlohmann keeps non-negative integers as unsigned, and these are compared as such: read
        // as int64_t, 18446744073709551615 would be -1 and seem to fit.
        if (v.is_number_unsigned()) fits = v.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX);
        else if (v.is_number_integer()) fits = v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX;
        // Three outcomes: 7 is stored, 3000000000 is reported as too large for an int, and 7.0 is
        // refused as not a whole number, since the parser keeps it as a fraction.
        if (fits) *static_cast<int*>(e) = static_cast<int>(v.get<int64_t>());
        else if (v.is_number_integer()) Error(ctx, path, field, "the number " + v.dump() + " does not fit a 32-bit int");
        else wrong("a whole number");
        return;
      }
      case FieldKind::Float: {
        if (!v.is_number()) return wrong("a number");
        // Narrowed first and checked afterwards, as in ReadNumbers, because a finite double can
        // overflow a float.
        float x = static_cast<float>(v.get<double>());
        if (!std::isfinite(x)) return Error(ctx, path, field, "the number " + v.dump() + " is out of range");
        *static_cast<float*>(e) = x;
        return;
      }
      case FieldKind::String:
        if (v.is_string()) *static_cast<std::string*>(e) = v.get<std::string>();
        else wrong("a string");
        return;
      case FieldKind::Vector3:
        if (ReadNumbers(v, 3, n, ctx, path, field)) *static_cast<Vector3*>(e) = {n[0], n[1], n[2]};
        return;
      case FieldKind::Quaternion:
        ReadRotation(v, static_cast<Quaternion*>(e), ctx, path, field);
        return;
      case FieldKind::Color:
        // Alpha may be left out and is then 1: [1, 0.5, 0] gives (1, 0.5, 0, 1).
        if (ReadNumbers(v, 4, n, ctx, path, field, 3)) *static_cast<Color*>(e) = {n[0], n[1], n[2], v.size() == 4 ? n[3] : 1.0f};
        return;
      case FieldKind::ObjectRef:
      case FieldKind::ComponentRef: {
        if (v.is_null()) return;
        if (!v.is_object() || !v.contains("ref") || !v["ref"].is_string())
          return wrong("a reference {\"ref\": \"id\"} or null");
        CheckKeys(v, {"ref", "index"}, ctx, path, field);
        int index = 0;
        if (v.contains("index")) {
          // An index makes sense only where a component is wanted; on an object reference it is an
          // error, whatever its value.
          if (f.kind != FieldKind::ComponentRef || !v["index"].is_number_integer() || v["index"].get<int64_t>() < 0 ||
              v["index"].get<int64_t>() > 1000)
            return Error(ctx, path, field + ".index", "expected a component index from 0");
          index = v["index"].get<int>();
        }
        std::string local = v["ref"].get<std::string>();
        // Only queued here, as the target may not have been read yet; ResolveRefs writes the
        // member. The id gets the prefix of refCtx, the file in which the reference is written.
        refs_.push_back({ctx, path, field, &f, c.GetHandle(), e, refCtx.prefix + local, local, index});
        return;
      }
      case FieldKind::Asset: {
        if (v.is_null()) return;
        if (!v.is_string()) return wrong("an asset path or null");
        std::string why;
        std::shared_ptr<void> a = AssetRegistry::Get().Load(f.refType, v.get<std::string>(), &why);
        // One report per broken asset file, however many objects use it: the load fails either way.
        if (!a) {
          // The reason text is the key. The first use of a broken asset reports it, and later uses
          // with the same reason return quietly, with the load already failed.
          if (assetFaults_.insert(why).second) Error(ctx, path, field, why);
          return;
        }
        f.setAsset(e, std::move(a));
        return;
      }
    }
  }

  // Reads the prefab first and then lays the instance's own values over it, in this order: name,
  // id, properties, overrides. Components and children are not accepted as keys here; changes to
  // them go through overrides.
  GameObject* ReadInstance(const json& j, Transform* parent, const Ctx& ctx, const std::string& path, const std::string& name) {
    CheckKeys(j, {"prefab", "id", "name", "tag", "layer", "active", "transform", "overrides"}, ctx, path, "");
    if (!j["prefab"].is_string()) {
      Error(ctx, path, "prefab", "expected an asset path, got " + Describe(j["prefab"]));
      return nullptr;
    }
    std::string prefab = j["prefab"].get<std::string>();
    // An id that is not a string counts as missing at this point; RegisterId reports it below.
    // Without an id the prefix is numbered: in the scene file the first such instance gets "~1/",
    // the next "~2/".
    std::string localId = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
    // Ids inside the prefab live under the instance's id, so two instances never collide.
    std::string where = ctx.prefix + (localId.empty() ? "~" + std::to_string(++anonymous_) : localId) + "/";
    GameObject* root = ReadPrefab(prefab, parent, ctx, where, path);
    if (!root) return nullptr;
    // Without a name of its own the instance keeps the one the prefab gives its root.
    if (j.contains("name")) root->name = name;
    // Gives the root its id in the outer file. The prefab may have registered the same object
    // under an inner id before; both ids then lead to it, and saving sees this one.
    RegisterId(j, root, ctx, path);
    // The handle is set again because neither the instance nor the prefab's root need have an id,
    // in which case this line creates the entry, and PruneMeta judges an entry by its handle.
    Meta()[root->InstanceId()].handle = root->GetHandle();
    Meta()[root->InstanceId()].prefab = prefab;
    ReadObjectProperties(j, *root, ctx, path);
    if (!j.contains("overrides")) return root;
    const json& ov = j["overrides"];
    if (!ov.is_array()) {
      Error(ctx, path, "overrides", "expected a list, got " + Describe(ov));
      return root;
    }
    // Applied in list order, after the instance's own properties, so an override of the root's
    // position replaces the one given under "transform".
    for (size_t i = 0; i < ov.size() && !Full(); ++i) ApplyOverride(ov[i], *root, ctx, path, i);
    return root;
  }

  // Changes one value on one object of the instance: either a property (placement, name, tag,
  // layer, active) or a component's field. "object" is a path below the instance's root; left out
  // or empty, it means the root itself.
  void ApplyOverride(const json& o, GameObject& root, const Ctx& ctx, const std::string& path, size_t i) {
    std::string where = "overrides[" + std::to_string(i) + "]";
    if (!o.is_object()) return Error(ctx, path, where, "expected an object, got " + Describe(o));
    CheckKeys(o, {"object", "component", "index", "field", "property", "value"}, ctx, path, where);
    std::string target = o.contains("object") && o["object"].is_string() ? o["object"].get<std::string>() : "";
    if (o.contains("object") && !o["object"].is_string()) return Error(ctx, path, where + ".object", "expected a path of names");
    Transform* t = target.empty() ? root.transform() : root.transform()->Find(target);
    if (!t) return Error(ctx, path, where + ".object", "the prefab has no object \"" + target + "\"");
    std::string objPath = ChildPath(path, target);
    if (!o.contains("value")) return Error(ctx, objPath, where + ".value", "missing");
    const json& value = o["value"];
    if (o.contains("property")) {
      if (!o["property"].is_string()) return Error(ctx, objPath, where + ".property", "expected a name");
      std::string p = o["property"].get<std::string>();
      if (p == "position" || p == "rotation" || p == "euler" || p == "scale") {
        // Wrapped into a one-key object so that the value passes the same checks as in a normal
        // transform: position with [1, 2, 3] is read as {"position": [1, 2, 3]}.
        json tj = json::object();
        tj[p] = value;
        return ReadTransform(tj, *t, ctx, objPath);
      }
      // Handled here because ReadObjectProperties does not read names.
      if (p == "name") {
        if (value.is_string()) t->gameObject()->name = value.get<std::string>();
        else Error(ctx, objPath, "name", "expected a string, got " + Describe(value));
        return;
      }
      if (p == "tag" || p == "layer" || p == "active") {
        // The same wrapping, for the checks in ReadObjectProperties.
        json pj = json::object();
        pj[p] = value;
        return ReadObjectProperties(pj, *t->gameObject(), ctx, objPath);
      }
      return Error(ctx, objPath, where + ".property", "unknown property \"" + p + "\"");
    }
    if (!o.contains("component") || !o["component"].is_string() || !o.contains("field") || !o["field"].is_string())
      return Error(ctx, objPath, where, "an override names either a property or a component and a field");
    std::string typeName = o["component"].get<std::string>();
    int index = 0;
    if (o.contains("index")) {
      if (!o["index"].is_number_integer() || o["index"].get<int64_t>() < 0 || o["index"].get<int64_t>() > 1000)
        return Error(ctx, objPath, where + ".index", "expected a component index from 0");
      index = o["index"].get<int>();
    }
    Component* comp = nullptr;
    // Matches the exact type name, unlike ResolveRefs, which also accepts derived types. seen
    // counts matches only, so index 1 is the second component of that type on the object.
    int seen = 0;
    for (auto& c : t->gameObject()->components())
      if (c->TypeName() == typeName && seen++ == index) comp = c.get();
    if (!comp) return Error(ctx, objPath, typeName, "the prefab's object has no such component to override");
    const FieldInfo* f = comp->Type() ? comp->Type()->FindField(o["field"].get<std::string>()) : nullptr;
    if (!f) return Error(ctx, objPath, typeName + "." + o["field"].get<std::string>(), "unknown field");
    // Passes the context of the file holding the instance, so a reference in an override means an
    // id of that file: "door" written in the scene is the scene's door, not the prefab's.
    ReadField(value, *f, *comp, ctx, objPath, typeName + "." + f->name, ctx);
  }

  Scene& scene_;
  std::vector<SceneError>& errors_;
  // Full id, prefix included, to object, across all files of the load.
  std::map<std::string, Handle> ids_;
  std::vector<PendingRef> refs_;
  std::vector<std::string> prefabStack_;
  // Parsed prefabs by asset path; a null entry marks one that was refused.
  std::map<std::string, std::unique_ptr<json>> prefabs_;
  int anonymous_ = 0;
  const SceneIncludes* includes_ = nullptr;
  int includes_read_ = 0;
  // Counts the objects of prefabs and included files along with the main file's.
  size_t created_ = 0;
  bool capped_ = false;
  std::set<std::string> assetFaults_;  // reasons already reported
};

}  // namespace

namespace scene_file {

// The object belongs to scratch, which the caller must already have put in its build phase. Errors
// are dropped, as the caller needs to know only whether the prefab reads without any.
GameObject* ReadPrefabToCompare(Scene& scratch, const std::string& prefab, const std::string& idPrefix) {
  std::vector<SceneError> errors;
  Loader loader(scratch, errors);
  GameObject* fresh = loader.ReadPrefab(prefab, nullptr, {prefab, "", 0}, idPrefix, "");
  if (!fresh || !errors.empty()) return nullptr;
  loader.ResolveRefs();
  return errors.empty() ? fresh : nullptr;
}

}  // namespace scene_file

SceneLoadResult LoadSceneText(std::string_view text, const std::string& fileName, const SceneIncludes* includes) {
  SceneLoadResult r;
  // The table is shared by all loads, so entries of objects destroyed since the last one are
  // cleared before new ones are added.
  PruneMeta();
  json doc;
  if (!ParseJson(text, fileName, &doc, r.errors)) return r;
  auto scene = std::make_unique<Scene>();
  // Must come before the first object is created, since the build phase is what holds the
  // callbacks back.
  scene->BeginBuild();
  Loader loader(*scene, r.errors);
  loader.SetIncludes(includes);
  loader.ReadScene(doc, {fileName, "", 0});
  // Errors from the first pass skip the second, and any error from either keeps r.scene null.
  if (r.errors.empty()) loader.ResolveRefs();
  if (r.errors.empty()) r.scene = std::move(scene);
  // A refused scene is freed here without a single callback: nothing of it ever ran.
  return r;
}

SceneLoadResult LoadSceneFile(const std::filesystem::path& file, const SceneIncludes* includes) {
  std::string text, why;
  if (!ReadFileText(file, &text, &why)) {
    SceneLoadResult r;
    r.errors.push_back({file.string(), "", "", why});
    return r;
  }
  return LoadSceneText(text, file.string(), includes);
}

std::vector<SceneError> ValidateSceneOrPrefabFile(const std::filesystem::path& file, const SceneIncludes* includes) {
  std::vector<SceneError> errors;
  std::string text, why;
  if (!ReadFileText(file, &text, &why)) {
    errors.push_back({file.string(), "", "", why});
    return errors;
  }
  json doc;
  if (!ParseJson(text, file.string(), &doc, errors)) return errors;
  // Anything that does not declare the prefab format is checked as a scene, so a missing or
  // misspelt format is reported by the scene's own format check.
  if (doc.is_object() && doc.contains("format") && doc["format"] == std::string(kPrefabFormat)) {
    // Lives only for this check and is freed still in its build phase.
    Scene scratch;
    scratch.BeginBuild();
    Loader loader(scratch, errors);
    loader.ReadPrefabDocument(doc, {file.string(), "", 0}, file.string());
    if (errors.empty()) loader.ResolveRefs();
    return errors;
  }
  // Loaded without includes: the listed files are checked one by one below instead of being read
  // into this scene.
  SceneLoadResult r = LoadSceneText(text, file.string());
  if (!r.ok() || !includes || !includes->listed) return std::move(r.errors);
  // Each file a root object lists is a scene of its own, checked as one.
  std::set<std::string> seen;
  for (Transform* root : r.scene->roots())
    for (const std::string& listed : includes->listed(*root->gameObject())) {
      // Checked once per scene file, even when several roots list the same path.
      if (!seen.insert(listed).second) continue;
      std::filesystem::path f;
      std::string why;
      if (!ResolveAssetPath(listed, &f, &why)) {
        errors.push_back({file.string(), root->gameObject()->name, "", why});
        continue;
      }
      // Called without includes, so the lists of the listed files are not followed further.
      for (SceneError& e : ValidateSceneOrPrefabFile(f)) {
        // The file is opened by its resolved path, but the user knows it by its asset path; errors
        // from prefabs inside it already carry their own name.
        if (e.file == f.string()) e.file = listed;
        errors.push_back(std::move(e));
      }
    }
  return errors;
}

GameObject* InstantiatePrefab(std::string_view assetPath, Scene& scene, Transform* parent, std::vector<SceneError>* errors) {
  std::vector<SceneError> local;
  std::vector<SceneError>& errs = errors ? *errors : local;
  // The caller's list may already hold errors, so failure is judged by growth and not by
  // emptiness.
  const size_t before = errs.size();
  // A call made during an outer build leaves ending it to whoever began it.
  const bool wasBuilding = scene.building();
  // Build silently, so fields and references are in place before Awake; a bad prefab is taken
  // out again before anything of it ran.
  scene.BeginBuild();
  Loader loader(scene, errs);
  // Runs on across calls, so ids from separate instantiations differ: "instance~1/wheel", then
  // "instance~2/wheel".
  static int counter = 0;
  GameObject* root = loader.ReadPrefab(assetPath, parent, {std::string(assetPath), "", 0},
                                       "instance~" + std::to_string(++counter) + "/", "");
  if (errs.size() == before) loader.ResolveRefs();
  // A root can come back even though a field deep inside it was wrong, so both the error count and
  // the root are tested.
  const bool failed = errs.size() != before || !root;
  if (failed && root) Destroy(root);
  if (!wasBuilding) scene.EndBuild();
  // Errors are logged only when the caller passed no list to receive them.
  if (failed) {
    if (!errors)
      for (auto& e : local) Log::Error(e.Text());
    return nullptr;
  }
  // Records the prefab link that saving needs. The prefab's root may have no id and so no entry
  // yet, which is why the handle is set along with it.
  Meta()[root->InstanceId()].handle = root->GetHandle();
  Meta()[root->InstanceId()].prefab = std::string(assetPath);
  return root;
}

}  // namespace sb
