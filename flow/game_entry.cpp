/*
 * Builds the start, summary and stop hooks for a run. They share one RunState through a
 * shared_ptr, which lives as long as any of the hooks does; start fills it, summary reads it and
 * stop releases the store.
 */
#include "flow/game_entry.h"

#include <fstream>
#include <memory>
#include <string>

#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"

namespace sb {
namespace {
struct RunState {
  std::unique_ptr<PrefsStore> store;
  std::filesystem::path dataDir;
};

// Counts non-empty lines; a file that can't be opened gives 0, and a last line without a newline
// still counts.
int CountLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  int n = 0;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) ++n;
  return n;
}
}  // namespace

GameHooks MakeGameHooks() {
  auto state = std::make_shared<RunState>();
  GameHooks h;
  h.start = [state](Engine& engine, const RunContext& run, PlatformServices&, std::string*) {
    state->dataDir = run.dataDir;
    state->store = PrefsStore::Open(run.dataDir);
    // A small fixture scene until the game's scenes exist.
    Scene& s = engine.scene();
    GameObject* ground = s.CreateObject("Ground");
    ground->transform()->SetLocalScale({20, 1, 20});
    GameObject* crate = s.CreateObject("Crate");
    crate->transform()->SetPosition({0, 1, 5});
    Log::Line("fixture scene ready");
    return true;
  };
  h.summary = [state] {
    // The stored level is zero-based, so 4 is reported as level=5. Before start or after stop
    // there is no store, and the defaults are level 1 and money 0.
    int level = state->store ? state->store->GetInt("CurrentLevel") + 1 : 1;
    int money = state->store ? state->store->GetInt("TotalMoney") : 0;
    int events = CountLines(state->dataDir / "events.jsonl");
    return "level=" + std::to_string(level) + " money=" + std::to_string(money) + " status=waiting events=" +
           std::to_string(events);
  };
  h.stop = [state] { state->store.reset(); };
  return h;
}

}  // namespace sb
