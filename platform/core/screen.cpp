/*
 * Holds the picture size and pixel scale for the process; Set raises sizes to at least 1 and turns
 * a non-positive scale into 1.
 */
#include "platform/core/screen.h"

#include <algorithm>

namespace sb {

namespace {
int g_screenW = 390, g_screenH = 844;
float g_ppp = 1.0f;
}  // namespace

int Screen::width() { return g_screenW; }
int Screen::height() { return g_screenH; }
float Screen::pixelsPerPoint() { return g_ppp; }
void Screen::Set(int w, int h, float ppp) {
  g_screenW = std::max(w, 1);
  g_screenH = std::max(h, 1);
  g_ppp = ppp > 0 ? ppp : 1.0f;
}

}  // namespace sb
