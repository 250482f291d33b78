/*
 * Wakes breakables, hands out payout or culling components and releases the player's body, each
 * from a trigger or start callback. Objects are found by tag and by place in the tree, so
 * reordering a site's children or changing a tag changes what these handlers do. AddScriptChildren
 * first gathers its objects through CollectActive, then adds the components in a second pass.
 */
#include "breakables/activation.h"

#include <string>
#include <vector>

#include "breakables/fragments.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/destruction/destruction.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace sb {

void BreakableObjectTriggerControl::OnTriggerEnter(Collider& other) {
  if (!other.gameObject()->CompareTag(kPlayerTag)) return;
  // A site without a parent or a child 1 is an authoring error: nothing to wake.
  if (Transform* site = transform()->parent())
    if (Transform* breakable = site->GetChild(1)) breakable->gameObject()->SetActive(true);
  gameObject()->SetActive(false);
}

namespace {
// Lists descendants depth first, each parent before its children; t itself is left to the caller.
void CollectActive(Transform* t, std::vector<GameObject*>& out) {
  for (Transform* child : t->children()) {
    GameObject* o = child->gameObject();
    if (!o->activeInHierarchy() || o->IsDestroyed()) continue;  // its subtree is inactive too
    out.push_back(o);
    CollectActive(child, out);
  }
}
}  // namespace

void AddScriptChildren::Start() {
  std::vector<GameObject*> objects{gameObject()};
  CollectActive(transform(), objects);
  // The starting object's tag decides for the whole list; a descendant's own tag plays no part.
  const bool breakable = gameObject()->CompareTag(kBreakableTag) || gameObject()->CompareTag(kRigidRootTag);
  for (GameObject* o : objects) {
    if (breakable)
      o->AddComponent<EnableControl>();
    else
      o->AddComponent<ParticleDestroy>();
  }
}

void PlayerTriggerControl::OnTriggerEnter(Collider& other) {
  if (!other.gameObject()->CompareTag(kCharacterTag)) return;
  if (Rigidbody* rb = other.gameObject()->GetComponent<Rigidbody>()) rb->isKinematic = false;
}

void MoneyControl::Start() {
  Destruction* d = gameObject()->GetComponent<Destruction>();
  if (!d) return;
  d->AddListener(this, [](Destruction&, const std::vector<GameObject*>& fragments) {
    Log::Line(std::to_string(fragments.size()));
  });
}

}  // namespace sb
