#pragma once
// Objects written back in the content files' own form: the same keys and field names, with every
// key and every described field written, defaults included, so a reader needs no list of
// defaults. A dump loads back as a scene that dumps the same. References are written as paths
// from the scene's roots ("#HUD/Pause", "#HUD/Pause:Button"), as "@name" for templates, and
// inside a template as paths from its root ("#.", "#Legs/Left").

#include <nlohmann/json.hpp>

#include "platform/core/describe.h"
#include "platform/core/scene.h"

namespace engine {

// One object with its children.
Json DumpObject(const GameObject* go);
// {"objects": [...]}: the scene's root objects, in order.
Json DumpScene(const Scene& scene);
Json DumpScene();  // the active scene
// The root objects kept across scene loads, in order.
Json DumpPersistent();

}  // namespace engine
