/*
 * Destroys the listed interface objects, then empties the list so a repeated call has nothing left
 * to destroy.
 */
#include "platform/kit/ui_master.h"

namespace engine {

void UiMasterC::DestroyAllUi() {
  for (auto& o : uiObjects)
    if (GameObject* g = o.get()) Object::Destroy(g);
  uiObjects.clear();
}

ENGINE_DESCRIBE(UiMasterC, Behaviour) {
  d.Field("uiObjects", &UiMasterC::uiObjects);
  d.Op("DestroyAllUi", &UiMasterC::DestroyAllUi);
}

}  // namespace engine
