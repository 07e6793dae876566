#pragma once
// The HUD's count of the quest being played: what the quest asks for (insects eaten, creatures
// killed, things delivered or found, checkpoints reached) added up, against what is done so far,
// as "2/3". Each goal counts up to its own target, so overdoing one goal never fills another.
// The panel hides in free mode, during the first-run tutorial and for a quest with nothing to
// count.
//
//   "QuestProgress": {"type": "QuestProgress", "panel": "#HUD/ProgressPanel",
//                     "text": "#HUD/ProgressPanel/Count:Text"}

#include "platform/core/describe.h"

namespace engine {
class Text;
}  // namespace engine

class QuestProgress : public engine::Behaviour {
  ENGINE_COMPONENT(QuestProgress)
 public:
  engine::Ref<engine::GameObject> panel;
  engine::Ref<engine::Text> text;
  int done = 0;  // what the panel shows, for tests and the dump
  int goal = 0;

  void Update() override;
};
