/*
 * Exercises turning scene and prefab JSON into objects, writing objects back as JSON, and refusing
 * bad input. Most tests pass text to LoadSceneText, then inspect the objects or the text that
 * SceneToText makes of them. A loaded scene stays in its building state, with no Awake run, until
 * an Engine takes it over. The counts of awakes and live objects are shared by the whole process,
 * so tests compare them with a value taken beforehand instead of with a fixed number.
 */
#include "platform/scene/scene_file.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "tests/platform/scene/scene_test_util.h"

namespace sb {
namespace {

using test::Other;
using test::Probe;
using test::TempAssets;

// Tests depend on these values: count 7 and value 2 are what an instance without overrides must
// show, and the lid has to stay the first child. The root's target names the lid by its id inside
// the prefab, so each instance must resolve it to its own lid.
const char* kCratePrefab = R"({
  "format": "splashbreak-prefab", "version": 1,
  "root": {
    "id": "crate", "name": "Crate", "tag": "Breakable",
    "components": [{"type": "Probe", "fields": {"count": 7, "target": {"ref": "lid"}}}],
    "children": [
      {"id": "lid", "name": "Lid", "transform": {"position": [0, 1, 0]},
       "components": [{"type": "Other", "fields": {"value": 2}}]}
    ]
  }
})";

// Every field kind, a reference in each direction, two prefab instances with overrides.
const char* kFixture = R"({
  "format": "splashbreak-scene", "version": 1, "name": "Fixture",
  "objects": [
    {"id": "player", "name": "CharacterRG", "tag": "CharacterRG", "layer": 8,
     "transform": {"position": [1, 2, 3], "euler": [0, 90, 0], "scale": [2, 2, 2]},
     "components": [
       {"type": "Probe", "fields": {
          "flag": true, "count": -20, "speed": 7.64, "label": "h\u00e9llo \"q\"",
          "offset": [0.5, -1, 2], "turn": {"euler": [10, 20, 30]}, "tint": [1, 0.5, 0.25],
          "numbers": [1, 2, 3], "points": [[1, 0, 0], [0, 1, 0]],
          "target": {"ref": "camera"}, "other": {"ref": "camera", "index": 1},
          "peer": {"ref": "crate2"}, "targets": [{"ref": "camera"}, null, {"ref": "crate1/lid"}],
          "picture": "sprites/Hand.png"}},
       {"type": "Other", "enabled": false, "fields": {"value": 0.1}}
     ],
     "children": [
       {"name": "Model", "active": false, "children": [{"name": "Deep"}]}
     ]},
    {"id": "camera", "name": "Main Camera",
     "components": [{"type": "Other"}, {"type": "Other", "fields": {"value": 9}}]},
    {"prefab": "prefabs/Crate.json", "id": "crate1", "name": "Crate A",
     "transform": {"position": [5, 0, 0]},
     "overrides": [
       {"component": "Probe", "field": "count", "value": 11},
       {"object": "Lid", "component": "Other", "field": "value", "value": 4},
       {"object": "Lid", "property": "active", "value": false}
     ]},
    {"prefab": "prefabs/Crate.json", "id": "crate2"}
  ]
})";

// Registers the probe components and writes the prefab and picture that kFixture refers to before
// each test. Without them the fixture scene would be refused for unknown types or absent assets.
class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterProbes();
    assets.Write("prefabs/Crate.json", kCratePrefab);
    WritePng("sprites/Hand.png", 2, 3);
  }
  // Writes a four-channel picture of w by h pixels, making parent folders as needed. The path may
  // climb out of the assets folder with "..", which one test uses on purpose. A failed write ends
  // only this helper, not the test that called it.
  void WritePng(const std::string& path, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    // The pattern wraps at 256: byte 20 of the 2 by 3 picture is 260, stored as 4.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13);
    std::filesystem::create_directories((assets.dir() / path).parent_path());
    ASSERT_TRUE(stbi_write_png((assets.dir() / path).c_str(), w, h, 4, px.data(), w * 4));
  }
  TempAssets assets;
};

// Loads, saves, loads and saves again. The two saved texts are compared with each other, not with
// kFixture, because the saver leaves out default values and so need not repeat the text it was
// loaded from.
TEST_F(SceneFileTest, AFixtureSavedAndReloadedIsIdentical) {
  SceneLoadResult first = LoadSceneText(kFixture, "Fixture.json");
  ASSERT_TRUE(first.ok()) << first.errors[0].Text();
  std::string saved = SceneToText(*first.scene);
  SceneLoadResult second = LoadSceneText(saved, "saved.json");
  // Stops here on failure, since the scene is dereferenced next. The message includes the saved
  // text, as that is what could not be read back.
  ASSERT_TRUE(second.ok()) << second.errors[0].Text() << "\n" << saved;
  EXPECT_EQ(SceneToText(*second.scene), saved);
  // Both crates stay prefab instances, the first with its three overrides.
  auto doc = nlohmann::json::parse(saved);
  ASSERT_EQ(doc["objects"].size(), 4u);
  EXPECT_EQ(doc["objects"][2]["prefab"], "prefabs/Crate.json");
  EXPECT_EQ(doc["objects"][2]["overrides"].size(), 3u) << doc["objects"][2].dump(1);
  EXPECT_EQ(doc["objects"][3]["prefab"], "prefabs/Crate.json");
  // The second crate was placed with no changes, so a difference reported here would mean that the
  // saver mistook prefab values for overrides.
  EXPECT_FALSE(doc["objects"][3].contains("overrides")) << doc["objects"][3].dump(1);

  // And the reloaded scene holds what the fixture says, not just what the saver wrote.
  Scene& s = *second.scene;
  ASSERT_EQ(s.roots().size(), 4u);
  GameObject* player = s.roots()[0]->gameObject();
  EXPECT_EQ(player->tag, "CharacterRG");
  EXPECT_EQ(player->layer, 8);
  EXPECT_NEAR(player->transform()->localEulerAngles().y, 90, 1e-3);
  auto* p = player->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->count, -20);
  // An exact comparison is meant: 7.64 has no exact binary form, so the saver must write enough
  // digits to give back the same float.
  EXPECT_EQ(p->speed, 7.64f);
  EXPECT_EQ(p->label, "h\xc3\xa9llo \"q\"");
  // The file gives three numbers for the tint; the fourth, alpha, comes out as 1.
  EXPECT_EQ(p->tint, Color(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(p->numbers, (std::vector<int>{1, 2, 3}));
  GameObject* camera = s.roots()[1]->gameObject();
  EXPECT_EQ(p->target.Get(), camera);
  // A reference's index counts from zero among the components of the wanted type on that object,
  // so index 1 is the camera's second Other, the one with value 9.
  EXPECT_EQ(p->other.Get(), camera->GetComponents<Other>()[1]);
  GameObject* crate1 = s.roots()[2]->gameObject();
  GameObject* crate2 = s.roots()[3]->gameObject();
  EXPECT_EQ(p->peer.Get(), crate2->GetComponent<Probe>());
  ASSERT_EQ(p->targets.size(), 3u);
  // A null in a list of references keeps its place as an empty reference, so later elements do not
  // move up.
  EXPECT_EQ(p->targets[1].Get(), nullptr);
  // The reference "crate1/lid" joins the instance's id to an id inside its prefab, which keeps the
  // lids of the two crates apart.
  EXPECT_EQ(p->targets[2].Get(), crate1->transform()->GetChild(0)->gameObject());
  ASSERT_NE(p->picture, nullptr);
  EXPECT_EQ(p->picture->width, 2);
  EXPECT_EQ(p->picture->height, 3);
  EXPECT_FALSE(player->GetComponent<Other>()->enabled());
  EXPECT_FALSE(player->transform()->GetChild(0)->gameObject()->activeSelf());
  // Overrides land on the instance they belong to; the other instance keeps the prefab's values.
  EXPECT_EQ(crate1->name, "Crate A");
  EXPECT_EQ(crate1->GetComponent<Probe>()->count, 11);
  EXPECT_EQ(crate2->name, "Crate");
  EXPECT_EQ(crate2->GetComponent<Probe>()->count, 7);
  GameObject* lid1 = crate1->transform()->GetChild(0)->gameObject();
  GameObject* lid2 = crate2->transform()->GetChild(0)->gameObject();
  EXPECT_EQ(lid1->GetComponent<Other>()->value, 4);
  EXPECT_FALSE(lid1->activeSelf());
  EXPECT_EQ(lid2->GetComponent<Other>()->value, 2);
  // A reference inside a prefab stays inside its own instance.
  EXPECT_EQ(crate1->GetComponent<Probe>()->target.Get(), lid1);
  EXPECT_EQ(crate2->GetComponent<Probe>()->target.Get(), lid2);
}

// Whether an instance is saved as a prefab with overrides or as plain objects depends on what
// changed. Changed values fit in overrides; an added component does not, so the whole crate is
// written out.
TEST_F(SceneFileTest, AnInstanceChangedAtRunTimeSavesItsChanges) {
  Engine engine;
  SceneLoadResult r = LoadSceneText(kFixture, "Fixture.json");
  ASSERT_TRUE(r.ok());
  // The engine takes ownership, leaving r.scene empty, so the scene and its objects are reached
  // through the engine from here on.
  engine.ReplaceSceneNow(std::move(r.scene));
  Scene& s = engine.scene();
  GameObject* crate1 = s.roots()[2]->gameObject();
  GameObject* crate2 = s.roots()[3]->gameObject();
  // crate1: values only, so it stays an instance; crate2 gains a component, so it is written out.
  crate1->transform()->GetChild(0)->gameObject()->name = "Top";
  // The child has just been renamed, while overrides address objects by their prefab names, such
  // as Lid. The saver must therefore still pair this object with the prefab's lid to record the
  // new name and scale.
  crate1->transform()->GetChild(0)->SetLocalScale({3, 3, 3});
  crate1->GetComponent<Probe>()->label = "changed";
  crate2->AddComponent<Other>()->value = 5;
  std::string saved = SceneToText(s);
  auto doc = nlohmann::json::parse(saved);
  EXPECT_TRUE(doc["objects"][2].contains("prefab"));
  EXPECT_FALSE(doc["objects"][3].contains("prefab"));
  SceneLoadResult back = LoadSceneText(saved, "saved.json");
  ASSERT_TRUE(back.ok()) << back.errors[0].Text() << saved;
  // Saving again must give the same text, for the instance as well as for the crate that was
  // written out.
  EXPECT_EQ(SceneToText(*back.scene), saved);
  GameObject* b1 = back.scene->roots()[2]->gameObject();
  EXPECT_EQ(b1->transform()->GetChild(0)->gameObject()->name, "Top");
  EXPECT_EQ(b1->transform()->GetChild(0)->localScale(), Vector3(3, 3, 3));
  EXPECT_EQ(b1->GetComponent<Probe>()->label, "changed");
  // One is the component added at run time. The lid's Other sits on a child object and is not
  // counted here.
  EXPECT_EQ(back.scene->roots()[3]->gameObject()->GetComponents<Other>().size(), 1u);
}

// Awake may use references to other objects, so all of them must be set before the first Awake
// runs. Probe records in targetAtAwake whether its target was already there.
TEST_F(SceneFileTest, ReferencesAreResolvedBeforeAnythingWakes) {
  Engine engine;
  SceneLoadResult r = LoadSceneText(kFixture, "Fixture.json");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.scene->building());
  // Read after loading, so the three awakes counted below can only come from handing the scene to
  // the engine.
  int before = Probe::awakes;
  engine.ReplaceSceneNow(std::move(r.scene));
  EXPECT_EQ(Probe::awakes, before + 3);  // player and both crates
  for (Probe* p : engine.scene().FindByName("CharacterRG")->GetComponents<Probe>()) EXPECT_TRUE(p->targetAtAwake);
}

// A field is saved when its value differs from that of a newly made component, not because the
// source file mentioned it. Here count is given as 3, which is also its default, so it disappears,
// while speed stays.
TEST_F(SceneFileTest, SavingWritesOnlyWhatDiffersFromANewComponent) {
  const char* text = R"({"format": "splashbreak-scene", "objects": [
      {"name": "A", "components": [{"type": "Probe", "fields": {"count": 3, "speed": 2}}]}]})";
  SceneLoadResult r = LoadSceneText(text, "a.json");
  ASSERT_TRUE(r.ok());
  std::string saved = SceneToText(*r.scene);
  // This searches the raw text, so it also relies on the saver putting one space after the colon.
  EXPECT_NE(saved.find("\"speed\": 2"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\"count\""), std::string::npos) << saved;  // 3 is the default
  EXPECT_EQ(saved.find("\"label\""), std::string::npos) << saved;
}

// One scene with a single defect and the single error it must cause. With two defects in a case,
// the check for exactly one error would fail.
struct BadCase {
  const char* what;
  std::string objects;  // the "objects" list of a scene
  std::string expected;  // the one error's text, after the file name
  const char* file = nullptr;  // the file the error is in, when not the scene
};

// Adds a valid header around the list, so that only the objects can be at fault.
std::string SceneWith(const std::string& objects) {
  return R"({"format": "splashbreak-scene", "version": 1, "objects": )" + objects + "}";
}

// Runs every case through the same checks: no scene, one error with the exact text, no Awake, and
// no object left alive. Expected texts name the object by its path from the root, then the
// component and field, then the reason.
TEST_F(SceneFileTest, EachKindOfBadSceneGivesOneErrorAndNoScene) {
  // The prefab's root holds an instance of the same prefab. The inner instance has no name of its
  // own, so the error shows it as L/GameObject, and it is reported against the prefab file, not
  // the scene.
  assets.Write("prefabs/Loop.json", R"({"format": "splashbreak-prefab", "root": {"name": "L",
      "children": [{"prefab": "prefabs/Loop.json"}]}})");
  std::filesystem::create_directories(assets.outside() / "elsewhere");
  // A real picture is put outside the assets folder, so the cases that reach for it are refused
  // because of where the path leads and not because the file is absent.
  WritePng("../elsewhere/Secret.png", 1, 1);
  // The sprites folder already exists, because SetUp wrote Hand.png there; create_symlink makes no
  // parent folders. Through this link a path without any ".." still ends outside the assets
  // folder.
  std::filesystem::create_symlink(assets.outside() / "elsewhere", assets.dir() / "sprites" / "link");
  // Limits are tested just past their edge where possible: layer 32 when 31 is the highest, two
  // numbers where a vector needs three. The count 3000000000 is above 2147483647, the largest
  // 32-bit int.
  const std::vector<BadCase> cases = {
      {"unknown component type", R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}])",
       "A/B: Nope: unknown component type"},
      {"unknown field", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"sped": 1}}]}])",
       "A: Probe.sped: unknown field"},
      {"wrong type", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"speed": "fast"}}]}])",
       "A: Probe.speed: expected a number, got a string"},
      {"wrong element type", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"numbers": [1, 2.5]}}]}])",
       "A: Probe.numbers[1]: expected a whole number, got a number with a fraction"},
      {"int too large", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"count": 3000000000}}]}])",
       "A: Probe.count: the number 3000000000 does not fit a 32-bit int"},
      {"vector of two", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"offset": [1, 2]}}]}])",
       "A: Probe.offset: expected a list of 3 numbers, got a list of 2"},
      {"dangling reference", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"target": {"ref": "ghost"}}}]}])",
       "A: Probe.target: refers to \"ghost\", which no object in the file has as its id"},
      {"reference to an object without that component",
       R"([{"id": "a", "name": "A", "components": [{"type": "Probe", "fields": {"other": {"ref": "a"}}}]}])",
       "A: Probe.other: refers to \"a\", which has no component of type Other"},
      {"duplicate id", R"([{"id": "x", "name": "A"}, {"id": "x", "name": "B"}])", "B: id: \"x\" is used by two objects"},
      {"asset path leaving the assets folder",
       R"([{"name": "A", "components": [{"type": "Probe", "fields": {"picture": "../elsewhere/Secret.png"}}]}])",
       "A: Probe.picture: asset path \"../elsewhere/Secret.png\" leaves the assets folder"},
      {"absolute asset path",
       R"([{"name": "A", "components": [{"type": "Probe", "fields": {"picture": "/etc/passwd"}}]}])",
       "A: Probe.picture: asset path \"/etc/passwd\" is absolute; paths are relative to the assets folder"},
      {"asset path through a link out of the folder",
       R"([{"name": "A", "components": [{"type": "Probe", "fields": {"picture": "sprites/link/Secret.png"}}]}])",
       "A: Probe.picture: asset path \"sprites/link/Secret.png\" leads outside the assets folder"},
      {"missing asset", R"([{"name": "A", "components": [{"type": "Probe", "fields": {"picture": "sprites/None.png"}}]}])",
       "A: Probe.picture: sprite \"sprites/None.png\" does not exist"},
      {"missing prefab", R"([{"prefab": "prefabs/None.json", "name": "P"}])", "P: prefab: \"prefabs/None.json\" does not exist"},
      {"prefab that contains itself", R"([{"prefab": "prefabs/Loop.json", "name": "P"}])",
       "L/GameObject: prefab: \"prefabs/Loop.json\" contains itself", "prefabs/Loop.json"},
      {"override of a missing object", R"([{"prefab": "prefabs/Crate.json", "name": "P",
          "overrides": [{"object": "Lid/Knob", "property": "active", "value": false}]}])",
       "P: overrides[0].object: the prefab has no object \"Lid/Knob\""},
      {"unknown object key", R"([{"name": "A", "colour": 1}])", "A: colour: unknown key"},
      {"layer out of range", R"([{"name": "A", "layer": 32}])", "A: layer: expected a whole number from 0 to 31, got 32"},
      {"transform as a component", R"([{"name": "A", "components": [{"type": "Transform"}]}])",
       "A: components[0]: the transform is given under \"transform\", not as a component"},
      {"zero rotation", R"([{"name": "A", "transform": {"rotation": [0, 0, 0, 0]}}])",
       "A: transform.rotation: a rotation quaternion cannot be zero"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a leak in one case is not blamed on the next.
    int awakes = Probe::awakes, live = Object::LiveCount();
    SceneLoadResult r = LoadSceneText(SceneWith(c.objects), "scenes/bad.json");
    EXPECT_FALSE(r.ok());
    // The message is built only on failure, when there are either no errors or at least two, so
    // errors[1] exists whenever it is read.
    ASSERT_EQ(r.errors.size(), 1u) << (r.errors.empty() ? "" : r.errors[1].Text());
    EXPECT_EQ(r.errors[0].Text(), std::string(c.file ? c.file : "scenes/bad.json") + ": " + c.expected);
    EXPECT_EQ(Probe::awakes, awakes);       // nothing of it ran
    // The result r is still in scope here, so a half-built scene kept inside it would raise the
    // count.
    EXPECT_EQ(Object::LiveCount(), live);  // and nothing of it is left
  }
}

// Covers text that is not usable JSON or is not a scene document. Syntax errors must give a line
// and column, both counted from 1; errors about content name the key.
TEST_F(SceneFileTest, MalformedFilesNameThePlace) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // In the first case the second line is a space, the key in quotes, a colon, a space, "[" and
  // then "}", which puts the unexpected "}" at column 14. In the last case column 86 is the first
  // digit of 1e999.
  const Case cases[] = {
      {"{\"format\": \"splashbreak-scene\",\n \"objects\": [}", "s.json: malformed JSON at line 2, column 14: "},
      {"{\"format\": \"splashbreak-scene\", \"objects\": [], \"objects\": []}",
       "s.json: malformed JSON: the key \"objects\" appears twice in one object"},
      {"[1, 2]", "s.json: the file must hold one JSON object, not a list"},
      {"{\"format\": \"something-else\", \"objects\": []}", "s.json: format: expected \"splashbreak-scene\""},
      {"{\"format\": \"splashbreak-scene\", \"version\": 2, \"objects\": []}", "s.json: version: this program reads version 1"},
      {"", "s.json: malformed JSON at line 1, column 1: "},
      {"{\"format\": \"splashbreak-scene\", \"objects\": [{\"name\": \"A\", \"transform\": {\"position\": [1e999, 0, 0]}}]}",
       "s.json: malformed JSON at line 1, column 86: the number 1e999 is too large"},
  };
  // The brackets are balanced, so depth is the only thing wrong. A reader that recursed without a
  // limit could exhaust the stack on this input.
  std::string deep = "{\"format\": \"splashbreak-scene\", \"objects\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SceneLoadResult r = LoadSceneText(c.text, "s.json");
    ASSERT_EQ(r.errors.size(), 1u);
    // Finding the text at position 0 means "starts with". Only the beginning is compared, because
    // the syntax errors go on with further detail.
    EXPECT_EQ(r.errors[0].Text().rfind(c.expected, 0), 0u) << r.errors[0].Text();
  }
  SceneLoadResult r = LoadSceneText(deep, "s.json");
  ASSERT_EQ(r.errors.size(), 1u);
  // The outer object is level 1 and the first "[" at column 44 is level 2. Each further bracket
  // adds one level and one column, so level 257, the first one over the limit, is at column 299.
  EXPECT_EQ(r.errors[0].Text(), "s.json: malformed JSON at line 1, column 299: values nest deeper than 256 levels");
}

// Seven small files, each holding ten instances of the next: ten million objects if nothing stops it.
TEST_F(SceneFileTest, PrefabInstancesThatMultiplyAreRefusedAtTheObjectCap) {
  // Files M0 to M5 each list ten instances of the next one, and M6 has no children. No file
  // contains itself, so the check for loops cannot stop this; only the count of objects can.
  for (int level = 0; level < 7; ++level) {
    std::string kids;
    for (int i = 0; i < 10 && level < 6; ++i)
      kids += std::string(i ? ", " : "") + "{\"prefab\": \"prefabs/M" + std::to_string(level + 1) + ".json\"}";
    assets.Write("prefabs/M" + std::to_string(level) + ".json",
                 "{\"format\": \"splashbreak-prefab\", \"root\": {\"name\": \"M\", \"children\": [" + kids + "]}}");
  }
  const int live = Object::LiveCount();
  SceneLoadResult r = LoadSceneText(SceneWith(R"([{"prefab": "prefabs/M0.json"}])"), "scenes/many.json");
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].Text().find("makes more than 100000 objects"), std::string::npos) << r.errors[0].Text();
  // Reaching the cap happens with a great many objects already made, and all of them must be gone
  // again.
  EXPECT_EQ(Object::LiveCount(), live);
  // The same cap holds when a prefab is put into a running scene. The error names the file being
  // expanded when the cap was passed, which is the last in the chain, not the M0 that was asked
  // for.
  Engine engine;
  std::vector<SceneError> errors;
  EXPECT_EQ(InstantiatePrefab("prefabs/M0.json", engine.scene(), nullptr, &errors), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].file, "prefabs/M6.json");
}

TEST_F(SceneFileTest, APrefabCanBeInstantiatedIntoARunningScene) {
  Engine engine;
  int awakes = Probe::awakes;
  GameObject* crate = InstantiatePrefab("prefabs/Crate.json", engine.scene());
  ASSERT_NE(crate, nullptr);
  // The prefab has one Probe, on its root. No frame has run yet, so its Awake must have happened
  // inside the call.
  EXPECT_EQ(Probe::awakes, awakes + 1);
  EXPECT_TRUE(crate->GetComponent<Probe>()->targetAtAwake);
  std::vector<SceneError> errors;
  // Taken after the first crate was made, so the crate is in both counts and only leftovers of the
  // failed call could make them differ.
  int live = Object::LiveCount();
  EXPECT_EQ(InstantiatePrefab("prefabs/None.json", engine.scene(), nullptr, &errors), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  engine.RunFrame();
  EXPECT_EQ(Object::LiveCount(), live);
}

TEST_F(SceneFileTest, SaveFileReplacesTheOldFileWhole) {
  SceneLoadResult r = LoadSceneText(kFixture, "Fixture.json");
  ASSERT_TRUE(r.ok());
  auto file = assets.dir() / "scenes" / "Out.json";
  // Puts an older file in place, so the save has to replace something instead of creating it.
  assets.Write("scenes/Out.json", "old");
  std::string error;
  ASSERT_TRUE(SaveSceneFile(*r.scene, file, &error)) << error;
  SceneLoadResult back = LoadSceneFile(file);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(SceneToText(*back.scene), SceneToText(*r.scene));
  // The name with ".saving" added must not remain beside the finished file after a successful
  // save.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));
}

}  // namespace
}  // namespace sb
