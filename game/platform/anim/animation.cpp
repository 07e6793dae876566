/*
 * Keeps a playback state for each named clip record and moves the playing ones forward once a
 * frame. Play, CrossFade, Blend and PlayQueued only set flags, weights and fade targets; Update
 * then moves times and weights, ends clips, starts a waiting copy and calls the events last.
 * Methods that look up or list states run Sync first, which brings the states in line with the
 * clips list. Starting and stopping go through StartState and StopState, which change a state's
 * flags together.
 */
#include "platform/anim/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/anim_events.h"
#include "platform/core/debug.h"
#include "platform/core/time.h"

namespace engine {

ENGINE_DESCRIBE_STRUCT(AnimationEvent) {
  d.Field("time", &AnimationEvent::time);
  d.Field("functionName", &AnimationEvent::functionName);
  d.Field("parameter", &AnimationEvent::parameter);
}

ENGINE_DESCRIBE_STRUCT(AnimationClip) {
  d.Field("name", &AnimationClip::name);
  d.Field("length", &AnimationClip::length);
  d.Field("wrapMode", &AnimationClip::wrapMode);
  d.Field("speed", &AnimationClip::speed);
  d.Field("events", &AnimationClip::events);
}

ENGINE_DESCRIBE(Animation, Behaviour) {
  d.Field("clip", &Animation::clip);
  d.Field("playAutomatically", &Animation::playAutomatically);
  d.Field("wrapMode", &Animation::wrapMode);
  d.Field("clips", &Animation::clips);
  // Play and Stop have overloads and CrossFade takes extra arguments; the ByName methods give each
  // operation a single string argument, the form in which an animation event passes its parameter.
  d.Op("Play", &Animation::PlayByName);
  d.Op("CrossFade", &Animation::CrossFadeByName);
  d.Op("Stop", &Animation::StopByName);
}

namespace {
const char* kQueuedSuffix = " - Queued Clone";
}

void AnimationState::AddMixingTransform(Transform* t, bool recursive) {
  if (!t) {
    Debug::LogWarning("AddMixingTransform on clip \"" + name_ + "\" got no transform: pass the bone to mix.");
    return;
  }
  // A transform already in the list only has its flag changed, so it is not listed twice.
  for (auto& m : mixing_)
    if (m.transform.get() == t) {
      m.recursive = recursive;
      return;
    }
  mixing_.push_back({Ref<Transform>(t), recursive});
}

void AnimationState::RemoveMixingTransform(Transform* t) {
  std::erase_if(mixing_, [t](const MixingTransform& m) { return m.transform.get() == t; });
}

// --- clip records and states --------------------------------------------------------------------

void Animation::ReportOnce(const std::string& key, const std::string& text) const {
  if (reported_.insert(key).second) Debug::LogWarning(text);
}

// States that still have a record are refreshed, not rebuilt, so a clip goes on playing while
// others are added or removed.
void Animation::Sync() const {
  if (clips.size() == syncedClips_ && clips.data() == syncedData_) return;
  syncedClips_ = clips.size();
  syncedData_ = clips.data();
  for (const AnimationClip& c : clips) {
    if (c.name.empty()) {
      ReportOnce("unnamed", "Animation on \"" + name() + "\" has a clip without a name: name every clip.");
      continue;
    }
    AnimationState* s = nullptr;
    for (auto& st : states_)
      if (!st->queued_ && st->name_ == c.name) s = st.get();
    if (!s) {
      states_.push_back(std::make_unique<AnimationState>());
      s = states_.back().get();
      s->name_ = c.name;
      // Speed and wrap mode are copied only when the state is created, so values set on the state
      // later survive a sync. Length and events are taken from the record on each pass.
      s->speed = c.speed;
      s->wrapMode = c.wrapMode;
    }
    s->clip_ = c.name;
    // Written as a negation so that NaN is caught along with zero and negative lengths.
    if (!(c.length > 0)) {
      ReportOnce("length:" + c.name, "Animation on \"" + name() + "\": clip \"" + c.name +
                                         "\" has no positive length; give it its length in seconds.");
      s->length_ = 1e-3f;
    } else {
      s->length_ = c.length;
    }
    s->events_ = c.events;
  }
  // A clip record removed from the list takes its state (and queued copies) with it.
  std::erase_if(states_, [this](const std::unique_ptr<AnimationState>& st) {
    // A queued copy's name_ carries the suffix, so clip_ is what links it to its record.
    for (const AnimationClip& c : clips)
      if (c.name == st->clip_) return false;
    return true;
  });
}

AnimationState* Animation::Find(const std::string& n) const {
  Sync();
  for (auto& st : states_)
    if (!st->queued_ && st->name_ == n) return st.get();
  return nullptr;
}

AnimationState* Animation::FindOrReport(const std::string& n) const {
  AnimationState* s = Find(n);
  if (!s)
    ReportOnce("missing:" + n,
               "Animation on \"" + name() + "\" has no clip \"" + n + "\": add it to the component's clips.");
  return s;
}

AnimationState* Animation::state(const std::string& n) { return FindOrReport(n); }

std::vector<const AnimationState*> Animation::states() const {
  Sync();
  std::vector<const AnimationState*> out;
  for (auto& st : states_) out.push_back(st.get());
  return out;
}

// The state's own mode wins, then the component's, then Once: a Default state under a Loop
// component loops.
WrapMode Animation::Resolved(const AnimationState& s) const {
  if (s.wrapMode != WrapMode::Default) return s.wrapMode;
  return wrapMode == WrapMode::Default ? WrapMode::Once : wrapMode;
}

// A queued copy is only marked here, because callers are walking states_; Update erases it after
// its loops. Stopping a waiting copy cancels it.
void Animation::StopState(AnimationState& s) {
  s.enabled = false;
  s.time = 0.f;
  s.weight = 0.f;
  s.fading_ = false;
  s.waiting_ = false;
  if (s.queued_) s.finished_ = true;
}

// A state already enabled keeps its time. A stopped one starts at the end its speed moves away
// from: with speed -1 and length 2 it starts at 2 and runs down to 0.
void Animation::StartState(AnimationState& s) {
  if (!s.enabled) {
    s.time = s.speed < 0 ? s.length_ : 0.f;
    s.justStarted_ = true;
  }
  s.enabled = true;
  s.waiting_ = false;
}

void Animation::StopScope(const AnimationState& keep, PlayMode mode) {
  for (auto& st : states_) {
    // A waiting copy is not enabled, so this passes over it and it stays queued.
    if (st.get() == &keep || !st->enabled) continue;
    if (mode == PlayMode::StopAll || st->layer == keep.layer) StopState(*st);
  }
}

void Animation::AddClip(const AnimationClip& c) {
  for (AnimationClip& existing : clips)
    if (existing.name == c.name) {
      existing = c;
      // Replacing in place changes neither the count nor the address that Sync compares, so the
      // address is cleared to force a pass.
      syncedData_ = nullptr;
      Sync();
      return;
    }
  clips.push_back(c);
  Sync();
}

void Animation::RemoveClip(const std::string& n) {
  std::erase_if(clips, [&](const AnimationClip& c) { return c.name == n; });
  Sync();
}

// --- playing --------------------------------------------------------------------------------------

bool Animation::Play() {
  if (clip.empty()) {
    ReportOnce("noDefault", "Animation on \"" + name() + "\" has no default clip to play: set its clip.");
    return false;
  }
  return Play(clip);
}

bool Animation::Play(const std::string& n, PlayMode mode) {
  AnimationState* s = FindOrReport(n);
  if (!s) return false;
  StopScope(*s, mode);
  StartState(*s);
  s->weight = 1.f;
  // Drops a fade-out in progress, which would otherwise carry the weight to 0 and stop the clip.
  s->fading_ = false;
  return true;
}

bool Animation::CrossFade(const std::string& n, float fadeLength, PlayMode mode) {
  if (!(fadeLength > 0)) return Play(n, mode);
  AnimationState* s = FindOrReport(n);
  if (!s) return false;
  // The rate covers the full range 0 to 1, so a partly faded clip arrives sooner: a fadeLength of
  // 0.2 gives 5 per second, and a clip at weight 0.5 is out after 0.1 seconds.
  const float rate = 1.f / fadeLength;
  for (auto& st : states_) {
    if (st.get() == s || !st->enabled) continue;
    if (mode != PlayMode::StopAll && st->layer != s->layer) continue;
    st->fading_ = true;
    st->fadeTarget_ = 0.f;
    st->fadeRate_ = rate;
    st->stopWhenFaded_ = true;
  }
  if (!s->enabled) s->weight = 0.f;
  StartState(*s);
  if (s->weight < 1.f) {
    s->fading_ = true;
    s->fadeTarget_ = 1.f;
    s->fadeRate_ = rate;
    s->stopWhenFaded_ = false;
  } else {
    // A fade-out ordered earlier in the same frame can leave the weight at 1; it must be dropped
    // here or Update would go on with it.
    s->fading_ = false;
  }
  return true;
}

bool Animation::Blend(const std::string& n, float targetWeight, float fadeLength) {
  AnimationState* s = FindOrReport(n);
  if (!s) return false;
  targetWeight = Mathf::Clamp01(targetWeight);
  if (!s->enabled) {
    if (targetWeight <= 0) return true;
    s->weight = 0.f;
    StartState(*s);
  }
  if (!(fadeLength > 0)) {
    s->weight = targetWeight;
    s->fading_ = false;
    return true;
  }
  s->fading_ = true;
  s->fadeTarget_ = targetWeight;
  s->fadeRate_ = 1.f / fadeLength;
  // Blending to 0 leaves the clip enabled: it runs on at weight 0 and still holds back copies
  // queued behind it.
  s->stopWhenFaded_ = false;
  return true;
}

// Works on a copy with its own time and weight, so a clip can be queued behind itself. Settings
// are taken from the source now; later changes to the source's speed or layer do not reach the
// copy.
AnimationState* Animation::PlayQueued(const std::string& n, QueueMode queue, PlayMode mode) {
  AnimationState* src = FindOrReport(n);
  if (!src) return nullptr;
  auto clone = std::make_unique<AnimationState>();
  AnimationState* c = clone.get();
  c->name_ = n + kQueuedSuffix;
  c->clip_ = src->clip_;
  c->length_ = src->length_;
  c->events_ = src->events_;
  c->mixing_ = src->mixing_;
  c->speed = src->speed;
  c->layer = src->layer;
  c->wrapMode = src->wrapMode;
  c->queued_ = true;
  c->queueMode_ = queue;
  c->queuePlayMode_ = mode;
  states_.push_back(std::move(clone));
  bool othersPlaying = false;
  for (auto& other : states_)
    if (other.get() != c && other->enabled && (mode == PlayMode::StopAll || other->layer == c->layer))
      othersPlaying = true;
  if (queue == QueueMode::PlayNow || !othersPlaying) {
    StopScope(*c, mode);
    StartState(*c);
    c->weight = 1.f;
  } else {
    c->waiting_ = true;
  }
  return c;
}

void Animation::Stop() {
  Sync();
  for (auto& st : states_) StopState(*st);
}

void Animation::Stop(const std::string& n) {
  Sync();
  // A clip's name stops its playing copies but leaves waiting ones queued; a waiting copy is
  // reached by its own suffixed name.
  for (auto& st : states_)
    if (st->name_ == n || (st->queued_ && st->clip_ == n && !st->waiting_)) StopState(*st);
}

void Animation::Rewind() {
  Sync();
  for (auto& st : states_) st->time = 0.f;
}

void Animation::Rewind(const std::string& n) {
  if (AnimationState* s = FindOrReport(n)) s->time = 0.f;
}

bool Animation::IsPlaying(const std::string& n) const {
  Sync();
  // A copy still waiting does not count, while a clip fading out does until it stops.
  for (auto& st : states_)
    if (st->enabled && (st->name_ == n || (st->queued_ && st->clip_ == n))) return true;
  return false;
}

bool Animation::isPlaying() const {
  Sync();
  for (auto& st : states_)
    if (st->enabled) return true;
  return false;
}

void Animation::PlayByName(std::string n) {
  if (n.empty()) Play();
  else Play(n);
}
void Animation::CrossFadeByName(std::string n) { CrossFade(n); }
void Animation::StopByName(std::string n) {
  if (n.empty()) Stop();
  else Stop(n);
}

// --- the frame -------------------------------------------------------------------------------------

void Animation::Awake() { Sync(); }

void Animation::OnEnable() {
  if (playAutomatically && !clip.empty() && !isPlaying()) Play(clip);
}

void Animation::Update() {
  Sync();
  const float dt = Time::deltaTime;
  std::vector<AnimationEvent> due;
  for (auto& st : states_) {
    AnimationState& s = *st;
    if (!s.enabled) continue;
    const double before = s.time;
    s.time += dt * s.speed;
    if (s.fading_) {
      // The min and max make the weight land exactly on the target, which the equality test below
      // relies on: from 0.9 at 5 per second, a 0.05 second step would give 1.15 and is held at 1.
      float step = s.fadeRate_ * dt;
      s.weight = s.weight < s.fadeTarget_ ? std::min(s.fadeTarget_, s.weight + step)
                                          : std::max(s.fadeTarget_, s.weight - step);
      if (s.weight == s.fadeTarget_) {
        s.fading_ = false;
        if (s.stopWhenFaded_ && s.weight <= 0.f) {
          StopState(s);
          continue;
        }
      }
    }
    const WrapMode mode = Resolved(s);
    const bool loops = mode == WrapMode::Loop || mode == WrapMode::PingPong;
    const bool fadingOut = s.fading_ && s.fadeTarget_ <= 0.f;
    // Must come before the end check, which resets or clamps the time. A step from 0.98 to 1.03 on
    // a clip of length 1 still passes an event at 1.0.
    if (!fadingOut) anim_detail::CollectEvents(s.events_, s.length_, before, s.time, loops, s.justStarted_, due);
    s.justStarted_ = false;
    if (loops) continue;
    const bool pastEnd = s.speed >= 0 ? s.time >= s.length_ : s.time <= 0.f;
    if (!pastEnd) continue;
    if (mode == WrapMode::ClampForever) {
      // The state stays enabled, so copies queued behind it keep waiting. The next step begins
      // exactly at the end, so an event there is not passed again.
      s.time = std::clamp(s.time, 0.f, s.length_);
    } else {
      StopState(s);
    }
  }

  // Queued copies waiting for the others of their scope to finish, in the order they were queued.
  for (auto& st : states_) {
    AnimationState& q = *st;
    if (!q.waiting_) continue;
    // This pass follows the stepping, so a copy starts in the same frame in which the last clip of
    // its scope ended, and first moves in the next frame.
    bool othersPlaying = false;
    for (auto& other : states_) {
      if (other.get() == &q || !other->enabled) continue;
      if (q.queuePlayMode_ == PlayMode::StopAll || other->layer == q.layer) othersPlaying = true;
    }
    if (othersPlaying) continue;
    StartState(q);
    q.weight = 1.f;
    break;  // the next one waits for this one
  }

  // Erased only now, when no loop over states_ is running, and before the handlers, which may add
  // states of their own.
  std::erase_if(states_, [](const std::unique_ptr<AnimationState>& st) { return st->finished_; });
  anim_detail::FireEvents(gameObject(), due);
}

}  // namespace engine
