#pragma once
// A fly's reaction to a web: the web that catches it has already switched its collider off, so it
// cannot be caught again. Hit leaves the webbed-up copy where the fly was, scores 100, takes the
// fly off its spawner's list and removes its body.

#include "platform/core/describe.h"

class MyStatusC : public engine::Behaviour {
  ENGINE_COMPONENT(MyStatusC)
 public:
  engine::Ref<engine::GameObject> WebbedUp;  // template
  engine::Ref<engine::GameObject> MainBody;  // the fly itself, in the shipped templates

  void Hit();
  bool caught() const { return caught_; }

 private:
  bool caught_ = false;
};
