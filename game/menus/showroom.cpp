/*
 * Reads the saved index once in Start, replaces one that does not fit, then switches the models to
 * match. Nothing runs afterwards, so a later change to the save shows only when the scene is
 * opened again.
 */
#include "menus/showroom.h"

#include "menus/character_shop.h"
#include "platform/core/debug.h"
#include "platform/save/save_store.h"
#include "platform/ui/graphics.h"
#include "state/save_keys.h"

using namespace engine;

ENGINE_DESCRIBE(Showroom, Behaviour) {
  d.Field("data", &Showroom::data);
  d.Field("names", &Showroom::names);
  d.Field("title", &Showroom::title);
  d.Field("shown", &Showroom::shown);
}

void Showroom::Start() {
  InAppPlyersData* d = data.get();
  if (!d) {
    Debug::LogError(name() + ": Showroom has no data; set it to the scene's InAppPlyersData.");
    return;
  }
  shown = Settings::GetInt(SaveKeys::kPlayerIndex, 0);
  if (shown < 0 || size_t(shown) >= d->playerData.size()) {
    Debug::LogWarning("Showroom: no character " + std::to_string(shown) +
                      " (PlayerIndex in the save); showing the first.");
    shown = 0;
  }
  // Switches the other characters off too, so it does not matter which models the scene starts
  // with.
  for (size_t c = 0; c < d->playerData.size(); ++c)
    for (const auto& model : d->playerData[c].player)
      if (GameObject* m = model.get()) m->SetActive(int(c) == shown);
  if (Text* t = title.get(); t && size_t(shown) < names.size()) t->text = names[size_t(shown)];
}
