#include "world/story_face.h"

#include "platform/core/run_statics.h"

// Neither face can be placed in a scene by itself: only the story's components that derive from them.
ENGINE_DESCRIBE(QuestFace, engine::Behaviour) {}
ENGINE_DESCRIBE(EatingFace, engine::Behaviour) {}

ENGINE_RUN_STATIC(QuestFace::current);
ENGINE_RUN_STATIC(QuestFace::freeModeActive);
ENGINE_RUN_STATIC(EatingFace::current);
ENGINE_RUN_STATIC(EatingFace::mateIsDead);
