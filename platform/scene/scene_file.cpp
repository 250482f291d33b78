/*
 * Reads scene and prefab JSON files into live objects and writes scenes back, gathering readable
 * errors as it goes rather than stopping at the first one. A load parses the text, lets Loader
 * build objects while the scene is in its silent build state, then links references in a second
 * step, because an id may be defined after its first use. Any error refuses the whole load. A
 * table kept outside the objects remembers ids and prefab paths, and Saver consults it to write
 * the same ids again and to express an instance as its prefab plus the differences.
 */
#include "platform/scene/scene_file.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"
#include "platform/core/json_text.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/std_compat.h"
#include "platform/scene/assets.h"

namespace sb {

using json = nlohmann::ordered_json;

// Joins the parts that are not empty with ": ", so file "a.json", object "Root/Hand" and field
// "tag" give "a.json: Root/Hand: tag: " and then the message. With no parts set, the message
// stands alone without a leading separator.
std::string SceneError::Text() const {
  std::string t = file;
  for (const std::string* part : {&object, &field})
    if (!part->empty()) t += (t.empty() ? "" : ": ") + *part;
  return t + (t.empty() ? "" : ": ") + message;
}

namespace {

// Loading stops at this count. Loader::Error then adds one closing entry, so a list it fills from
// empty ends at 101.
constexpr size_t kMaxErrors = 100;
constexpr int kMaxDepth = 64;  // nesting of objects and prefabs
// Objects one load may create. Prefab instances multiply (a prefab of ten instances of a prefab of
// ten ...), so a few small files could otherwise ask for millions; the largest level holds a few
// hundred.
constexpr size_t kMaxObjects = 100000;

// What a loaded object was in its file; kept so that saving writes the same ids and prefab links.
struct ObjectMeta {
  // Tells whether the object still exists; PruneMeta drops the entry once this no longer resolves.
  Handle handle;
  // The full id with the prefixes of its enclosing instances, such as "a/hand" for "hand" inside
  // instance "a". Empty when the file gave none.
  std::string id;
  std::string prefab;  // set on the root of a prefab instance
};
// One table for the whole process, keyed by instance id and filled by loads for a later save to
// read. Nothing here locks it, so two threads must not load or save at the same time.
std::unordered_map<uint64_t, ObjectMeta>& Meta() {
  static std::unordered_map<uint64_t, ObjectMeta> m;
  return m;
}
// Destroying an object leaves its entry behind, so LoadSceneText calls this before each parsed
// scene to keep the table from growing with dead objects.
void PruneMeta() {
  std::erase_if(Meta(), [](const auto& e) { return Object::Resolve(e.second.handle) == nullptr; });
}
// Null for an object that got neither an id nor a prefab link, for instance one created in code.
// Callers must check for that.
const ObjectMeta* MetaOf(const GameObject& o) {
  auto it = Meta().find(o.InstanceId());
  return it == Meta().end() ? nullptr : &it->second;
}

// Words for the "got ..." half of error messages. The parser stores 1.0 as a floating number, so
// it is reported as having a fraction even though its value is whole; both integer kinds fall to
// the default.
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
  // The fault goes in with empty object and field, because no object is known before the text has
  // parsed.
  JsonFault fault;
  if (ParseJsonText(text, out, &fault)) return true;
  errors.push_back({file, "", "", fault.After("malformed JSON")});
  return false;
}

bool ReadFileText(const std::filesystem::path& file, std::string* out, std::string* why) {
  return ReadRegularFile(file, out, why);
}

// The shortest decimal that reads back as the same float, as a double for the JSON writer.
double NiceFloat(float f) {
  // Plain widening would print 0.1f as 0.10000000149011612. Going through the text "0.1" gives the
  // double 0.1, which prints as 0.1 and narrows back to the same float on load.
  char buf[32];
  ShortestFloatText(f, buf);
  return std::strtod(buf, nullptr);
}

json Vec(Vector3 v) { return json::array({NiceFloat(v.x), NiceFloat(v.y), NiceFloat(v.z)}); }
json Quat(const Quaternion& q) { return json::array({NiceFloat(q.x), NiceFloat(q.y), NiceFloat(q.z), NiceFloat(q.w)}); }

// An empty parent adds no slash, so root objects are plain "Root" and a child is "Root/Hand".
// Error paths and override paths are both built this way.
std::string ChildPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// ---------------------------------------------------------------- loading

class Loader {
 public:
  // Keeps references to the scene and the error list, so both must outlive the loader. The id
  // table and prefab cache belong to one loader and therefore to one load.
  Loader(Scene& scene, std::vector<SceneError>& errors) : scene_(scene), errors_(errors) {}

  // Where reading currently stands. It is passed by const reference and copied to change it, so
  // going down into children or a prefab never disturbs the caller's values.
  struct Ctx {
    std::string file;    // for errors
    std::string prefix;  // prepended to ids written in this file ("" for the scene itself)
    // Grows by one per level of children and also per prefab entered, so kMaxDepth bounds both
    // together. An included file starts again at 0.
    int depth = 0;
  };

  void ReadScene(const json& doc, const Ctx& ctx) { ReadSceneObjects(doc, ctx, true); }

  // Shared by the scene itself and by included files. An included file's name is still checked for
  // its type but does not replace the scene's name.
  void ReadSceneObjects(const json& doc, const Ctx& ctx, bool nameTheScene) {
    if (!doc.is_object()) return Error(ctx, "", "", "the file must hold one JSON object, not " + Describe(doc));
    CheckKeys(doc, {"format", "version", "name", "objects"}, ctx, "", "");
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
    // Full() is tested on each round, so a hopeless file ends soon after the limit instead of
    // being walked to its end.
    for (size_t i = 0; i < objs.size() && !Full(); ++i) {
      GameObject* o = ReadObject(objs[i], nullptr, ctx, "", i);
      // The prefix is empty just for the scene file itself. Included files have one, so their own
      // roots are never asked for a further include and includes cannot nest. The callback sees a
      // root whose plain fields and children are read but whose references are not linked yet.
      if (o && includes_ && includes_->after && ctx.prefix.empty() && !Full()) Include(*o, ctx);
    }
  }

  void SetIncludes(const SceneIncludes* includes) { includes_ = includes; }

  // Reads the root objects of the file a root object chooses right behind it (SceneIncludes).
  void Include(GameObject& root, const Ctx& ctx) {
    // Three outcomes: an error text is reported against the root, an empty path means this root
    // includes nothing, and otherwise the path is resolved and read.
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
    // The counter gives each included file its own id space: "hand" becomes "include~1/hand" in
    // the first and "include~2/hand" in the second, so one file included twice does not clash with
    // itself. References inside the file get the same prefix and stay within it.
    const Ctx inner{choice.path, "include~" + std::to_string(++includes_read_) + "/", 0};
    ReadSceneObjects(doc, inner, /*nameTheScene=*/false);
  }

  // Reads a prefab file's root under parent. Null on errors.
  GameObject* ReadPrefab(std::string_view assetPath, Transform* parent, const Ctx& ctx, const std::string& where,
                         const std::string& objectPath) {
    std::string path(assetPath);
    if (ctx.depth > kMaxDepth) {
      Error(ctx, objectPath, "prefab", "prefabs nest too deeply");
      return nullptr;
    }
    // The stack holds the prefabs being read right now, not those already finished. A prefab may
    // therefore appear many times side by side, while one that reaches itself through others is
    // refused here.
    for (const std::string& open : prefabStack_)
      if (open == path) {
        Error(ctx, objectPath, "prefab", "\"" + path + "\" contains itself");
        return nullptr;
      }
    const json* doc = LoadPrefabJson(path, ctx, objectPath);
    if (!doc) return nullptr;
    // The caller picks the id prefix for this instance in "where"; the prefab's file knows nothing
    // about it, which is what lets one cached document serve many instances.
    Ctx inner{path, where, ctx.depth + 1};
    // Push and pop must stay paired around the read. A path left on the stack would make the next
    // use of the same prefab look like a cycle.
    prefabStack_.push_back(path);
    GameObject* root = ReadObject((*doc)["root"], parent, inner, parent ? ParentPath(parent) : "", 0);
    prefabStack_.pop_back();
    return root;
  }

  // Used when the prefab file itself is the document being checked: the text is already parsed, so
  // its root is read directly without going through the cache.
  void ReadPrefabDocument(const json& doc, const Ctx& ctx, const std::string& path) {
    if (!CheckPrefabDoc(doc, ctx)) return;
    prefabStack_.push_back(path);
    ReadObject(doc["root"], nullptr, ctx, "", 0);
    prefabStack_.pop_back();
  }

  // Runs after the objects exist, so a reference may point forward in the file. Entries are
  // applied in the order they were queued: when an override names another object, its entry comes
  // after the prefab's own for that field and wins.
  void ResolveRefs() {
    for (PendingRef& r : refs_) {
      if (Full()) return;
      auto* comp = static_cast<Component*>(Object::Resolve(r.owner));
      if (!comp) continue;
      // Lookup uses the prefixed id while messages show localId, the text as the author of the
      // file wrote it.
      auto it = ids_.find(r.id);
      if (it == ids_.end()) {
        Error(r.ctx, r.object, r.field, "refers to \"" + r.localId + "\", which no object in the file has as its id");
        continue;
      }
      auto* target = static_cast<GameObject*>(Object::Resolve(it->second));
      Object* chosen = target;
      if (r.info->kind == FieldKind::ComponentRef) {
        chosen = nullptr;
        int seen = 0;
        for (auto& c : target->components()) {
          const ComponentType* t = c->Type();
          // seen rises just for components that match the type, since the && skips the rest. With
          // two matches and index 1, the first compares 0 to 1 and moves on, the second compares 1
          // to 1 and is taken. A derived type counts as a match, and Saver::WriteValue counts the
          // same way.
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
      // setRef answers false when the object found does not suit the field's type, and that
      // becomes the error.
      if (!r.info->setRef(r.elem, chosen))
        Error(r.ctx, r.object, r.field, "refers to \"" + r.localId + "\", which is not a " + r.info->refType);
    }
  }

  // True once loading should stop: too many errors, or the object cap reached.
  bool Full() const { return errors_.size() >= kMaxErrors || capped_; }

 private:
  // A reference seen while reading, kept until its target can exist. The owner is a handle, so an
  // entry whose component has gone is skipped instead of followed.
  struct PendingRef {
    Ctx ctx;
    std::string object, field;
    const FieldInfo* info;
    Handle owner;
    // Address of the field, or of one list element, that will receive the pointer. It lies inside
    // the owner component, which is why ResolveRefs resolves the owner first.
    void* elem;
    std::string id, localId;
    int index;
  };

  void Error(const Ctx& ctx, const std::string& object, const std::string& field, const std::string& msg) {
    if (errors_.size() < kMaxErrors) errors_.push_back({ctx.file, object, field, msg});
    // The first test may just have brought the count to the limit; the closing entry then takes it
    // past the limit, so neither test passes again and the note appears once.
    if (errors_.size() == kMaxErrors) errors_.push_back({ctx.file, "", "", "too many errors; stopped here"});
  }

  std::string ParentPath(Transform* t) {
    std::string p;
    // Walks from the object up to its root and puts each name in front, giving "Root/Arm/Hand" for
    // the hand.
    for (; t; t = t->parent()) p = p.empty() ? t->gameObject()->name : t->gameObject()->name + "/" + p;
    return p;
  }

  // An unknown key is an error, not a warning: a misspelt "postion" would otherwise load as an
  // object at its default place without a word. The scan goes on after a hit, so one pass reports
  // the other misspellings too.
  void CheckKeys(const json& j, std::initializer_list<const char*> allowed, const Ctx& ctx, const std::string& object,
                 const std::string& where) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || it.key() == a;
      if (!ok) Error(ctx, object, where.empty() ? it.key() : where + "." + it.key(), "unknown key");
    }
  }

  // The format string is required, while the version may be left out and must match when given.
  // Reading stops on a mismatch, because the other keys could mean something else.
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

  const json* LoadPrefabJson(const std::string& path, const Ctx& ctx, const std::string& objectPath) {
    // A null slot means this prefab already failed in this load. Its error has been reported once,
    // so later uses return null quietly and the list is not flooded by a prefab placed a hundred
    // times.
    if (auto it = prefabs_.find(path); it != prefabs_.end()) return it->second ? &*it->second : nullptr;
    // Creates the null slot before anything can fail, so each early return below leaves the
    // failure on record. References into a std::map stay valid while others are inserted.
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
    // CheckPrefabDoc still returns true after an unknown key, since CheckKeys just reports.
    // Comparing the error count catches that case, and such a document is not cached.
    size_t before = errors_.size();
    if (!CheckPrefabDoc(doc, pctx) || errors_.size() != before) return nullptr;
    slot = std::make_unique<json>(std::move(doc));
    return &*slot;
  }

  void RegisterId(const json& j, GameObject* o, const Ctx& ctx, const std::string& path) {
    if (!j.contains("id")) return;
    const json& id = j["id"];
    if (!id.is_string() || id.get<std::string>().empty()) return Error(ctx, path, "id", "expected a non-empty string");
    std::string full = ctx.prefix + id.get<std::string>();
    // emplace keeps the first holder of an id, so the duplicate is the one reported and earlier
    // references keep their meaning. Uniqueness is judged on the prefixed id: "hand" in two
    // instances is fine, twice in one file is not.
    if (!ids_.emplace(full, o->GetHandle()).second)
      return Error(ctx, path, "id", "\"" + id.get<std::string>() + "\" is used by two objects");
    // Replaces the whole entry and so clears its prefab path. ReadInstance has to set the link
    // after calling this.
    Meta()[o->InstanceId()] = {o->GetHandle(), full, ""};
  }

  // Builds one object and everything below it, or hands over to ReadInstance when a "prefab" key
  // is present. Null means nothing was created for this entry; faults in its fields or children
  // are reported but still return the object.
  GameObject* ReadObject(const json& j, Transform* parent, const Ctx& ctx, const std::string& parentPath, size_t index) {
    // Names the entry by position, such as "Root/#2" for the third child, for errors that come up
    // before a usable name has been read.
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
    // The branch comes before the object is counted: an instance creates nothing itself, and the
    // prefab's root is counted when it comes through here in turn.
    if (j.contains("prefab")) return ReadInstance(j, parent, ctx, path, name);

    CheckKeys(j, {"id", "name", "tag", "layer", "active", "transform", "components", "children"}, ctx, path, "");
    // Counts before creating, so object 100000 is still made and the next one trips the cap.
    // capped_ is tested first, so the message is given once, and it also makes Full() true to end
    // the surrounding loops.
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
        // A copy, so that siblings share one depth instead of each one adding to the next one's.
        Ctx deeper = ctx;
        ++deeper.depth;
        for (size_t i = 0; i < kids.size() && !Full(); ++i) ReadObject(kids[i], o->transform(), deeper, path, i);
      }
    }
    return o;
  }

  // tag, layer, active and transform: shared by objects and prefab instances.
  void ReadObjectProperties(const json& j, GameObject& o, const Ctx& ctx, const std::string& path) {
    if (j.contains("tag")) {
      // Each key is applied just when present and valid. An absent one leaves what the object
      // already has, which for an instance is the prefab's value.
      if (j["tag"].is_string() && !j["tag"].get<std::string>().empty()) o.tag = j["tag"].get<std::string>();
      else Error(ctx, path, "tag", "expected a non-empty string, got " + Describe(j["tag"]));
    }
    if (j.contains("layer")) {
      const json& l = j["layer"];
      // The integer test comes first, so 3.0 is refused although its value is whole. The range is
      // compared in 64 bits before narrowing, so a large number cannot wrap into 0 to 31.
      if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() <= 31) o.layer = l.get<int>();
      else Error(ctx, path, "layer", "expected a whole number from 0 to 31, got " + (l.is_number() ? l.dump() : Describe(l)));
    }
    if (j.contains("active")) {
      if (j["active"].is_boolean()) o.SetActive(j["active"].get<bool>());
      else Error(ctx, path, "active", "expected true or false, got " + Describe(j["active"]));
    }
    if (j.contains("transform")) ReadTransform(j["transform"], *o.transform(), ctx, path);
  }

  // out must have room for the longer of the two accepted lengths. Items are written as they are
  // read, so after a false return it may be partly filled and callers must not use it.
  bool ReadNumbers(const json& v, size_t n, float* out, const Ctx& ctx, const std::string& path, const std::string& field,
                   size_t alt = 0) {
    if (!v.is_array() || (v.size() != n && v.size() != alt)) {
      Error(ctx, path, field,
            "expected a list of " + std::to_string(n) + (alt ? " or " + std::to_string(alt) : "") + " numbers, got " +
                (v.is_array() ? "a list of " + std::to_string(v.size()) : Describe(v)));
      return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) {
        Error(ctx, path, field, "item " + std::to_string(i) + " is " + Describe(v[i]) + ", not a number");
        return false;
      }
      // JSON numbers arrive as doubles; 1e300 is a finite double but has no finite float, and the
      // check after the narrowing reports it.
      out[i] = static_cast<float>(v[i].get<double>());
      if (!std::isfinite(out[i])) {
        Error(ctx, path, field, "item " + std::to_string(i) + " is out of range");
        return false;
      }
    }
    return true;
  }

  // Takes either four quaternion numbers or {"euler": [x, y, z]}. q is written on success alone,
  // so a bad rotation leaves the target as it was.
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
    // A near-zero quaternion has no direction to normalise to, so dividing by its length would
    // give meaningless values; it is refused first.
    float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2] + f[3] * f[3]);
    if (len < 1e-6f) {
      Error(ctx, path, field, "a rotation quaternion cannot be zero");
      return false;
    }
    // Normalised to a fixed point of Normalized(), so that the transform keeps it as it is and a
    // saved rotation reads back bit for bit.
    Quaternion r = Quaternion(f[0], f[1], f[2], f[3]).Normalized();
    // One normalisation can leave a length a rounding step away from 1, and a second then changes
    // the last bits again. The loop ends once a round changes nothing, with 8 as the limit in case
    // two values keep alternating.
    for (int i = 0; i < 8; ++i) {
      Quaternion n = r.Normalized();
      if (n == r) break;
      r = n;
    }
    *q = r;
    return true;
  }

  void ReadTransform(const json& t, Transform& tr, const Ctx& ctx, const std::string& path) {
    if (!t.is_object()) return Error(ctx, path, "transform", "expected an object, got " + Describe(t));
    CheckKeys(t, {"position", "rotation", "euler", "scale"}, ctx, path, "transform");
    float f[3];
    if (t.contains("position") && ReadNumbers(t["position"], 3, f, ctx, path, "transform.position"))
      tr.SetLocalPosition({f[0], f[1], f[2]});
    // Both keys set the same thing, so no order between them is assumed. The error alone is enough
    // to refuse the file.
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
    std::string where = "components[" + std::to_string(index) + "]";
    if (!j.is_object()) return Error(ctx, path, where, "expected an object, got " + Describe(j));
    if (!j.contains("type") || !j["type"].is_string()) return Error(ctx, path, where + ".type", "missing: the component's type name");
    std::string typeName = j["type"].get<std::string>();
    CheckKeys(j, {"type", "enabled", "fields"}, ctx, path, typeName);
    // The transform already exists on the object and has its own key; accepting it here would add
    // a second one.
    if (typeName == "Transform") return Error(ctx, path, where, "the transform is given under \"transform\", not as a component");
    const ComponentType* type = ComponentRegistry::Get().Find(typeName);
    if (!type) return Error(ctx, path, typeName, "unknown component type");
    if (!type->create) return Error(ctx, path, typeName, "an abstract component type cannot be placed");
    // The component is handed to the object before its fields are read. The raw pointer taken in
    // between stays usable because ownership moves but the component does not.
    auto owned = type->create();
    Component* c = owned.get();
    o.AddComponent(std::move(owned));
    if (j.contains("enabled")) {
      if (j["enabled"].is_boolean()) c->SetEnabled(j["enabled"].get<bool>());
      else Error(ctx, path, typeName + ".enabled", "expected true or false, got " + Describe(j["enabled"]));
    }
    if (!j.contains("fields")) return;
    const json& fields = j["fields"];
    if (!fields.is_object()) return Error(ctx, path, typeName + ".fields", "expected an object, got " + Describe(fields));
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
    void* member = f.address(c);
    if (!f.isList) return ReadValue(v, f, c, member, ctx, path, field, refCtx);
    if (!v.is_array()) return Error(ctx, path, field, "expected a list, got " + Describe(v));
    // The list takes exactly the length in the file, so a list given in an override replaces the
    // prefab's list as a whole and is not merged with it.
    f.listResize(member, v.size());
    for (size_t i = 0; i < v.size(); ++i)
      ReadValue(v[i], f, c, f.listElement(member, i), ctx, path, field + "[" + std::to_string(i) + "]", refCtx);
  }

  // Stores one value at e, which is the field itself or one element of a list field; f.kind says
  // what type e points to. A value of the wrong kind is reported with the field's path and leaves
  // e untouched.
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
        // The unsigned case must come first: 18446744073709551615 read as int64_t turns into -1,
        // which would seem to fit. Values that pass here also convert cleanly in the assignment
        // below.
        if (v.is_number_unsigned()) fits = v.get<uint64_t>() <= static_cast<uint64_t>(INT_MAX);
        else if (v.is_number_integer()) fits = v.get<int64_t>() >= INT_MIN && v.get<int64_t>() <= INT_MAX;
        if (fits) *static_cast<int*>(e) = static_cast<int>(v.get<int64_t>());
        else if (v.is_number_integer()) Error(ctx, path, field, "the number " + v.dump() + " does not fit a 32-bit int");
        else wrong("a whole number");
        return;
      }
      case FieldKind::Float: {
        if (!v.is_number()) return wrong("a number");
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
        // Three numbers are accepted as well, with alpha taken as 1: [1, 0, 0] and [1, 0, 0, 1]
        // give the same colour.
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
          if (f.kind != FieldKind::ComponentRef || !v["index"].is_number_integer() || v["index"].get<int64_t>() < 0 ||
              v["index"].get<int64_t>() > 1000)
            return Error(ctx, path, field + ".index", "expected a component index from 0");
          index = v["index"].get<int>();
        }
        std::string local = v["ref"].get<std::string>();
        // The prefix turns a local name into a full id. From a scene, whose prefix is empty,
        // "a/hand" reaches object "hand" inside instance "a"; inside that prefab's own file plain
        // "hand" becomes the same "a/hand".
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
          if (assetFaults_.insert(why).second) Error(ctx, path, field, why);
          return;
        }
        f.setAsset(e, std::move(a));
        return;
      }
    }
  }

  // Reads the prefab first and then lays the instance's own keys over it, so the instance wins.
  // Overrides come last and can reach below the root.
  GameObject* ReadInstance(const json& j, Transform* parent, const Ctx& ctx, const std::string& path, const std::string& name) {
    CheckKeys(j, {"prefab", "id", "name", "tag", "layer", "active", "transform", "overrides"}, ctx, path, "");
    if (!j["prefab"].is_string()) {
      Error(ctx, path, "prefab", "expected an asset path, got " + Describe(j["prefab"]));
      return nullptr;
    }
    std::string prefab = j["prefab"].get<std::string>();
    std::string localId = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
    // Ids inside the prefab live under the instance's id, so two instances never collide.
    std::string where = ctx.prefix + (localId.empty() ? "~" + std::to_string(++anonymous_) : localId) + "/";
    GameObject* root = ReadPrefab(prefab, parent, ctx, where, path);
    if (!root) return nullptr;
    // Without a name of its own the instance keeps the name of the prefab's root; the variable
    // holds just a default for error paths then.
    if (j.contains("name")) root->name = name;
    RegisterId(j, root, ctx, path);
    // The handle is set again because RegisterId makes no entry when the instance has no id, and
    // an entry without a valid handle would be pruned. If the prefab's root is itself an instance,
    // the outer path replaces the inner one, so the outermost prefab is what gets saved.
    Meta()[root->InstanceId()].handle = root->GetHandle();
    Meta()[root->InstanceId()].prefab = prefab;
    ReadObjectProperties(j, *root, ctx, path);
    if (!j.contains("overrides")) return root;
    const json& ov = j["overrides"];
    if (!ov.is_array()) {
      Error(ctx, path, "overrides", "expected a list, got " + Describe(ov));
      return root;
    }
    for (size_t i = 0; i < ov.size() && !Full(); ++i) ApplyOverride(ov[i], *root, ctx, path, i);
    return root;
  }

  // Applies one change to an object inside the instance, named by its path from the root; no path
  // means the root itself. The change takes one of two forms: a property of the object, or a field
  // of one of its components.
  void ApplyOverride(const json& o, GameObject& root, const Ctx& ctx, const std::string& path, size_t i) {
    std::string where = "overrides[" + std::to_string(i) + "]";
    if (!o.is_object()) return Error(ctx, path, where, "expected an object, got " + Describe(o));
    CheckKeys(o, {"object", "component", "index", "field", "property", "value"}, ctx, path, where);
    std::string target = o.contains("object") && o["object"].is_string() ? o["object"].get<std::string>() : "";
    if (o.contains("object") && !o["object"].is_string()) return Error(ctx, path, where + ".object", "expected a path of names");
    // The path is looked up among the names as they are at this moment, so an override after a
    // rename has to use the new name. Saver orders its output with this in mind.
    Transform* t = target.empty() ? root.transform() : root.transform()->Find(target);
    if (!t) return Error(ctx, path, where + ".object", "the prefab has no object \"" + target + "\"");
    std::string objPath = ChildPath(path, target);
    if (!o.contains("value")) return Error(ctx, objPath, where + ".value", "missing");
    const json& value = o["value"];
    if (o.contains("property")) {
      if (!o["property"].is_string()) return Error(ctx, objPath, where + ".property", "expected a name");
      std::string p = o["property"].get<std::string>();
      if (p == "position" || p == "rotation" || p == "euler" || p == "scale") {
        // Wraps the value as if it stood in a transform, such as {"position": [1, 2, 3]}, so the
        // normal reader does the checks and both routes accept the same input.
        json tj = json::object();
        tj[p] = value;
        return ReadTransform(tj, *t, ctx, objPath);
      }
      if (p == "name") {
        if (value.is_string()) t->gameObject()->name = value.get<std::string>();
        else Error(ctx, objPath, "name", "expected a string, got " + Describe(value));
        return;
      }
      if (p == "tag" || p == "layer" || p == "active") {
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
    int seen = 0;
    for (auto& c : t->gameObject()->components())
      if (c->TypeName() == typeName && seen++ == index) comp = c.get();
    if (!comp) return Error(ctx, objPath, typeName, "the prefab's object has no such component to override");
    const FieldInfo* f = comp->Type() ? comp->Type()->FindField(o["field"].get<std::string>()) : nullptr;
    if (!f) return Error(ctx, objPath, typeName + "." + o["field"].get<std::string>(), "unknown field");
    ReadField(value, *f, *comp, ctx, objPath, typeName + "." + f->name, ctx);
  }

  Scene& scene_;
  std::vector<SceneError>& errors_;
  // Full id to object. An instance root can be found under two keys: its id in the outer file, and
  // its prefixed id from the prefab if the prefab gives one.
  std::map<std::string, Handle> ids_;
  std::vector<PendingRef> refs_;
  std::vector<std::string> prefabStack_;
  // Parsed prefab files by asset path, with null for one that failed. Each document has its own
  // allocation, so pointers into it hold while nested prefabs are added.
  std::map<std::string, std::unique_ptr<json>> prefabs_;
  int anonymous_ = 0;
  const SceneIncludes* includes_ = nullptr;
  int includes_read_ = 0;
  size_t created_ = 0;
  bool capped_ = false;
  // Keyed by the message text. Skipping a repeat cannot let a load through, because the first
  // report is already in the error list.
  std::set<std::string> assetFaults_;  // reasons already reported
};

}  // namespace

// fileName serves for messages; nothing is opened under that name. The result holds either a scene
// and no errors, or errors and no scene.
SceneLoadResult LoadSceneText(std::string_view text, const std::string& fileName, const SceneIncludes* includes) {
  SceneLoadResult r;
  PruneMeta();
  json doc;
  if (!ParseJson(text, fileName, &doc, r.errors)) return r;
  auto scene = std::make_unique<Scene>();
  // Has to come before the first object is created, so that nothing runs on half-read fields. No
  // EndBuild follows here: the scene is handed back still in the build state.
  scene->BeginBuild();
  Loader loader(*scene, r.errors);
  loader.SetIncludes(includes);
  loader.ReadScene(doc, {fileName, "", 0});
  // Linking is skipped after earlier errors, since an object that failed to load would bring a
  // false "no object has this id" for each reference to it.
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

// Checks a file by loading it for real into a scene that is then thrown away, so checking and
// loading cannot disagree about what is valid.
std::vector<SceneError> ValidateSceneOrPrefabFile(const std::filesystem::path& file, const SceneIncludes* includes) {
  std::vector<SceneError> errors;
  std::string text, why;
  if (!ReadFileText(file, &text, &why)) {
    errors.push_back({file.string(), "", "", why});
    return errors;
  }
  json doc;
  if (!ParseJson(text, file.string(), &doc, errors)) return errors;
  // Anything that is not marked as a prefab goes down the scene route, whose own format check
  // reports an unknown or missing format.
  if (doc.is_object() && doc.contains("format") && doc["format"] == std::string(kPrefabFormat)) {
    Scene scratch;
    scratch.BeginBuild();
    Loader loader(scratch, errors);
    loader.ReadPrefabDocument(doc, {file.string(), "", 0}, file.string());
    if (errors.empty()) loader.ResolveRefs();
    return errors;
  }
  // Loaded without the includes, so the callback that picks one file per root is not used. Each
  // listed file is checked below instead, not just the one a run would choose.
  SceneLoadResult r = LoadSceneText(text, file.string());
  if (!r.ok() || !includes || !includes->listed) return std::move(r.errors);
  // Each file a root object lists is a scene of its own, checked as one.
  std::set<std::string> seen;
  for (Transform* root : r.scene->roots())
    for (const std::string& listed : includes->listed(*root->gameObject())) {
      // Several roots may list the same file; it is checked and reported once.
      if (!seen.insert(listed).second) continue;
      std::filesystem::path f;
      std::string why;
      if (!ResolveAssetPath(listed, &f, &why)) {
        errors.push_back({file.string(), root->gameObject()->name, "", why});
        continue;
      }
      // The call passes no includes, so the files listed by those scenes are not followed and the
      // recursion ends after one level.
      for (SceneError& e : ValidateSceneOrPrefabFile(f)) {
        // Swaps the resolved path for the asset path the root listed, which is the name its author
        // knows.
        if (e.file == f.string()) e.file = listed;
        errors.push_back(std::move(e));
      }
    }
  return errors;
}

GameObject* InstantiatePrefab(std::string_view assetPath, Scene& scene, Transform* parent, std::vector<SceneError>* errors) {
  std::vector<SceneError> local;
  std::vector<SceneError>& errs = errors ? *errors : local;
  // The caller's list may already hold errors from earlier calls, so failure is judged by growth
  // and not by emptiness.
  const size_t before = errs.size();
  // When the scene is already being built, ending the build is left to whoever began it; ending it
  // here would start objects that are still incomplete.
  const bool wasBuilding = scene.building();
  // Build silently, so fields and references are in place before Awake; a bad prefab is taken
  // out again before anything of it ran.
  scene.BeginBuild();
  Loader loader(scene, errs);
  // Counts across calls, so the ids of two instances differ, "instance~1/hand" and
  // "instance~2/hand", and a later save can keep both.
  static int counter = 0;
  GameObject* root = loader.ReadPrefab(assetPath, parent, {std::string(assetPath), "", 0},
                                       "instance~" + std::to_string(++counter) + "/", "");
  if (errs.size() == before) loader.ResolveRefs();
  const bool failed = errs.size() != before || !root;
  // Must happen before EndBuild below, while the objects are still dormant.
  if (failed && root) Destroy(root);
  if (!wasBuilding) scene.EndBuild();
  if (failed) {
    if (!errors)
      for (auto& e : local) Log::Error(e.Text());
    return nullptr;
  }
  // Sets the handle as well, because a prefab root without an id has no entry yet.
  Meta()[root->InstanceId()].handle = root->GetHandle();
  Meta()[root->InstanceId()].prefab = std::string(assetPath);
  return root;
}

// ---------------------------------------------------------------- saving

namespace {

// Turns a scene into JSON in two steps: first ids for the objects that need one, then the object
// tree. It keeps pointers to the scene and the stored paths, so both must outlive it.
class Saver {
 public:
  // storedPaths: the paths to write for assets, by asset, where they differ from PathOf.
  explicit Saver(const Scene& scene, const std::map<const void*, std::string>* storedPaths = nullptr)
      : scene_(scene), stored_(storedPaths) {}

  json Write() {
    // Has to run first: a reference is written as the id of its target, and one to an object
    // without an id would come out as null.
    AssignIds();
    json doc = json::object();
    doc["format"] = std::string(kSceneFormat);
    doc["version"] = kSceneFormatVersion;
    if (!scene_.name.empty()) doc["name"] = scene_.name;
    json objs = json::array();
    for (Transform* r : scene_.roots())
      if (!r->gameObject()->IsDestroyed()) objs.push_back(WriteObject(*r->gameObject()));
    doc["objects"] = std::move(objs);
    return doc;
  }

 private:
  // Calls fn for each reference field and each element of a reference list, null ones included, so
  // fn has to check for null.
  template <class Fn>
  void ForEachRef(const GameObject& o, Fn fn) {
    for (auto& c : o.components()) {
      const ComponentType* t = c->Type();
      if (!t || c->IsDestroyed()) continue;
      for (const FieldInfo& f : t->fields) {
        if (f.kind != FieldKind::ObjectRef && f.kind != FieldKind::ComponentRef) continue;
        void* m = f.address(*c);
        size_t n = f.isList ? f.listSize(m) : 1;
        for (size_t i = 0; i < n; ++i) fn(f.getRef(f.isList ? f.listElement(m, i) : m));
      }
    }
  }

  // Gives ids in three passes: find out which objects are referred to, keep the ids known from
  // files, then invent the rest. Objects that nobody refers to and that had no id stay without
  // one, which keeps the file short.
  void AssignIds() {
    std::set<const GameObject*> referenced;
    scene_.ForEachObject([&](GameObject& o) {
      ForEachRef(o, [&](Object* target) {
        if (!target) return;
        if (auto* g = dynamic_cast<GameObject*>(target)) referenced.insert(g);
        else if (auto* c = dynamic_cast<Component*>(target)) referenced.insert(c->gameObject());
      });
    });
    std::set<std::string> used;
    // Ids from the file first, so they survive a save; then new ones for referenced objects.
    scene_.ForEachObject([&](GameObject& o) {
      const ObjectMeta* m = MetaOf(o);
      // If two objects carry the same remembered id, the first keeps it; the other gets a new one
      // below if it is referenced.
      if (m && !m->id.empty() && used.insert(m->id).second) ids_[&o] = m->id;
    });
    scene_.ForEachObject([&](GameObject& o) {
      if (ids_.count(&o) || !referenced.count(&o)) return;
      std::string base = o.name.empty() ? "object" : o.name;
      std::string id = base;
      // Tries the plain name and then adds numbers: three referenced objects named "Hand" become
      // "Hand", "Hand-2" and "Hand-3". Ids from the file are already in used, so a new one never
      // takes theirs.
      for (int n = 2; !used.insert(id).second; ++n) id = base + "-" + std::to_string(n);
      ids_[&o] = id;
    });
  }

  // Tries the short prefab form first and falls back to writing the object in full, which drops
  // its prefab link. The fallback goes through the children one by one, so an instance further
  // down can still be written as one.
  json WriteObject(const GameObject& o) {
    if (const ObjectMeta* m = MetaOf(o); m && !m->prefab.empty()) {
      json inst;
      if (WriteInstance(o, m->prefab, &inst)) return inst;
    }
    json j = json::object();
    if (auto it = ids_.find(&o); it != ids_.end()) j["id"] = it->second;
    j["name"] = o.name;
    // Values that a new object has anyway are left out, and the loader leaves absent keys alone,
    // so the two sides must agree on these defaults.
    if (o.tag != "Untagged") j["tag"] = o.tag;
    if (o.layer != 0) j["layer"] = o.layer;
    if (!o.activeSelf()) j["active"] = false;
    const Transform& t = *o.transform();
    json tj = json::object();
    if (t.localPosition() != Vector3::Zero()) tj["position"] = Vec(t.localPosition());
    if (t.localRotation() != Quaternion::Identity()) tj["rotation"] = Quat(t.localRotation());
    if (t.localScale() != Vector3::One()) tj["scale"] = Vec(t.localScale());
    if (!tj.empty()) j["transform"] = std::move(tj);
    json comps = json::array();
    for (auto& c : o.components()) {
      // The transform is among the components but has its own key above, and ReadComponent refuses
      // it in this list.
      if (c->IsDestroyed() || dynamic_cast<Transform*>(c.get())) continue;
      comps.push_back(WriteComponent(*c));
    }
    if (!comps.empty()) j["components"] = std::move(comps);
    json kids = json::array();
    for (Transform* k : t.children())
      if (!k->gameObject()->IsDestroyed()) kids.push_back(WriteObject(*k->gameObject()));
    if (!kids.empty()) j["children"] = std::move(kids);
    return j;
  }

  json WriteComponent(Component& c) {
    json j = json::object();
    j["type"] = std::string(c.TypeName());
    if (!c.enabled()) j["enabled"] = false;
    const ComponentType* t = c.Type();
    if (!t) return j;
    Component* def = Default(*t);
    json fields = json::object();
    for (const FieldInfo& f : t->fields) {
      json v = WriteField(f, c);
      // Compares the JSON of both sides, so it works for any field kind without a separate
      // comparison. If no default can be made, each field is written.
      if (def && WriteField(f, *def) == v) continue;  // only what differs from a new component
      fields[f.name] = std::move(v);
    }
    if (!fields.empty()) j["fields"] = std::move(fields);
    return j;
  }

  // Creates one untouched component per type and keeps it for the whole save. A type that cannot
  // be created is stored as null, so it is not tried again.
  Component* Default(const ComponentType& t) {
    auto it = defaults_.find(t.name);
    if (it != defaults_.end()) return it->second.get();
    auto d = t.create ? t.create() : nullptr;
    Component* raw = d.get();
    defaults_[t.name] = std::move(d);
    return raw;
  }

  json WriteField(const FieldInfo& f, Component& c) {
    void* m = f.address(c);
    if (!f.isList) return WriteValue(f, m);
    json a = json::array();
    for (size_t i = 0, n = f.listSize(m); i < n; ++i) a.push_back(WriteValue(f, f.listElement(m, i)));
    return a;
  }

  json WriteValue(const FieldInfo& f, void* e) {
    switch (f.kind) {
      case FieldKind::Bool: return *static_cast<bool*>(e);
      case FieldKind::Int: return *static_cast<int*>(e);
      case FieldKind::Float: {
        float x = *static_cast<float*>(e);
        return std::isfinite(x) ? json(NiceFloat(x)) : json(nullptr);
      }
      case FieldKind::String: return *static_cast<std::string*>(e);
      case FieldKind::Vector3: return Vec(*static_cast<Vector3*>(e));
      case FieldKind::Quaternion: return Quat(*static_cast<Quaternion*>(e));
      case FieldKind::Color: {
        const Color& c = *static_cast<Color*>(e);
        return json::array({NiceFloat(c.r), NiceFloat(c.g), NiceFloat(c.b), NiceFloat(c.a)});
      }
      case FieldKind::ObjectRef:
      case FieldKind::ComponentRef: {
        // A target that has been destroyed is written as null, since it will not be in the file.
        Object* target = f.getRef(e);
        if (!target || target->IsDestroyed()) return nullptr;
        const GameObject* owner = dynamic_cast<GameObject*>(target);
        int index = 0;
        if (auto* comp = dynamic_cast<Component*>(target)) {
          owner = comp->gameObject();
          for (auto& other : owner->components()) {
            if (other.get() == comp) break;
            const ComponentType* t = other->Type();
            // Counts the matching components ahead of the target. For the second of two matches
            // this gives 1, which ResolveRefs counts off again; 0 is left out of the file as the
            // default.
            if (t && t->IsA(f.refType)) ++index;
          }
        }
        // While an instance is compared with its fresh copy, a reference inside the copy points to
        // the copy's objects. Replacing them with their real partners makes equal links come out
        // as the same id, and so not as a difference.
        if (remap_ && owner)
          if (auto m = remap_->find(owner); m != remap_->end()) owner = m->second;
        auto it = ids_.find(owner);
        // A target in another scene cannot be named in this file and becomes null.
        if (!owner || owner->scene() != &scene_ || it == ids_.end()) return nullptr;
        json r = {{"ref", it->second}};
        if (index) r["index"] = index;
        return r;
      }
      case FieldKind::Asset: {
        std::shared_ptr<void> a = f.getAsset(e);
        // A path in stored_ wins over the registry's. An empty one stands for an asset with
        // nothing to write and gives null.
        if (stored_ && a)
          if (auto it = stored_->find(a.get()); it != stored_->end())
            return it->second.empty() ? json(nullptr) : json(it->second);
        std::string p = AssetRegistry::Get().PathOf(f.refType, a);
        return p.empty() ? json(nullptr) : json(p);
      }
    }
    return nullptr;
  }

  // Shared by Pair and WriteInstance, so that position i means the same component in both.
  static std::vector<Component*> LiveComponents(const GameObject& o) {
    std::vector<Component*> out;
    for (auto& c : o.components())
      if (!c->IsDestroyed() && !dynamic_cast<Transform*>(c.get())) out.push_back(c.get());
    return out;
  }
  static std::vector<Transform*> LiveChildren(const Transform& t) {
    std::vector<Transform*> out;
    for (Transform* k : t.children())
      if (!k->gameObject()->IsDestroyed()) out.push_back(k);
    return out;
  }

  // Pairs the instance with a fresh copy of its prefab; false when their shapes differ.
  bool Pair(const GameObject& real, const GameObject& fresh, std::vector<std::pair<const GameObject*, const GameObject*>>& pairs) {
    auto rc = LiveComponents(real), fc = LiveComponents(fresh);
    if (rc.size() != fc.size()) return false;
    for (size_t i = 0; i < rc.size(); ++i)
      if (rc[i]->TypeName() != fc[i]->TypeName() || rc[i]->enabled() != fc[i]->enabled()) return false;
    auto rk = LiveChildren(*real.transform()), fk = LiveChildren(*fresh.transform());
    if (rk.size() != fk.size()) return false;
    pairs.emplace_back(&real, &fresh);
    for (size_t i = 0; i < rk.size(); ++i)
      if (!Pair(*rk[i]->gameObject(), *fk[i]->gameObject(), pairs)) return false;
    return true;
  }

  // Writes a prefab instance as the prefab plus overrides. False when the instance can no longer
  // be told that way (objects or components added or removed, a component switched off, ids that
  // no longer follow the instance, sibling names that make a path ambiguous).
  bool WriteInstance(const GameObject& root, const std::string& prefab, json* out) {
    auto idIt = ids_.find(&root);
    const std::string rootId = idIt == ids_.end() ? "" : idIt->second;
    Scene scratch;
    scratch.BeginBuild();
    std::vector<SceneError> errs;
    Loader loader(scratch, errs);
    // Reads the prefab again from its file, so differences are measured against what the file says
    // now. Using the instance's own id as the prefix gives the copy the ids the real objects
    // should have.
    GameObject* fresh = loader.ReadPrefab(prefab, nullptr, {prefab, "", 0}, rootId.empty() ? "~save/" : rootId + "/", "");
    if (!fresh || !errs.empty()) return false;
    // The copy's references must be linked too; left null, they would differ from the real ones
    // and turn into needless overrides.
    loader.ResolveRefs();
    if (!errs.empty()) return false;
    std::vector<std::pair<const GameObject*, const GameObject*>> pairs;
    if (!Pair(root, *fresh, pairs)) return false;
    std::map<const GameObject*, const GameObject*> remap;
    std::map<const GameObject*, std::string> rel;  // fresh object -> path of prefab names
    for (auto& [r, f] : pairs) remap[f] = r;
    rel[fresh] = "";
    for (auto& [r, f] : pairs) {
      if (f == fresh) continue;
      const GameObject* parent = f->transform()->parent()->gameObject();
      // The parent's path is already there because pairs lists parents before children. For a hand
      // below an arm it gives "Arm/Hand", without the root's name, as Transform::Find expects.
      rel[f] = ChildPath(rel[parent], f->name);
      // An override finds its object by path. With two siblings named "Hand", the path leads to
      // one object, so the other fails this test and the instance is written in full.
      if (fresh->transform()->Find(rel[f]) != f->transform()) return false;
      auto id = ids_.find(r);
      const ObjectMeta* fm = MetaOf(*f);
      // An id inside the instance is not written, so it must come back by itself on load: "a/hand"
      // does when the root's id is "a" and the prefab calls the object "hand". With no id on the
      // root, any id inside rules out the short form.
      if (id != ids_.end() && (rootId.empty() || !fm || fm->id != id->second)) return false;
    }
    // Points at a local map and is set for the comparisons below alone. A return added before it
    // is cleared would leave it dangling for the objects written next.
    remap_ = &remap;
    json j = json::object();
    j["prefab"] = prefab;
    if (!rootId.empty()) j["id"] = rootId;
    j["name"] = root.name;
    // Renames are held apart from the other overrides. If "Arm" became "Limb" first, an override
    // for "Arm/Hand" would no longer find its object.
    json overrides = json::array(), renames = json::array();
    for (auto& pair : pairs) {
      const GameObject* r = pair.first;
      const GameObject* f = pair.second;
      const bool isRoot = f == fresh;
      // The same difference goes to one of two places: for the root it is a key of the instance
      // itself, for an object below it is an entry in the override list with a path.
      auto prop = [&](const char* name, json value) {
        if (isRoot) {
          j[name] = std::move(value);
          return;
        }
        json o = {{"object", rel[f]}, {"property", name}, {"value", std::move(value)}};
        (std::string(name) == "name" ? renames : overrides).push_back(std::move(o));
      };
      if (!isRoot && r->name != f->name) prop("name", r->name);
      if (r->tag != f->tag) prop("tag", r->tag);
      if (r->layer != f->layer) prop("layer", r->layer);
      if (r->activeSelf() != f->activeSelf()) prop("active", r->activeSelf());
      const Transform &rt = *r->transform(), &ft = *f->transform();
      if (isRoot) {
        json tj = json::object();
        if (rt.localPosition() != ft.localPosition()) tj["position"] = Vec(rt.localPosition());
        if (rt.localRotation() != ft.localRotation()) tj["rotation"] = Quat(rt.localRotation());
        if (rt.localScale() != ft.localScale()) tj["scale"] = Vec(rt.localScale());
        if (!tj.empty()) j["transform"] = std::move(tj);
      } else {
        if (rt.localPosition() != ft.localPosition()) prop("position", Vec(rt.localPosition()));
        if (rt.localRotation() != ft.localRotation()) prop("rotation", Quat(rt.localRotation()));
        if (rt.localScale() != ft.localScale()) prop("scale", Vec(rt.localScale()));
      }
      // Pair has already shown that both lists have the same length and the same types, so fc[i]
      // exists and the field list of rc[i] fits it.
      auto rc = LiveComponents(*r), fc = LiveComponents(*f);
      std::map<std::string, int> ordinal;
      for (size_t i = 0; i < rc.size(); ++i) {
        // Counts per type name, as ApplyOverride does. For components Box, Label, Box the indexes
        // are 0, 0 and 1. The count must rise before the skip below, or later indexes would shift.
        int index = ordinal[std::string(rc[i]->TypeName())]++;
        const ComponentType* t = rc[i]->Type();
        if (!t) continue;
        for (const FieldInfo& fi : t->fields) {
          json a = WriteField(fi, *rc[i]), b = WriteField(fi, *fc[i]);
          if (a == b) continue;
          json o = json::object();
          if (!isRoot) o["object"] = rel[f];
          o["component"] = std::string(rc[i]->TypeName());
          if (index) o["index"] = index;
          o["field"] = fi.name;
          o["value"] = std::move(a);
          overrides.push_back(std::move(o));
        }
      }
    }
    remap_ = nullptr;
    // Renames last, deepest first, so every earlier override still finds its object by the
    // prefab's names.
    for (auto it = renames.rbegin(); it != renames.rend(); ++it) overrides.push_back(*it);
    if (!overrides.empty()) j["overrides"] = std::move(overrides);
    *out = std::move(j);
    return true;
  }

  const Scene& scene_;
  // Ids chosen by AssignIds and fixed from then on. An object missing here is written without an
  // id.
  std::map<const GameObject*, std::string> ids_;
  std::map<std::string, std::unique_ptr<Component>> defaults_;
  const std::map<const GameObject*, const GameObject*>* remap_ = nullptr;
  const std::map<const void*, std::string>* stored_ = nullptr;
};

std::string ObjectPathOf(const GameObject& o) {
  std::string path = o.name;
  for (const Transform* p = o.transform()->parent(); p; p = p->parent()) path = p->gameObject()->name + "/" + path;
  return path;
}

// Gives every asset a field of the scene holds the path to write, writing the assets that have no
// file of their own (meshes built in memory) into the assets folder first.
bool StoreAssets(const Scene& scene, std::map<const void*, std::string>* paths, std::string* error) {
  // ForEachObject offers no early way out here, so after a failure the flag makes the remaining
  // visits do nothing.
  bool ok = true;
  scene.ForEachObject([&](GameObject& o) {
    if (!ok || o.IsDestroyed()) return;
    for (auto& c : o.components()) {
      const ComponentType* t = c->Type();
      if (!t || c->IsDestroyed()) continue;
      for (const FieldInfo& f : t->fields) {
        if (f.kind != FieldKind::Asset) continue;
        void* m = f.address(*c);
        const size_t n = f.isList ? f.listSize(m) : 1;
        for (size_t i = 0; i < n && ok; ++i) {
          std::shared_ptr<void> a = f.getAsset(f.isList ? f.listElement(m, i) : m);
          // Keyed by the asset's address, so one shared by many objects is stored once and gets
          // the same path wherever it is used.
          if (!a || paths->count(a.get())) continue;
          std::string why;
          std::string p = AssetRegistry::Get().Store(f.refType, a, &why);
          // An empty path with a reason is a failure and ends the save. An empty path without one
          // is allowed: it is recorded, and the field is written as null.
          if (p.empty() && !why.empty()) {
            if (error) *error = ObjectPathOf(o) + ": " + std::string(c->TypeName()) + "." + f.name + ": " + why;
            ok = false;
          }
          (*paths)[a.get()] = p;
        }
      }
    }
  });
  return ok;
}

}  // namespace

// Writes no files: asset paths come from the registry alone, so an asset without a path there
// appears as null. SaveSceneFile stores such assets first.
std::string SceneToText(const Scene& scene) { return Saver(scene).Write().dump(2) + "\n"; }

bool SaveSceneFile(const Scene& scene, const std::filesystem::path& file, std::string* error) {
  std::map<const void*, std::string> stored;
  // Comes before the text is built, because the text needs the paths this step hands out. If an
  // asset cannot be stored, the existing scene file is left untouched.
  if (!StoreAssets(scene, &stored, error)) return false;
  std::string text = Saver(scene, &stored).Write().dump(2) + "\n";
  // Written beside and renamed, so a failed save never leaves half a scene file.
  std::string why;
  // The reason is rebuilt for the reader in both failure cases, naming the temporary file when
  // writing failed and the real one when the swap failed.
  switch (ReplaceFileContent(file, text, ".saving", &why)) {
    case FileReplaceFailure::None: return true;
    case FileReplaceFailure::Write: why = "cannot write " + file.string() + ".saving"; break;
    case FileReplaceFailure::Rename: why = "cannot replace " + file.string() + ": " + why; break;
  }
  if (error) *error = why;
  return false;
}

}  // namespace sb
