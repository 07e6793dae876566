#pragma once
// The minimap: a controller that hovers over the transform it follows, and markers on the things
// it shows. A marker whose active flag is cleared is no longer drawn on the map.

#include "platform/core/describe.h"

namespace engine {

class RectTransform;

class MinimapController : public Behaviour {
  ENGINE_COMPONENT(MinimapController)
 public:
  Ref<Transform> target;
  float height = 60.f;  // above the target
  float size = 40.f;    // half the width of ground shown
  // Where the map is shown on screen (a panel of the interface): while set, the map is drawn in
  // that rectangle and only while its object is shown. Unset, the front end picks a corner.
  Ref<RectTransform> display;

  void SetTarget(Transform* t) { target = t; }
  void LateUpdate() override;
};

class MinimapMarker : public Behaviour {
  ENGINE_COMPONENT(MinimapMarker)
 public:
  bool isActive = true;
  Color color = Color::white();
  std::string icon;

  void SetMarkerActive(bool value) { isActive = value; }
  // The marker on `go`, else in its children, else in its parents; null when there is none.
  static MinimapMarker* FindFor(const GameObject* go);
};

}  // namespace engine
