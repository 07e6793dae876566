#pragma once
// Clip animation: a component that plays named clips on its object. It is a model: it keeps which
// clips play, their times and weights; the front end poses the model from that, and game code and
// tests read it. Clips are referred to by name everywhere ("run", "Kang|IdleB"): a game field
// typed "animation clip" is a clip name, and an empty name means "not set".
//
//   auto* anim = model->GetComponent<Animation>();
//   anim->state("run")->speed = 2.5f;
//   anim->CrossFade("run", 0.2f);   // fades "run" in and the other clips of its layer out
//
// Time advances with the game's frame time in this component's Update, so a time scale of 0
// freezes every clip. A clip that does not loop stops (and rewinds) at its end; clips queued
// behind it start then. Higher layers play over lower ones: the front end gives a state on a
// higher layer precedence over the bones it moves (all bones, or its mixing transforms).
//
// Pointers to states stay valid while the clip exists; a queued clone's state is removed once it
// has finished, so do not keep that one past the call.

#include <set>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/named_enum.h"

namespace engine {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
ENGINE_NAMED_ENUM(WrapMode, {WrapMode::Default, "Default"}, {WrapMode::Once, "Once"}, {WrapMode::Loop, "Loop"},
                  {WrapMode::PingPong, "PingPong"}, {WrapMode::ClampForever, "ClampForever"})

// CompleteOthers: starts once every other clip of its scope has stopped. PlayNow: starts at once,
// as a copy of the clip, on the clip's layer (so over lower layers).
enum class QueueMode { CompleteOthers = 0, PlayNow = 5 };
// Which clips a Play, CrossFade or queued start stops: those of the same layer, or all.
enum class PlayMode { StopSameLayer = 0, StopAll = 4 };

// A named operation called on the animated object when playback passes `time` seconds into the
// clip (each loop passes it again). A non-empty `parameter` is the operation's argument.
struct AnimationEvent {
  ENGINE_STRUCT(AnimationEvent)
  float time = 0.f;
  std::string functionName;
  std::string parameter;
};

// A clip as the scene declares it on an Animation.
struct AnimationClip {
  ENGINE_STRUCT(AnimationClip)
  std::string name;
  float length = 1.f;                     // seconds, at speed 1
  WrapMode wrapMode = WrapMode::Default;  // Default: the component's wrap mode
  float speed = 1.f;                      // the state's initial speed
  std::vector<AnimationEvent> events;
};

class Animation;

// The playback state of one clip on one Animation.
class AnimationState {
 public:
  struct MixingTransform {
    Ref<Transform> transform;
    bool recursive = true;
  };

  float speed = 1.f;
  float time = 0.f;    // seconds; keeps growing across loops (normalizedTime counts them)
  float weight = 0.f;  // 0..1 within its layer
  int layer = 0;
  WrapMode wrapMode = WrapMode::Default;
  bool enabled = false;  // playing

  const std::string& name() const { return name_; }
  const std::string& clipName() const { return clip_; }
  float length() const { return length_; }
  // time / length: 0 at the start, 1 at the end of the first pass, 2.5 halfway through a third.
  float normalizedTime() const { return length_ > 0 ? time / length_ : 0.f; }
  void SetNormalizedTime(float t) { time = t * length_; }
  // The clip then moves only `t` (and its descendants when recursive) and the other mixing
  // transforms; a state without any moves the whole model.
  void AddMixingTransform(Transform* t, bool recursive = true);
  void RemoveMixingTransform(Transform* t);
  const std::vector<MixingTransform>& mixingTransforms() const { return mixing_; }
  // Whether it is the copy made by PlayQueued, and that copy is still waiting for its turn.
  bool isQueuedClone() const { return queued_; }
  bool waiting() const { return waiting_; }

 private:
  friend class Animation;
  std::string name_;
  std::string clip_;
  float length_ = 1.f;
  std::vector<MixingTransform> mixing_;
  std::vector<AnimationEvent> events_;
  // Fading: the weight moves towards fadeTarget_ at fadeRate_ per second.
  bool fading_ = false;
  float fadeTarget_ = 0.f;
  float fadeRate_ = 0.f;
  bool stopWhenFaded_ = false;
  bool justStarted_ = false;  // an event at time 0 fires on the first step
  bool queued_ = false;
  bool waiting_ = false;
  bool finished_ = false;  // a queued clone that has played: removed after the step
  QueueMode queueMode_ = QueueMode::CompleteOthers;
  PlayMode queuePlayMode_ = PlayMode::StopSameLayer;
};

class Animation : public Behaviour {
  ENGINE_COMPONENT(Animation)
 public:
  std::string clip;  // the default clip, played at start when playAutomatically
  bool playAutomatically = true;
  WrapMode wrapMode = WrapMode::Default;  // for clips whose own mode is Default; Default means Once
  // Set by the scene. Once the component runs, change it through AddClip and RemoveClip: an edit
  // that keeps the list's length and storage is not noticed.
  std::vector<AnimationClip> clips;

  // Plays the default clip. False (with a log line) when there is none.
  bool Play();
  // Plays the clip at full weight and stops the others of its scope. A clip already playing is
  // not rewound. False, with one log line per missing name, when there is no such clip.
  bool Play(const std::string& name, PlayMode mode = PlayMode::StopSameLayer);
  // Fades the clip in to weight 1 and the other playing clips of its scope out to 0 over
  // `fadeLength` seconds of game time; faded-out clips stop.
  bool CrossFade(const std::string& name, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
  // Moves one clip's weight towards `targetWeight` without touching the others.
  bool Blend(const std::string& name, float targetWeight = 1.f, float fadeLength = 0.3f);
  // Queues a copy of the clip (see QueueMode). Null when there is no such clip.
  AnimationState* PlayQueued(const std::string& name, QueueMode queue = QueueMode::CompleteOthers,
                             PlayMode mode = PlayMode::StopSameLayer);
  void Stop();
  void Stop(const std::string& name);
  void Rewind();
  void Rewind(const std::string& name);

  // The clip or a queued copy of it plays.
  bool IsPlaying(const std::string& name) const;
  bool isPlaying() const;
  // The state of a clip, or null (with one log line) when there is no such clip.
  AnimationState* state(const std::string& name);
  // Every state, queued copies included, for the front end and tests.
  std::vector<const AnimationState*> states() const;

  // Adds (or replaces) a clip record; its state starts stopped.
  void AddClip(const AnimationClip& c);
  void RemoveClip(const std::string& name);
  int GetClipCount() const { return int(clips.size()); }

  // The named operations "Play", "CrossFade" and "Stop" (event lists, animation events). An empty
  // name plays the default clip, or stops every clip.
  void PlayByName(std::string name);
  void CrossFadeByName(std::string name);
  void StopByName(std::string name);

  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  void Sync() const;
  AnimationState* Find(const std::string& name) const;
  AnimationState* FindOrReport(const std::string& name) const;
  WrapMode Resolved(const AnimationState& s) const;
  void StopScope(const AnimationState& keep, PlayMode mode);
  static void StopState(AnimationState& s);
  static void StartState(AnimationState& s);
  void ReportOnce(const std::string& key, const std::string& text) const;

  mutable std::vector<std::unique_ptr<AnimationState>> states_;
  mutable size_t syncedClips_ = 0;
  mutable const AnimationClip* syncedData_ = nullptr;
  mutable std::set<std::string> reported_;
};

}  // namespace engine
