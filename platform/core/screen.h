// The size of the picture the renderer draws, in pixels (the window's drawable size, or the
// offscreen size; 390x844 when nothing is attached). pixelsPerPoint is drawable pixels per logical
// window unit (2 on a high-DPI screen). Input and UI convert through these.
#pragma once

namespace sb {

struct Screen {
  static int width();
  static int height();
  static float pixelsPerPoint();
  static void Set(int widthPx, int heightPx, float pixelsPerPoint = 1.0f);
};

}  // namespace sb
