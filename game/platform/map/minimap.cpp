/*
 * Keeps the map's viewpoint straight above its target and finds the marker that belongs to an
 * object. The position is copied in LateUpdate, after the Update moves of the same frame; with no
 * target it stays where it was.
 */
#include "platform/map/minimap.h"

#include "platform/ui/canvas.h"

namespace engine {

void MinimapController::LateUpdate() {
  Transform* t = target.get();
  if (!t) return;
  Vector3 p = t->position();
  transform()->SetPosition({p.x, p.y + height, p.z});
}

MinimapMarker* MinimapMarker::FindFor(const GameObject* go) {
  if (!go) return nullptr;
  if (auto* m = go->GetComponent<MinimapMarker>()) return m;
  if (auto* m = go->GetComponentInChildren<MinimapMarker>(true)) return m;
  // The object itself was checked above, so the search upward starts at its parent. A nearer
  // match, on the object or below it, wins.
  if (Transform* p = go->transform()->parent())
    if (auto* m = p->gameObject()->GetComponentInParent<MinimapMarker>()) return m;
  return nullptr;
}

ENGINE_DESCRIBE(MinimapController, Behaviour) {
  d.Field("target", &MinimapController::target);
  d.Field("height", &MinimapController::height);
  d.Field("size", &MinimapController::size);
  d.Field("display", &MinimapController::display);
}

ENGINE_DESCRIBE(MinimapMarker, Behaviour) {
  d.Field("isActive", &MinimapMarker::isActive);
  d.Field("color", &MinimapMarker::color);
  d.Field("icon", &MinimapMarker::icon);
  d.Op("SetMarkerActive", &MinimapMarker::SetMarkerActive);
}

}  // namespace engine
