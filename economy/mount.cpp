/*
 * Reparents the object once, at start; a target set later has no effect.
 */
#include "economy/mount.h"

#include "platform/core/reflect.h"

namespace sb {

void Mount::Describe(TypeBuilder<Mount>& t) { t.Field("target", &Mount::target); }

void Mount::Start() {
  if (GameObject* t = target.Get()) transform()->SetParent(t->transform(), false);
}

}  // namespace sb
