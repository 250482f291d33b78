/*
 * Defines a null function pointer for each entry of the header's list, then fills them by asking
 * the loader for each name with "gl" in front.
 */
#include "platform/render/gl.h"

#include <cstring>

namespace sb::gl {

#define SB_GL_DEFINE(type, name) type name = nullptr;
SB_GL_FUNCTIONS(SB_GL_DEFINE)
#undef SB_GL_DEFINE

namespace {
bool g_loaded = false;
bool g_es = false;
}  // namespace

bool Load(ProcLoader loader, std::string* missing) {
  g_loaded = false;
  bool ok = true;
// A miss does not stop the loop: the remaining pointers are still looked up, but ok lets only the
// first missing name be reported.
#define SB_GL_LOAD(type, name)                                                   \
  name = reinterpret_cast<type>(loader("gl" #name));                             \
  if (!name && ok) {                                                             \
    ok = false;                                                                  \
    if (missing) *missing = "gl" #name;                                          \
  }
  SB_GL_FUNCTIONS(SB_GL_LOAD)
#undef SB_GL_LOAD
  if (!ok) return false;
  // Has to follow the loading, since GetString is itself an entry of the table.
  const char* version = reinterpret_cast<const char*>(GetString(GL_VERSION));
  g_es = version && std::strstr(version, "OpenGL ES") != nullptr;
  g_loaded = true;
  return true;
}

bool Loaded() { return g_loaded; }
bool IsES() { return g_es; }

}  // namespace sb::gl
