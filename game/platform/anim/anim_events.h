#pragma once
// Shared by the clip player and the state-machine controller: which animation events a step of
// playback passes, and calling them. Internal to the animation layer.

#include <cmath>
#include <vector>

#include "platform/anim/animation.h"

namespace engine::anim_detail {

// Events passed when playback moves from `from` to `to` seconds (either direction). Looping
// playback passes an event once per loop; a one-shot clip only within [0, length]. With
// `includeStart` an event exactly at `from` counts too (the first step after a start).
inline void CollectEvents(const std::vector<AnimationEvent>& events, float length, double from, double to, bool loop,
                          bool includeStart, std::vector<AnimationEvent>& out) {
  if (events.empty() || from == to) {
    if (includeStart && from == to)
      for (const auto& e : events)
        if (std::fabs(double(e.time) - from) < 1e-9) out.push_back(e);
    return;
  }
  double lo = std::min(from, to), hi = std::max(from, to);
  bool forward = to > from;
  constexpr int kMaxLoopsPerStep = 64;  // a huge step on a tiny clip must not stall the frame
  for (const auto& e : events) {
    double t = e.time;
    if (!loop || length <= 0) {
      bool in =
          forward ? (t > lo || (includeStart && t >= lo)) && t <= hi : (t < hi || (includeStart && t <= hi)) && t >= lo;
      if (in) out.push_back(e);
      continue;
    }
    double k0 = std::ceil((lo - t) / length);
    for (int n = 0; n < kMaxLoopsPerStep; ++n) {
      double at = t + (k0 + n) * double(length);
      if (at > hi) break;
      bool edge = forward ? at == lo : at == hi;
      if (at < lo || (edge && !includeStart)) continue;
      out.push_back(e);
    }
  }
}

// Calls the events on the animated object, after the step, so handlers may play or stop clips.
// Copies, because a handler may change the clip records.
inline void FireEvents(GameObject* go, const std::vector<AnimationEvent>& events) {
  for (const AnimationEvent& e : events) {
    if (e.functionName.empty()) continue;
    if (e.parameter.empty()) go->SendMessage(e.functionName);
    else go->SendMessage(e.functionName, OpArg(e.parameter));
  }
}

}  // namespace engine::anim_detail
