// Writing scenes back to files: ids, prefab instances with overrides, assets built in memory
// (scene_file.h).
#include "platform/scene/scene_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/core/file_replace.h"
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/std_compat.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_file_internal.h"

namespace sb {

using json = nlohmann::ordered_json;
using scene_file::ChildPath;
using scene_file::MetaOf;
using scene_file::ObjectMeta;
using scene_file::ReadPrefabToCompare;

namespace {

// The shortest decimal that reads back as the same float, as a double for the JSON writer.
double NiceFloat(float f) {
  // Going through text matters because a float widened straight to double shows its rounding
  // error: 0.1f would be written as 0.10000000149011612, while the text "0.1" parsed as a double
  // is written as 0.1.
  char buf[32];
  ShortestFloatText(f, buf);
  return std::strtod(buf, nullptr);
}

json Vec(Vector3 v) { return json::array({NiceFloat(v.x), NiceFloat(v.y), NiceFloat(v.z)}); }
json Quat(const Quaternion& q) { return json::array({NiceFloat(q.x), NiceFloat(q.y), NiceFloat(q.z), NiceFloat(q.w)}); }

// Turns one scene into JSON. Ids are settled for the whole scene first, then the object tree is
// written recursively, each object either as a prefab instance with overrides or in full. The
// caches and the current remap live in the members, so one Saver serves one scene.
class Saver {
 public:
  // storedPaths: the paths to write for assets, by asset, where they differ from PathOf.
  explicit Saver(const Scene& scene, const std::map<const void*, std::string>* storedPaths = nullptr)
      : scene_(scene), stored_(storedPaths) {}

  json Write() {
    // Must come before any object is written: a reference can point to an object later in the
    // tree, and WriteValue writes null for a target without an id.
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
  // Calls fn once per reference, null targets included, so fn has to check. A field that is not a
  // list is treated as a list of one.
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

  void AssignIds() {
    std::set<const GameObject*> referenced;
    scene_.ForEachObject([&](GameObject& o) {
      ForEachRef(o, [&](Object* target) {
        if (!target) return;
        // Ids belong to game objects, so a reference to a component marks its owner as needing
        // one.
        if (auto* g = dynamic_cast<GameObject*>(target)) referenced.insert(g);
        else if (auto* c = dynamic_cast<Component*>(target)) referenced.insert(c->gameObject());
      });
    });
    std::set<std::string> used;
    // Ids from the file first, so they survive a save; then new ones for referenced objects.
    scene_.ForEachObject([&](GameObject& o) {
      const ObjectMeta* m = MetaOf(o);
      // When two objects carry the same id, the first one visited keeps it. The other is treated
      // as having none and gets a new id below if something refers to it.
      if (m && !m->id.empty() && used.insert(m->id).second) ids_[&o] = m->id;
    });
    scene_.ForEachObject([&](GameObject& o) {
      if (ids_.count(&o) || !referenced.count(&o)) return;
      std::string base = o.name.empty() ? "object" : o.name;
      std::string id = base;
      // The insert both tests and claims the id. With "Lamp" and "Lamp-2" taken, another
      // referenced "Lamp" fails twice and ends up as "Lamp-3".
      for (int n = 2; !used.insert(id).second; ++n) id = base + "-" + std::to_string(n);
      ids_[&o] = id;
    });
  }

  json WriteObject(const GameObject& o) {
    // An instance that cannot be expressed as overrides falls through and is written in full,
    // without its prefab key. WriteInstance sets inst on success alone, so nothing half-built
    // leaks into the output.
    if (const ObjectMeta* m = MetaOf(o); m && !m->prefab.empty()) {
      json inst;
      if (WriteInstance(o, m->prefab, &inst)) return inst;
    }
    json j = json::object();
    if (auto it = ids_.find(&o); it != ids_.end()) j["id"] = it->second;
    j["name"] = o.name;
    // From here on a property is written when it differs from the value tested here, so a missing
    // key stands for that value.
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
      // The transform has its own key above, so it is kept out of the component list.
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
    // Null when the type has no create function; then every field is written.
    Component* def = Default(*t);
    json fields = json::object();
    for (const FieldInfo& f : t->fields) {
      json v = WriteField(f, c);
      // The comparison is between JSON values, not memory, so fields count as equal when they
      // would be written the same way.
      if (def && WriteField(f, *def) == v) continue;  // only what differs from a new component
      fields[f.name] = std::move(v);
    }
    if (!fields.empty()) j["fields"] = std::move(fields);
    return j;
  }

  // One instance per type name, kept for the life of the Saver. A null result is cached too, so
  // create runs at most once per name. The raw pointer stays valid because the map owns the
  // component.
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
    // An empty list still becomes [], so a list that was emptied differs from a default with
    // elements and gets written.
    json a = json::array();
    for (size_t i = 0, n = f.listSize(m); i < n; ++i) a.push_back(WriteValue(f, f.listElement(m, i)));
    return a;
  }

  // The casts are unchecked: e must point to storage of the type that f.kind names.
  json WriteValue(const FieldInfo& f, void* e) {
    switch (f.kind) {
      case FieldKind::Bool: return *static_cast<bool*>(e);
      case FieldKind::Int: return *static_cast<int*>(e);
      case FieldKind::Float: {
        float x = *static_cast<float*>(e);
        // JSON has no form for infinity or NaN, so such a value becomes null.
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
        Object* target = f.getRef(e);
        if (!target || target->IsDestroyed()) return nullptr;
        const GameObject* owner = dynamic_cast<GameObject*>(target);
        // Position of the target among the owner's components that fit the field's type. If two
        // fit and the target is the second, index is 1; 0 is left out of the output.
        int index = 0;
        if (auto* comp = dynamic_cast<Component*>(target)) {
          owner = comp->gameObject();
          for (auto& other : owner->components()) {
            if (other.get() == comp) break;
            const ComponentType* t = other->Type();
            if (t && t->IsA(f.refType)) ++index;
          }
        }
        // While an instance is compared with a fresh prefab copy, references inside the copy point
        // at the copy's objects. Mapping them to their real counterparts makes an untouched
        // internal reference compare equal instead of showing up as an override.
        if (remap_ && owner)
          if (auto m = remap_->find(owner); m != remap_->end()) owner = m->second;
        auto it = ids_.find(owner);
        // A target in another scene or without an id cannot be named in this file, so it is
        // written as null.
        if (!owner || owner->scene() != &scene_ || it == ids_.end()) return nullptr;
        json r = {{"ref", it->second}};
        if (index) r["index"] = index;
        return r;
      }
      case FieldKind::Asset: {
        std::shared_ptr<void> a = f.getAsset(e);
        // Paths from StoreAssets win over the registry. An empty one means the asset has no path
        // to write, and PathOf is not asked again. Assets missing from the map, such as those held
        // by default components, fall through to PathOf.
        if (stored_ && a)
          if (auto it = stored_->find(a.get()); it != stored_->end())
            return it->second.empty() ? json(nullptr) : json(it->second);
        std::string p = AssetRegistry::Get().PathOf(f.refType, a);
        return p.empty() ? json(nullptr) : json(p);
      }
    }
    return nullptr;
  }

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
    // Compares position by position. Names are not compared, since a rename can be written as an
    // override; an enabled flag has no override form here, so a difference there fails the match.
    // After a failure pairs may be partly filled and must not be used.
    auto rc = LiveComponents(real), fc = LiveComponents(fresh);
    if (rc.size() != fc.size()) return false;
    for (size_t i = 0; i < rc.size(); ++i)
      if (rc[i]->TypeName() != fc[i]->TypeName() || rc[i]->enabled() != fc[i]->enabled()) return false;
    auto rk = LiveChildren(*real.transform()), fk = LiveChildren(*fresh.transform());
    if (rk.size() != fk.size()) return false;
    // Added before its children, so a parent always precedes its descendants in pairs.
    // WriteInstance relies on that order for paths and for renames.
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
    // The copy lives in scratch and goes away with it on return, so nothing that points into it
    // may be kept. It is read with the root's id as prefix so that its ids can be compared with
    // those of the instance below.
    GameObject* fresh = ReadPrefabToCompare(scratch, prefab, rootId.empty() ? "~save/" : rootId + "/");
    if (!fresh) return false;
    std::vector<std::pair<const GameObject*, const GameObject*>> pairs;
    if (!Pair(root, *fresh, pairs)) return false;
    std::map<const GameObject*, const GameObject*> remap;
    std::map<const GameObject*, std::string> rel;  // fresh object -> path of prefab names
    for (auto& [r, f] : pairs) remap[f] = r;
    rel[fresh] = "";
    for (auto& [r, f] : pairs) {
      if (f == fresh) continue;
      const GameObject* parent = f->transform()->parent()->gameObject();
      // The parent's path is already known because pairs lists parents first.
      rel[f] = ChildPath(rel[parent], f->name);
      // The path has to lead back to the same object. With two siblings named "Leg", "Leg" finds
      // one of them, so the check fails for the other and the instance is written in full.
      if (fresh->transform()->Find(rel[f]) != f->transform()) return false;
      auto id = ids_.find(r);
      const ObjectMeta* fm = MetaOf(*f);
      // An id that the prefab copy does not reproduce would be lost, and references to it would
      // find nothing. If the root has no id, any child that has one rules out the short form.
      if (id != ids_.end() && (rootId.empty() || !fm || fm->id != id->second)) return false;
    }
    // Set for the field comparisons below and cleared before returning, because remap is a local.
    remap_ = &remap;
    json j = json::object();
    j["prefab"] = prefab;
    if (!rootId.empty()) j["id"] = rootId;
    j["name"] = root.name;
    json overrides = json::array(), renames = json::array();
    for (auto& pair : pairs) {
      const GameObject* r = pair.first;
      const GameObject* f = pair.second;
      const bool isRoot = f == fresh;
      // Root properties go directly on the instance entry; those of descendants become override
      // entries addressed by path. Renames are collected apart to be added at the end.
      auto prop = [&](const char* name, json value) {
        if (isRoot) {
          j[name] = std::move(value);
          return;
        }
        json o = {{"object", rel[f]}, {"property", name}, {"value", std::move(value)}};
        (std::string(name) == "name" ? renames : overrides).push_back(std::move(o));
      };
      if (!isRoot && r->name != f->name) prop("name", r->name);
      // Compared with the prefab rather than with defaults: if the prefab has layer 3 and the
      // instance 0, the 0 is written.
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
      auto rc = LiveComponents(*r), fc = LiveComponents(*f);
      // Counts components of the same type name on this object: the second of two equal ones gets
      // index 1. It advances before the type check, so components without field information still
      // count.
      std::map<std::string, int> ordinal;
      for (size_t i = 0; i < rc.size(); ++i) {
        int index = ordinal[std::string(rc[i]->TypeName())]++;
        const ComponentType* t = rc[i]->Type();
        if (!t) continue;
        for (const FieldInfo& fi : t->fields) {
          // The same position in both lists is the same component, because Pair has checked count
          // and type names.
          json a = WriteField(fi, *rc[i]), b = WriteField(fi, *fc[i]);
          if (a == b) continue;
          json o = json::object();
          // An override without an object key applies to the root.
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
  // Filled once by AssignIds. An object with no entry is written without an id.
  std::map<const GameObject*, std::string> ids_;
  std::map<std::string, std::unique_ptr<Component>> defaults_;
  // Borrowed from WriteInstance and null outside its comparison.
  const std::map<const GameObject*, const GameObject*>* remap_ = nullptr;
  // Borrowed from the caller, so it must outlive the Saver. An empty path in it is written as
  // null.
  const std::map<const void*, std::string>* stored_ = nullptr;
};

// Names from the root down, such as "Car/Body/Wheel", used to tell the user where an asset failed.
std::string ObjectPathOf(const GameObject& o) {
  std::string path = o.name;
  for (const Transform* p = o.transform()->parent(); p; p = p->parent()) path = p->gameObject()->name + "/" + path;
  return path;
}

// Gives every asset a field of the scene holds the path to write, writing the assets that have no
// file of their own (meshes built in memory) into the assets folder first.
bool StoreAssets(const Scene& scene, std::map<const void*, std::string>* paths, std::string* error) {
  bool ok = true;
  scene.ForEachObject([&](GameObject& o) {
    // After the first failure the remaining objects are passed over, so error keeps the first
    // message.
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
          // An asset shared by several fields is stored once, and each of them gets the same path.
          if (!a || paths->count(a.get())) continue;
          std::string why;
          std::string p = AssetRegistry::Get().Store(f.refType, a, &why);
          // An empty path without a reason is not a failure: it is recorded as empty and the field
          // is saved as null.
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

// Stores no assets, so making the text writes no asset files; paths come from what the registry
// already knows.
std::string SceneToText(const Scene& scene) { return Saver(scene).Write().dump(2) + "\n"; }

bool SaveSceneFile(const Scene& scene, const std::filesystem::path& file, std::string* error) {
  std::map<const void*, std::string> stored;
  // Assets go first because the scene text needs their paths. If one fails, the existing scene
  // file has not been touched.
  if (!StoreAssets(scene, &stored, error)) return false;
  std::string text = Saver(scene, &stored).Write().dump(2) + "\n";
  // Written beside and renamed, so a failed save never leaves half a scene file.
  std::string why;
  // A write failure replaces the reported reason with the name of the temporary file; a rename
  // failure keeps the reason and puts the target's name before it.
  switch (ReplaceFileContent(file, text, ".saving", &why)) {
    case FileReplaceFailure::None: return true;
    case FileReplaceFailure::Write: why = "cannot write " + file.string() + ".saving"; break;
    case FileReplaceFailure::Rename: why = "cannot replace " + file.string() + ": " + why; break;
  }
  if (error) *error = why;
  return false;
}

}  // namespace sb
