#include "platform/sdk/publisher_sdk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "tests/fixtures/temp_dir.h"

namespace sb {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A boot loader in miniature: listener first, then initialise, when the component wakes.
class BootProbe : public Component {
  SB_COMPONENT(BootProbe)
 public:
  void Awake() override {
    // The listener keeps the record alive, not the component, so a call after the component
    // is gone would still be seen.
    PublisherSdk::Current()->AddReadyListener([r = record] { r->push_back(Engine::Get().frameCount()); }, this);
    initFrame = Engine::Get().frameCount();
    PublisherSdk::Current()->Initialize();
    readyInsideInitialise = PublisherSdk::Current()->isReady();
  }
  int64_t initFrame = -1;
  bool readyInsideInitialise = true;
  std::shared_ptr<std::vector<int64_t>> record = std::make_shared<std::vector<int64_t>>();
  const std::vector<int64_t>& readyFrames() const { return *record; }
};

TEST(PublisherSdk, ReadyArrivesOnALaterFrameThanInitialise) {
  Engine engine;
  PublisherSdk sdk;
  engine.AddSystem(&sdk);
  engine.RunFrame();
  auto* probe = engine.scene().CreateObject("Loading")->AddComponent<BootProbe>();
  EXPECT_FALSE(probe->readyInsideInitialise);
  EXPECT_TRUE(probe->readyFrames().empty());
  engine.RunFrames(3);
  ASSERT_EQ(probe->readyFrames().size(), 1u);  // once, not once per frame
  EXPECT_GT(probe->readyFrames()[0], probe->initFrame);
  engine.RemoveSystem(&sdk);
}

TEST(PublisherSdk, NoticesAreAppendedAsJsonLinesWithTheFrame) {
  const test::TempDir tmp("sb-sdk");
  const fs::path file = tmp / "events.jsonl";
  int64_t frame = 0;
  {
    PublisherSdk sdk(file, SdkSettings{});
    sdk.SetFrameSource([&] { return frame; });
    frame = 5;
    sdk.Initialize();
    frame = 6;
    sdk.Tick();
    frame = 40;
    sdk.LevelStarted(LevelType::Regular, 1);
    frame = 1234;
    sdk.LevelCompleted(LevelType::Regular, 3);
    frame = 1300;
    sdk.LevelFailed(LevelType::Regular, 10, {}, "with \"quotes\"");
  }
  {
    PublisherSdk again(file, SdkSettings{});  // a second run appends
    again.SetFrameSource([] { return 7; });
    again.LevelStarted(LevelType::Regular, 2);
  }
  EXPECT_EQ(Lines(file), (std::vector<std::string>{
                             R"({"event":"sdk_initialised","configured":false,"frame":5})",
                             R"({"event":"sdk_ready","frame":6})",
                             R"({"event":"level_started","type":"Regular","level":1,"frame":40})",
                             R"({"event":"level_completed","type":"Regular","level":3,"frame":1234})",
                             R"({"event":"level_failed","type":"Regular","level":10,"custom":"with \"quotes\"","frame":1300})",
                             R"({"event":"level_started","type":"Regular","level":2,"frame":7})",
                         }));
}

TEST(PublisherSdk, ADestroyedListenerIsNotCalledAndASecondBootReportsAgain) {
  Engine engine;
  PublisherSdk sdk;
  engine.AddSystem(&sdk);
  GameObject* first = engine.scene().CreateObject("Loading");
  auto* a = first->AddComponent<BootProbe>();
  Destroy(first);
  auto aRecord = a->record;
  engine.RunFrame();  // a is freed at the end of this frame, before its report is due
  auto* b = engine.scene().CreateObject("Loading")->AddComponent<BootProbe>();
  engine.RunFrames(3);
  EXPECT_TRUE(aRecord->empty());
  EXPECT_EQ(b->readyFrames().size(), 1u);
  // The boot scene shown again runs its steps again, and gets a fresh report.
  b->Awake();
  engine.RunFrames(3);
  EXPECT_EQ(b->readyFrames().size(), 3u);  // two listeners of b now, one report each
  engine.RemoveSystem(&sdk);
}

TEST(PublisherSdk, TheGameKeyIsNeitherLoggedNorWritten) {
  const test::TempDir tmp("sb-sdk");
  const fs::path file = tmp / "events.jsonl";
  LogCapture log;
  {
    PublisherSdk sdk(file, SdkSettings{.gameKey = "k-8f3a91", .gameSecret = "s-77e0c4"});
    sdk.Initialize();
    sdk.Tick();
    sdk.LevelStarted(LevelType::Regular, 1);
  }
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find(R"("configured":true)"), std::string::npos);
  for (const char* secret : {"k-8f3a91", "s-77e0c4"}) {
    EXPECT_EQ(all.find(secret), std::string::npos);
    for (auto& l : log.Lines()) EXPECT_EQ(l.text.find(secret), std::string::npos);
  }
}

TEST(PublisherSdk, CompletionRunsOnTheNextFrameNotInsideTheNotice) {
  PublisherSdk sdk;
  int done = 0;
  sdk.LevelCompleted(LevelType::Regular, 2, [&] { ++done; });
  EXPECT_EQ(done, 0);
  sdk.Tick();
  sdk.Tick();
  EXPECT_EQ(done, 1);
}

TEST(PublisherSdk, CallsWithoutAnSdkAreDroppedWithOneError) {
  ASSERT_EQ(PublisherSdk::Current(), nullptr);
  LogCapture log;
  sdk::Initialize();
  sdk::LevelStarted(LevelType::Regular, 1);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
}

}  // namespace
}  // namespace sb

namespace sb {
namespace {

// Two copies of the game on one data folder: the first keeps events.jsonl, the second says where
// its notices go instead and writes them there, so neither file mixes two runs.
TEST(PublisherSdkLock, ASecondWriterOnTheSameFolderKeepsItsNoticesInAFileOfItsOwn) {
  const test::TempDir tmp("sb-sdk-lock");
  const fs::path file = tmp / "events.jsonl";
  LogCapture log;
  {
    PublisherSdk first(file, SdkSettings{});
    PublisherSdk second(file, SdkSettings{});
    EXPECT_EQ(first.eventLogPath(), file);
    EXPECT_EQ(second.eventLogPath(), tmp / "events-2.jsonl");
    first.LevelStarted(LevelType::Regular, 1);
    second.LevelStarted(LevelType::Regular, 7);
    first.LevelCompleted(LevelType::Regular, 1);
    ASSERT_EQ(log.CountLevel(LogLevel::Warning), 1);
    EXPECT_NE(log.Lines()[0].text.find("this copy's notices go to " + (tmp / "events-2.jsonl").string()), std::string::npos)
        << log.Lines()[0].text;
  }
  const auto main = Lines(file), own = Lines(tmp / "events-2.jsonl");
  ASSERT_EQ(main.size(), 2u);
  EXPECT_NE(main[0].find(R"("level":1)"), std::string::npos);
  EXPECT_NE(main[1].find("level_completed"), std::string::npos);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_NE(own[0].find(R"("level":7)"), std::string::npos);

  // Once the first copy has gone, the next run appends to events.jsonl again.
  PublisherSdk later(file, SdkSettings{});
  EXPECT_EQ(later.eventLogPath(), file);
}

TEST(PublisherSdkLock, PastTheLastFileOfItsOwnACopyWritesNoneAndSaysSo) {
  const test::TempDir tmp("sb-sdk-lock");
  const fs::path file = tmp / "events.jsonl";
  std::vector<std::unique_ptr<PublisherSdk>> copies;
  for (int i = 0; i < 9; ++i) copies.push_back(std::make_unique<PublisherSdk>(file, SdkSettings{}));
  LogCapture log;
  PublisherSdk extra(file, SdkSettings{});
  extra.LevelStarted(LevelType::Regular, 2);
  EXPECT_TRUE(extra.eventLogPath().empty());
  EXPECT_EQ(extra.events().size(), 1u);  // still counted for the summary line
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].text.find("this copy writes none"), std::string::npos) << log.Lines()[0].text;
  EXPECT_FALSE(fs::exists(tmp / "events-10.jsonl"));
}

}  // namespace
}  // namespace sb
