/*
 * Holds a process-wide map from name to number, created on first use. A value stays until
 * overwritten or cleared, and All hands out the live map, not a copy.
 */
#include "platform/render/debug_stats.h"

namespace sb {

namespace {
std::map<std::string, double>& Values() {
  static std::map<std::string, double> v;
  return v;
}
}  // namespace

void DebugStats::Set(const std::string& name, double value) { Values()[name] = value; }
double DebugStats::Get(const std::string& name, double fallback) {
  auto it = Values().find(name);
  return it == Values().end() ? fallback : it->second;
}
const std::map<std::string, double>& DebugStats::All() { return Values(); }
void DebugStats::Clear() { Values().clear(); }

}  // namespace sb
