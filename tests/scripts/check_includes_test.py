#!/usr/bin/env python3
"""scripts/check-includes: each rule on a tree of a few files, and a sound tree passes."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check-includes")

# A sound tree: core below ui, a game folder over both, an SDL backend in its own target.
SOUND = {
    "platform/core/CMakeLists.txt": "add_library(sb_core math.cpp)\n",
    "platform/core/math.h": "#pragma once\n",
    "platform/core/math.cpp": '#include "platform/core/math.h"\n',
    "platform/ui/CMakeLists.txt": (
        "add_library(sb_ui ui.cpp)\ntarget_link_libraries(sb_ui PUBLIC sb_core)\n"
        "pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)\n"
        "add_library(sb_ui_sdl sdl_ui.cpp)\n"
        "target_link_libraries(sb_ui_sdl PUBLIC sb_ui PRIVATE PkgConfig::SDL2)  # the device\n"),
    "platform/ui/ui.h": '#pragma once\n#include "platform/core/math.h"\n',
    "platform/ui/ui.cpp": '#include "platform/ui/ui.h"\n#include <vector>\n',
    "platform/ui/sdl_ui.cpp": '#include <SDL.h>\n#include "platform/ui/ui.h"\n',
    "flow/CMakeLists.txt": "add_library(sb_flow hud.cpp)\ntarget_link_libraries(sb_flow PUBLIC sb_ui)\n",
    "flow/hud.h": '#pragma once\n// Draws with platform/ui/sdl_ui.cpp: a comment names no dependency.\n',
    "flow/hud.cpp": '#include "flow/hud.h"\n#include "platform/ui/ui.h"\n/* #include <SDL.h> */\n',
    "tests/flow/hud_test.cpp": '#include "flow/hud.h"\n#include <SDL.h>\n',
}

# (what is wrong, files changed or added, a fault line must contain every one of these)
FAULTS = [
    ("a header including itself through another",
     {"platform/core/math.h": '#pragma once\n#include "platform/core/more.h"\n',
      "platform/core/more.h": '#pragma once\n#include "platform/core/math.h"\n'},
     ["include cycle", "platform/core/math.h -> platform/core/more.h -> platform/core/math.h"]),
    ("a file-level cycle through a relative include",
     {"platform/core/math.h": '#pragma once\n#include "math.h"\n'},
     ["include cycle", "platform/core/math.h -> platform/core/math.h"]),
    ("core reaching up into ui makes a folder cycle",
     {"platform/core/math.cpp": '#include "platform/core/math.h"\n#include "platform/ui/ui.h"\n'},
     ["platform folder cycle", "platform/core -> platform/ui -> platform/core"]),
    ("a game folder including SDL, even when its target links it",
     {"flow/hud.cpp": '#include "flow/hud.h"\n#include <SDL2/SDL.h>\n',
      "flow/CMakeLists.txt": "add_library(sb_flow hud.cpp)\ntarget_link_libraries(sb_flow PUBLIC sb_ui_sdl)\n"},
     ["flow/hud.cpp", "game folder", "<SDL2/SDL.h>"]),
    ("a game folder including Bullet",
     {"flow/hud.h": "#pragma once\n#include <btBulletDynamicsCommon.h>\n"},
     ["flow/hud.h", "game folder", "btBulletDynamicsCommon.h"]),
    ("a game folder including GL",
     {"flow/hud.cpp": '#include "flow/hud.h"\n#include <GL/glcorearb.h>\n'},
     ["flow/hud.cpp", "game folder", "GL/glcorearb.h"]),
    ("a game folder including SQLite",
     {"flow/hud.cpp": '#include "flow/hud.h"\n  #  include <sqlite3.h>\n'},
     ["flow/hud.cpp", "game folder", "sqlite3.h"]),
    ("ui's main target including SDL, which only its device target links",
     {"platform/ui/ui.cpp": '#include "platform/ui/ui.h"\n#include <SDL.h>\n'},
     ["platform/ui/ui.cpp", "<SDL.h>", "sb_ui links no SDL2"]),
    ("a header of a target the includer does not link",
     {"platform/core/CMakeLists.txt": "add_library(sb_core math.cpp)\nadd_library(sb_extra extra.cpp)\n",
      "platform/core/extra.h": "#pragma once\n", "platform/core/extra.cpp": '#include "platform/core/extra.h"\n',
      "platform/ui/ui.cpp": '#include "platform/ui/ui.h"\n#include "platform/core/extra.h"\n'},
     ["platform/ui/ui.cpp", "platform/core/extra.h of sb_extra", "sb_ui does not link"]),
    ("a header reached only through another target's private link",
     {"flow/CMakeLists.txt": "add_library(sb_flow hud.cpp)\ntarget_link_libraries(sb_flow PUBLIC sb_ui_sdl)\n",
      "platform/ui/CMakeLists.txt": (
          "add_library(sb_ui ui.cpp)\ntarget_link_libraries(sb_ui PUBLIC sb_core)\n"
          "add_library(sb_ui_sdl sdl_ui.cpp)\ntarget_link_libraries(sb_ui_sdl PRIVATE sb_ui PkgConfig::SDL2)\n"),
      "flow/hud.cpp": '#include "flow/hud.h"\n#include "platform/ui/ui.h"\n'},
     ["flow/hud.cpp", "platform/ui/ui.h of sb_ui", "sb_flow does not link"]),
    ("a file no target compiles",
     {"platform/ui/stray.h": "#pragma once\n", "platform/stray/stray.h": "#pragma once\n"},
     ["platform/stray/stray.h", "no target"]),
]


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sb-check-includes-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_on(self, files):
        for path, text in files.items():
            full = os.path.join(self.dir, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, CHECK, self.dir], capture_output=True, text=True)
        return r.returncode, r.stdout.splitlines()

    def test_a_sound_tree_passes(self):
        code, lines = self.run_on(SOUND)
        self.assertEqual(lines, [])
        self.assertEqual(code, 0)

    def test_each_fault_is_named(self):
        for what, change, expected in FAULTS:
            with self.subTest(what):
                shutil.rmtree(self.dir)
                os.makedirs(self.dir)
                code, lines = self.run_on({**SOUND, **change})
                self.assertEqual(code, 1, lines)
                self.assertTrue(any(all(e in line for e in expected) for line in lines),
                                "no line with %s in:\n%s" % (expected, "\n".join(lines)))


if __name__ == "__main__":
    unittest.main()
