// Named figures for the debug overlay, set by any platform module each frame (the physics world
// sets "physics ms", the destruction module "fragments"). Plain data; no GL.
#pragma once

#include <map>
#include <string>

namespace sb {

struct DebugStats {
  static void Set(const std::string& name, double value);
  // Value of name, or fallback when never set.
  static double Get(const std::string& name, double fallback = 0);
  static const std::map<std::string, double>& All();
  static void Clear();
};

}  // namespace sb
