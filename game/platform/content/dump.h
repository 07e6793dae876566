#pragma once
// Objects written back in the content files' own form: the same keys and field names, with every
// value that equals its default left out, so a dump of a freshly loaded scene reads like its file.
// References are written as paths from the scene's roots ("#HUD/Pause", "#HUD/Pause:Button"), as
// "@name" for templates, and inside a template as paths from its root ("#.", "#Legs/Left").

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
