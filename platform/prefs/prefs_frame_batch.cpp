/*
 * Wraps a frame in one store batch, remembering whether it opened one so the end commits nothing
 * else.
 */
#include "platform/prefs/prefs_frame_batch.h"

#include "platform/prefs/prefs_store.h"

namespace sb {

void PrefsFrameBatch::BeginFrame() {
  if (!PlayerPrefs::IsOpen()) return;
  PlayerPrefs::Store().BeginBatch();
  open_ = true;
}

void PrefsFrameBatch::EndFrame() {
  if (open_ && PlayerPrefs::IsOpen()) PlayerPrefs::Store().CommitBatch();
  open_ = false;
}

}  // namespace sb
