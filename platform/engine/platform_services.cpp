#include "platform/engine/platform_services.h"

namespace sb {

bool InstallPlatformServices(Engine& engine, const RunContext& run, PlatformServices* services,
                             std::string* error) {
  // Order matters: input first (BeginFrame), physics (FixedStep), then rendering (Render).
  (void)engine;
  (void)run;
  (void)services;
  (void)error;
  return true;
}

}  // namespace sb
