#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/scheduler.h"
#include "platform/core/sequence.h"

namespace sb {
namespace {

// Writes a bare line from each kind of call the engine makes into a component.
class Talker : public Component {
  SB_COMPONENT(Talker)
 public:
  static void Describe(TypeBuilder<Talker>& t) { t.Op("Speak", &Talker::Speak); }
  void Start() override { Log::Line("start"); }
  void Update() override {
    if (++updates == 2) Log::Line("3");
  }
  void Speak() { Log::Line("aktif"); }
  Sequence Later() {
    co_await NextFrame();
    Log::Line("Ladder Giris");
  }
  int updates = 0;
};

class Other : public Component {
  SB_COMPONENT(Other)
 public:
  Ref<Talker> talker;
  void Update() override {
    if (talker && !called) {
      called = true;
      talker->Call("Speak");  // a call by name names the component it reaches
      Log::Line("after the call");
    }
  }
  bool called = false;
};

std::vector<std::string> FileLines(const LogCapture& log) {
  std::vector<std::string> out;
  for (const LogLine& l : log.Lines()) out.push_back(FormatLogFileLine(l));
  return out;
}

TEST(LogWriter, EachLineCarriesTheFrameAndTheComponentWhoseCallWroteIt) {
  ComponentRegistry::Get().Register<Talker>();
  ComponentRegistry::Get().Register<Other>();
  LogCapture log;
  {
    Engine engine;
    Talker* t = engine.scene().CreateObject("t")->AddComponent<Talker>();
    Other* o = engine.scene().CreateObject("o")->AddComponent<Other>();
    o->talker = Ref<Talker>(t);
    engine.RunFrame();  // frame 1: starts, first updates
    t->StartCoroutine(t->Later());
    engine.RunFrame();  // frame 2: the sequence resumes after the updates
    Log::Warning("between frames");
  }
  Log::Line("no engine");
  EXPECT_EQ(FileLines(log), (std::vector<std::string>{
                                "[f 1 Talker] start",
                                "[f 1 Talker] aktif",
                                "[f 1 Other] after the call",
                                "[f 2 Talker] 3",
                                "[f 2 Talker] Ladder Giris",
                                "[f 2] warning: between frames",
                                "no engine",
                            }));
  // The text itself is what the component wrote: captures and stderr see it unchanged.
  EXPECT_EQ(log.Lines()[3].text, "3");
}

}  // namespace
}  // namespace sb
