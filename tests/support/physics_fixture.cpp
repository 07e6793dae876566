/*
 * Describes PhysicsProbe to the engine with no fields listed.
 */
#include "support/physics_fixture.h"

ENGINE_DESCRIBE(PhysicsProbe, engine::Behaviour) {}
