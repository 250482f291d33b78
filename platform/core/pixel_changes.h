// Which rectangles of a 2D pixel buffer changed, edit by edit, so that a copy of the buffer taken
// at some version (a GPU texture, a texture made from a glyph atlas) can be brought up to date by
// copying only what changed since, instead of the whole buffer.
//
// Every edit moves version() by one. MarkAll is a change of the whole buffer (or of its size):
// copies older than it must be redone in full. Mark records a rectangle. ChangedSince(v) answers
// for a copy taken at version v: false when a full copy is needed, else true with the union of
// the rectangles edited after v (empty when nothing was). The log keeps a bounded number of
// edits; when it fills, its older half is merged into one rectangle, which only ever makes the
// answer larger, never wrong.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sb {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;  // pixels, origin top-left
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

inline PixelRect Union(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// r cut to a width x height buffer.
inline PixelRect Clip(const PixelRect& r, int width, int height) {
  int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

class PixelChanges {
 public:
  static constexpr size_t kKept = 64;

  uint64_t version() const { return version_; }

  void MarkAll() {
    ++version_;
    fullAt_ = version_;
    edits_.clear();
  }

  void Mark(const PixelRect& r) {
    ++version_;
    if (r.empty()) return;
    if (edits_.size() == kKept) {
      // The older half becomes one edit at the newest of their versions (a superset for any copy
      // older than that; copies at or after it never read it).
      const size_t half = kKept / 2;
      Edit merged{edits_[half - 1].version, {}};
      for (size_t i = 0; i < half; ++i) merged.rect = Union(merged.rect, edits_[i].rect);
      edits_.erase(edits_.begin(), edits_.begin() + half);
      edits_.insert(edits_.begin(), merged);
    }
    edits_.push_back({version_, r});
  }

  bool ChangedSince(uint64_t since, PixelRect* region) const {
    if (since < fullAt_) return false;
    PixelRect u;
    for (const Edit& e : edits_)
      if (e.version > since) u = Union(u, e.rect);
    *region = u;
    return true;
  }

 private:
  struct Edit {
    uint64_t version;
    PixelRect rect;
  };
  uint64_t version_ = 1;
  uint64_t fullAt_ = 1;
  std::vector<Edit> edits_;
};

}  // namespace sb
