// A level file damaged on disk: the boot screen says why and stays, reloads from the level keep
// the level and the store, and a headless run ends with status 2 and one line on stderr. Each
// test plays on a copy of the assets folder with one file damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "game/game_entry.h"
#include "platform/engine/app_runner.h"
#include "platform/scene/assets.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/font.h"
#include "tests/flow/flow_fixture.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/text_file.h"

namespace sb::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

enum class Fault {
  Truncated,    // the file ends halfway
  WrongField,   // the first field of the first object's component holds a value of the wrong type
  PathOutside,  // an image's sprite path climbs out of the assets folder
  LinkOutside,  // an image's sprite is a symbolic link to a file outside the folder
};

const char* const kFaultNames[] = {"Truncated", "WrongField", "PathOutside", "LinkOutside"};

// The first component of a scene document (objects and their children, in order) with that
// type (any type when empty) and a fields object; *path gets its object's path "Canvas/HUD/Coin".
json* FindComponent(json& objects, const std::string& type, const std::string& parent, std::string* path) {
  for (json& o : objects) {
    const std::string here = parent.empty() ? o.value("name", "") : parent + "/" + o.value("name", "");
    if (o.contains("components"))
      for (json& c : o["components"])
        if ((type.empty() || c.value("type", "") == type) && c.contains("fields") && c["fields"].is_object() &&
            !c["fields"].empty()) {
          *path = here;
          return &c;
        }
    if (o.contains("children"))
      if (json* c = FindComponent(o["children"], type, here, path)) return c;
  }
  return nullptr;
}

// A copy of the game's assets folder in a temp folder, used as the assets folder while it lives.
class AssetsCopy {
 public:
  AssetsCopy() : tmp_("sb_load_fault_" + Sanitise(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    root_ = tmp_.path();
    fs::copy(AssetsDir(), dir(), fs::copy_options::recursive);
    SetAssetsDir(dir());
    AssetRegistry::Get().ClearCache();
  }
  ~AssetsCopy() {
    SetAssetsDir({});
    AssetRegistry::Get().ClearCache();
  }
  fs::path dir() const { return root_ / "assets"; }
  fs::path root() const { return root_; }

  // Damages one scene file of the copy; returns what its error must name besides the file: the
  // place and the problem ("Canvas/HUD/Coin: Image.sprite: asset path ... leaves the assets folder").
  std::string Damage(const std::string& assetPath, Fault fault) const {
    const fs::path file = dir() / assetPath;
    const std::string text = ReadText(file);
    EXPECT_FALSE(text.empty()) << file;
    if (fault == Fault::Truncated) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
      return "malformed JSON at line";
    }
    json doc = json::parse(text);
    std::string place;
    if (fault == Fault::WrongField) {
      json* c = FindComponent(doc["objects"], "", "", &place);
      if (!c) {
        ADD_FAILURE() << "no component with fields in " << assetPath;
        return "?";
      }
      const std::string field = (*c)["fields"].begin().key();
      (*c)["fields"][field] = json{{"wrong", true}};
      place += ": " + (*c)["type"].get<std::string>() + "." + field + ": ";
    } else {
      json* image = FindComponent(doc["objects"], "Image", "", &place);
      if (!image) {
        ADD_FAILURE() << "no Image in " << assetPath;
        return "?";
      }
      fs::copy_file(dir() / "sprites" / "Coin.png", root() / "outside.png");
      if (fault == Fault::PathOutside) {
        (*image)["fields"]["sprite"] = "../outside.png";
        place += ": Image.sprite: asset path \"../outside.png\" leaves the assets folder";
      } else {
        fs::create_symlink(root() / "outside.png", dir() / "sprites" / "Escape.png");
        (*image)["fields"]["sprite"] = "sprites/Escape.png";
        place += ": Image.sprite: asset path \"sprites/Escape.png\" leads outside the assets folder";
      }
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << doc.dump(2);
    return place;
  }

 private:
  static std::string Sanitise(std::string s) {
    for (char& c : s)
      if (c == '/') c = '_';
    return s;
  }
  test::TempDir tmp_;
  fs::path root_;
};

// The real boot and gameplay scenes in an engine with the game's components.
class DamagedLevelTest : public FlowTest {
 protected:
  DamagedLevelTest() { RegisterGameComponents(); }

  // The boot screen's error text object (inactive objects are not found by name).
  GameObject* ErrorObject() {
    GameObject* loading = engine.scene().FindByName("Loading");
    Transform* t = loading ? loading->transform()->Find(Loading::kErrorObject) : nullptr;
    return t ? t->gameObject() : nullptr;
  }
  static std::string ErrorLines(const LogCapture& log) {
    std::string all;
    for (const LogLine& l : log.Lines())
      if (l.level == LogLevel::Error) all += l.text + "\n";
    return all;
  }

  AssetsCopy assets;
};

// A damaged file the first gameplay scene is built from: the scene itself or level 1's course.
struct BootCase {
  const char* file;
  Fault fault;
};

// Test listings and failure messages name the file and its fault.
void PrintTo(const BootCase& c, std::ostream* os) { *os << c.file << " " << kFaultNames[static_cast<int>(c.fault)]; }

class BootWithDamagedLevel : public DamagedLevelTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(BootWithDamagedLevel, ShowsOneErrorNamingFileAndPlaceAndStaysOnTheBootScene) {
  const std::string file = GetParam().file;
  const std::string place = assets.Damage(file, GetParam().fault);
  LogCapture log;
  ASSERT_TRUE(SceneManager::LoadScene(0));
  engine.RunFrames(120);  // long past the SDK's ready report and the overlay fade

  EXPECT_EQ(engine.scene().buildIndex, 0);
  EXPECT_EQ(SceneGameManager(), nullptr);  // nothing of the refused scene came in
  GameObject* shown = ErrorObject();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->activeInHierarchy());
  Text* text = shown->GetComponent<Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text.rfind("The level could not be loaded:\n" + file + ": ", 0), 0u) << text->text;
  EXPECT_NE(text->text.find(place), std::string::npos) << text->text;
  EXPECT_EQ(text->text.find(assets.root().string()), std::string::npos) << "the file is named by its asset path";

  ASSERT_EQ(log.CountLevel(LogLevel::Error), 1) << ErrorLines(log);
  EXPECT_NE(ErrorLines(log).find(file), std::string::npos);
  EXPECT_NE(ErrorLines(log).find(place), std::string::npos) << ErrorLines(log);
  EXPECT_NE(engine.dataFault.find(file), std::string::npos) << engine.dataFault;
}

INSTANTIATE_TEST_SUITE_P(Faults, BootWithDamagedLevel,
                         ::testing::Values(BootCase{"scenes/Gameplay.json", Fault::Truncated},
                                           BootCase{"scenes/Gameplay.json", Fault::WrongField},
                                           BootCase{"scenes/Gameplay.json", Fault::PathOutside},
                                           BootCase{"scenes/Gameplay.json", Fault::LinkOutside},
                                           BootCase{"courses/Course01.json", Fault::Truncated},
                                           BootCase{"courses/Course01.json", Fault::WrongField}),
                         [](const auto& info) {
                           return std::string(info.param.file[0] == 'c' ? "Course" : "") +
                                  kFaultNames[static_cast<int>(info.param.fault)];
                         });

TEST_F(DamagedLevelTest, AnUndamagedCopyBootsIntoTheLevelWithTheErrorHidden) {
  LogCapture log;
  ASSERT_TRUE(SceneManager::LoadScene(0));
  engine.RunFrame();
  GameObject* shown = ErrorObject();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->activeInHierarchy());
  ASSERT_TRUE(RunUntilScene(1));
  EXPECT_NE(SceneGameManager(), nullptr);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0) << ErrorLines(log);
  EXPECT_TRUE(engine.dataFault.empty());
}

// Every way the level leaves itself, met with a damaged scene file: the level, the store and the
// screen stay as they were.
struct ReloadCase {
  const char* name;
  const char* damaged;  // the scene file the action needs
  int storedLevel;      // "CurrentLevel" while playing
  std::function<void(GameManager&)> act;
};

// Test listings and failure messages name the case.
void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

class ReloadWithDamagedFile : public DamagedLevelTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadWithDamagedFile, KeepsTheLevelAndTheStoreAndLogsOneError) {
  const ReloadCase& c = GetParam();
  PlayerPrefs::SetInt(keys::CurrentLevel, c.storedLevel);
  PlayerPrefs::SetInt(keys::TotalMoney, 135);
  PlayerPrefs::SetInt(keys::LengthLevel, 2);
  PlayerPrefs::SetInt(keys::Vibration, 1);
  ASSERT_TRUE(SceneManager::LoadScene(1));
  ASSERT_TRUE(RunUntilScene(1));
  GameManager* gm = SceneGameManager();
  ASSERT_NE(gm, nullptr);
  gm->PlayButton();
  Ref<GameManager> before(gm);
  assets.Damage(c.damaged, Fault::Truncated);

  LogCapture log;
  c.act(*gm);
  engine.RunFrames(90);

  ASSERT_TRUE(before.IsAlive());
  EXPECT_EQ(SceneGameManager(), gm);
  EXPECT_EQ(engine.scene().buildIndex, 1);
  EXPECT_FALSE(gm->LoadingPanel->activeSelf()) << "the loading panel would cover the level for good";
  EXPECT_TRUE(GameManager::gameStatus);  // still playing
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << ErrorLines(log);
  EXPECT_NE(ErrorLines(log).find(c.damaged), std::string::npos) << ErrorLines(log);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::CurrentLevel), c.storedLevel);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::TotalMoney), 135);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::LengthLevel), 2);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::Vibration), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ReloadWithDamagedFile,
    ::testing::Values(
        ReloadCase{"RestartButton", "scenes/Gameplay.json", 3, [](GameManager& gm) { gm.RestartButton(); }},
        // The course of the level being played, read again by the reload.
        ReloadCase{"RestartButtonCourse", "courses/Course01.json", 0, [](GameManager& gm) { gm.RestartButton(); }},
        // What the restart floor calls.
        ReloadCase{"RestartFloorLoad", "scenes/Gameplay.json", 3, [](GameManager& gm) { gm.Load(1); }},
        ReloadCase{"NextLevel", "scenes/Gameplay.json", 3, [](GameManager& gm) { gm.NextLevel(); }},
        // The course of the level that next level or select level goes to.
        ReloadCase{"NextLevelCourse", "courses/Course05.json", 3, [](GameManager& gm) { gm.NextLevel(); }},
        ReloadCase{"SelectLevelCourse", "courses/Course08.json", 3,
                   [](GameManager& gm) {
                     gm.CheatLevel->SetText("8");
                     gm.SelectLevel();
                   }},
        ReloadCase{"NextLevelAfterTheTenth", "scenes/Boot.json", 9, [](GameManager& gm) { gm.NextLevel(); }},
        ReloadCase{"SelectLevel", "scenes/Gameplay.json", 3,
                   [](GameManager& gm) {
                     gm.CheatLevel->SetText("5");
                     gm.SelectLevel();
                   }},
        ReloadCase{"ResetAll", "scenes/Boot.json", 3, [](GameManager& gm) { gm.ResetAll(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The error text fits the boot screen of a small portrait phone: inside the screen, wrapped
// inside its rectangle, at a size still legible.
TEST_F(DamagedLevelTest, TheLongestShownErrorWrapsInsideItsRectangleOnAPortraitPhone) {
  ASSERT_TRUE(SceneManager::LoadScene(0));
  engine.RunFrame();
  GameObject* shown = ErrorObject();
  ASSERT_NE(shown, nullptr);
  Text* text = shown->GetComponent<Text>();
  UIRect* rect = shown->GetComponent<UIRect>();
  ASSERT_TRUE(text && rect);

  const float w = 390, h = 844;
  const float scale = CanvasScaleFor(w, h);
  const Vector3 size = rect->sizeDelta;  // centre anchors: the rectangle is its size delta
  ASSERT_EQ(rect->anchorMin, rect->anchorMax);
  EXPECT_LE(size.x * scale, w);
  EXPECT_LE(size.y * scale, h);
  const int pixelSize = static_cast<int>(text->fontSize * scale);
  EXPECT_GE(pixelSize, 14);

  FontCache fonts;
  Font* font = fonts.Get(text->font);
  ASSERT_NE(font, nullptr);
  // A long reason with long words (paths): the shown text is cut, and what is shown wraps.
  std::string reason = "scenes/Gameplay.json: Canvas/HUD/MoneyPanel/Coin: Image.sprite: asset path";
  while (reason.size() < 2000) reason += " \"sprites/some/deeply/nested/folder/with_a_long_name.png\"";
  TextLayout layout = LayoutText(*font, LoadErrorText(reason), pixelSize, size.x * scale, text->lineSpacing);
  ASSERT_FALSE(layout.lineWidths.empty());
  EXPECT_GT(layout.lineWidths.size(), 1u);
  for (float lw : layout.lineWidths) EXPECT_LE(lw, size.x * scale + 2.0f);  // a glyph's overhang
  EXPECT_LE(layout.blockHeight, size.y * scale);
}

// Whole headless runs on the damaged copy.
class DamagedLevelRun : public ::testing::Test {
 protected:
  struct Result {
    int status = -1;
    std::string summary;  // the last line on stdout
    std::string err;      // all of stderr
  };
  Result Run(int frames) {
    AppOptions o;
    o.headless = true;
    o.dataDir = (assets.root() / "data").string();
    o.frames = frames;
    Result r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.status = RunApp(o, MakeGameHooks());
    r.err = ::testing::internal::GetCapturedStderr();
    std::istringstream lines(::testing::internal::GetCapturedStdout());
    for (std::string l; std::getline(lines, l);)
      if (!l.empty()) r.summary = l;
    return r;
  }
  static std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
      if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
  }

  AssetsCopy assets;
};

TEST_F(DamagedLevelRun, EndsWithStatusTwoOneLineOnStderrAndTheSummary) {
  // The undamaged copy first: it plays, so what follows comes from the damage alone.
  Result good = Run(60);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_TRUE(LinesStartingWith(good.err, "splashbreak: ").empty()) << good.err;

  const std::string place = assets.Damage("scenes/Gameplay.json", Fault::WrongField);
  Result r = Run(90);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.summary, "frames=90 level=1 money=0 status=waiting events=2");
  const auto fatal = LinesStartingWith(r.err, "splashbreak: ");
  ASSERT_EQ(fatal.size(), 1u) << r.err;
  EXPECT_NE(fatal[0].find("scenes/Gameplay.json"), std::string::npos) << fatal[0];
  EXPECT_NE(fatal[0].find(place), std::string::npos) << fatal[0];
  EXPECT_EQ(LinesStartingWith(r.err, "error: ").size(), 1u) << r.err;
}

// A broken asset file used by dozens of objects: one fault, one error line (and the one summary
// line), named by its asset path, with nothing said of a stand-in the refused level never shows.
TEST_F(DamagedLevelRun, ABrokenMaterialOrMeshUsedManyTimesIsOneLineNamedByItsAssetPath) {
  const struct {
    const char* file;
    const char* content;
    const char* says;
  } cases[] = {
      {"materials/Building.json", "{\"color\": [1e999, 0, 0]}",
       "material \"materials/Building.json\" cannot be read: malformed JSON at line 1, column 12: the number 1e999 is too large"},
      {"materials/Brick.json", "{\"color\": [\"red\", 0, 0]}",
       "material \"materials/Brick.json\" cannot be read: field \"color\": expected a number, got string"},
      {"materials/LevelWall.json", "{\"mainTexture\": {\"procedural\": \"stripes\", \"width\": 0}}",
       "field \"mainTexture.width\": expected a whole number from 1 to 64, got 0"},
      {"meshes/level_boulder.obj", "v 0 0 zero\n", "mesh \"meshes/level_boulder.obj\" cannot be read: line 1: bad number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string before = ReadText(assets.dir() / c.file);
    std::ofstream(assets.dir() / c.file, std::ios::binary | std::ios::trunc) << c.content;
    AssetRegistry::Get().ClearCache();  // what the previous run loaded, this file included
    Result r = Run(10);
    std::ofstream(assets.dir() / c.file, std::ios::binary | std::ios::trunc) << before;
    EXPECT_EQ(r.status, 2);
    const auto fatal = LinesStartingWith(r.err, "splashbreak: ");
    ASSERT_EQ(fatal.size(), 1u) << r.err;
    EXPECT_NE(fatal[0].find(c.says), std::string::npos) << fatal[0];
    EXPECT_EQ(fatal[0].find("more error"), std::string::npos) << fatal[0];
    EXPECT_EQ(LinesStartingWith(r.err, "error: ").size(), 1u) << r.err;
    EXPECT_EQ(r.err.find("placeholder"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(assets.root().string()), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace sb::test
