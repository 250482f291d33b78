#include "platform/engine/platform_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sb {
namespace {

// A system that notes its end, and checks that the system it was built on is still there.
struct Tracked : EngineSystem {
  Tracked(std::string name, std::vector<std::string>* ended, const bool* baseAlive = nullptr)
      : name(std::move(name)), ended(ended), baseAlive(baseAlive) {}
  ~Tracked() override {
    alive = false;
    ended->push_back(name + (baseAlive && !*baseAlive ? " (after its base)" : ""));
  }
  std::string name;
  std::vector<std::string>* ended;
  const bool* baseAlive;
  bool alive = true;
};

TEST(PlatformServices, SystemsAndOwnedObjectsEndInReverseOrderOfCreation) {
  std::vector<std::string> ended;
  {
    PlatformServices services;
    {
      Engine engine;
      Tracked* input = services.Add(engine, std::make_unique<Tracked>("input", &ended));
      Tracked* physics = services.Add(engine, std::make_unique<Tracked>("physics", &ended));
      services.Add(engine, std::make_unique<Tracked>("ui", &ended, &input->alive));
      services.owned.push_back(std::make_shared<Tracked>("script player", &ended, &physics->alive));
      services.shutdown.push_back([&] { ended.push_back("close window"); });
      services.shutdown.push_back([&] { ended.push_back("close gl"); });
    }
    services.Release();
    services.Release();  // a second call finds nothing left
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"script player", "ui", "physics", "input", "close gl", "close window"}));
}

TEST(PlatformServices, TheDestructorReleasesWhatWasNotReleased) {
  std::vector<std::string> ended;
  {
    Engine engine;
    PlatformServices services;
    Tracked* input = services.Add(engine, std::make_unique<Tracked>("input", &ended));
    services.Add(engine, std::make_unique<Tracked>("ui", &ended, &input->alive));
    // Here the services go first, so the engine must not reach them in its own teardown.
    for (auto& s : services.systems) engine.RemoveSystem(s.get());
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"ui", "input"}));
}

}  // namespace
}  // namespace sb
