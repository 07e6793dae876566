/*
 * Registers the test components' fields by name, so that content text can fill them, along with
 * Poke as a method that can be called by name.
 */
#include "support/content_fixture.h"

using namespace engine;

ENGINE_DESCRIBE_STRUCT(ContentTestStop) {
  d.Field("label", &ContentTestStop::label);
  d.Field("point", &ContentTestStop::point);
}

// The Awake and OnEnable counters and buddySetAtAwake are left out on purpose: they record what
// happened at run time, so content should not supply them.
ENGINE_DESCRIBE(ContentTestThing, Behaviour) {
  d.Field("count", &ContentTestThing::count);
  d.Field("speed", &ContentTestThing::speed);
  d.Field("title", &ContentTestThing::title);
  d.Field("armed", &ContentTestThing::armed);
  d.Field("home", &ContentTestThing::home);
  d.Field("tint", &ContentTestThing::tint);
  d.Field("mood", &ContentTestThing::mood);
  d.Field("buddy", &ContentTestThing::buddy);
  d.Field("anchor", &ContentTestThing::anchor);
  d.Field("peer", &ContentTestThing::peer);
  d.Field("crowd", &ContentTestThing::crowd);
  d.Field("route", &ContentTestThing::route);
  d.Field("onPoke", &ContentTestThing::onPoke);
  d.Op("Poke", &ContentTestThing::Poke);
}

ENGINE_DESCRIBE(ContentTestOther, Behaviour) { d.Field("level", &ContentTestOther::level); }
