# The browser build's view of Debian's header-only JSON library: its own package config adds
# /usr/include, which must not reach a WebAssembly compile, so the target adds nothing (the top
# CMakeLists.txt puts a folder holding only the library's headers on the include path).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
endif()
set(nlohmann_json_FOUND TRUE)
