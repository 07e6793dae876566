#pragma once
// The state-machine controller of a skeletal model. The scene declares its parameters, its layers
// and its states (each on a layer, with a length, a loop flag, a speed and optional transitions);
// game code sets parameters and plays states by name:
//
//   animator->SetFloat("vertical", TouchInput::GetAxis("Vertical"));
//   animator->SetBool("jump", true);
//   animator->Play("jump");          // a state already current is not restarted
//   animator->Play("attack_2", 0, 0.f);  // an explicit normalized time does restart it
//
// It is a model: per layer it keeps the current state, its time and any cross-fade in progress,
// which the front end uses to pose the model. Time advances with the game's frame time (times
// `speed` and the state's speed) in this component's Update, so a time scale of 0 freezes it.
// Transitions are checked after each step: the first whose conditions all hold (and whose exit
// time has passed, when it has one) cross-fades to its destination and consumes the triggers it
// tested.
//
// Parameters and states are looked up by name. A name the scene did not declare is logged once
// per controller; setting an undeclared parameter declares it with the setter's type.

#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation.h"
#include "platform/core/describe.h"
#include "platform/core/named_enum.h"

namespace engine {

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };
ENGINE_NAMED_ENUM(AnimatorControllerParameterType, {AnimatorControllerParameterType::Float, "Float"},
                  {AnimatorControllerParameterType::Int, "Int"}, {AnimatorControllerParameterType::Bool, "Bool"},
                  {AnimatorControllerParameterType::Trigger, "Trigger"})

// If / IfNot test a bool or trigger; Greater / Less a float or int against the threshold;
// Equals / NotEqual an int.
enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };
ENGINE_NAMED_ENUM(AnimatorConditionMode, {AnimatorConditionMode::If, "If"}, {AnimatorConditionMode::IfNot, "IfNot"},
                  {AnimatorConditionMode::Greater, "Greater"}, {AnimatorConditionMode::Less, "Less"},
                  {AnimatorConditionMode::Equals, "Equals"}, {AnimatorConditionMode::NotEqual, "NotEqual"})

struct AnimatorParameter {
  ENGINE_STRUCT(AnimatorParameter)
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0.f;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  ENGINE_STRUCT(AnimatorCondition)
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.f;
};

struct AnimatorTransition {
  ENGINE_STRUCT(AnimatorTransition)
  std::string destination;  // a state on the same layer
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.f;   // normalized time of the source state; a looping source passes it each loop
  float duration = 0.1f;  // seconds of cross-fade
};

// A state as the scene declares it.
struct AnimatorState {
  ENGINE_STRUCT(AnimatorState)
  std::string name;
  int layer = 0;
  float length = 1.f;  // seconds, at speed 1
  bool loop = false;
  float speed = 1.f;
  std::string tag;
  std::vector<AnimatorTransition> transitions;
  std::vector<AnimationEvent> events;
};

struct AnimatorLayer {
  ENGINE_STRUCT(AnimatorLayer)
  std::string name;
  std::string defaultState;  // empty: the first state declared on the layer
  float weight = 1.f;        // layer 0 always plays at full weight
};

struct AnimatorStateInfo {
  std::string name;  // empty when the layer has no state
  std::string tag;
  std::string layerName;
  float normalizedTime = 0.f;  // keeps growing past 1: the whole part counts the passes
  float length = 0.f;
  float speed = 1.f;
  bool loop = false;
  // "attack_2" or "Base Layer.attack_2".
  bool IsName(std::string_view n) const {
    return !name.empty() && (n == name || (n.size() == layerName.size() + 1 + name.size() &&
                                           n.substr(0, layerName.size()) == layerName && n[layerName.size()] == '.' &&
                                           n.substr(layerName.size() + 1) == name));
  }
  bool IsTag(std::string_view t) const { return !tag.empty() && t == tag; }
};

// A cross-fade in progress on a layer: from the state being left to the current one.
struct AnimatorTransitionInfo {
  std::string from;
  std::string to;
  float fromNormalizedTime = 0.f;
  float normalizedTime = 0.f;  // progress of the fade, 0..1
  float duration = 0.f;
};

class Animator : public Behaviour {
  ENGINE_COMPONENT(Animator)
 public:
  // Play's and CrossFade's "no time given": the state keeps its time if it is current.
  static constexpr float kNoTime = -std::numeric_limits<float>::infinity();

  // Declared by the scene. Entries added later are picked up (current states are kept by name);
  // an edit that keeps a list's length is not noticed.
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  std::vector<AnimatorState> states;
  float speed = 1.f;

  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;
  void SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool HasParameter(const std::string& name) const;

  // Makes `state` current on `layer` (-1: the first layer that has it). The current state played
  // again keeps its time, unless `normalizedTime` is given. False, with a log line, for an unknown
  // state or layer.
  bool Play(const std::string& state, int layer = -1, float normalizedTime = kNoTime);
  // The same, fading from the current state over `duration` seconds.
  bool CrossFade(const std::string& state, float duration, int layer = -1, float normalizedTimeOffset = kNoTime);

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
  bool HasState(int layer, const std::string& state) const;

  int layerCount() const;
  int GetLayerIndex(const std::string& layerName) const;  // -1 when there is none
  std::string GetLayerName(int layer) const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // The named operations "Play" and "SetTrigger" (event lists, animation events).
  void PlayOp(std::string state) { Play(state); }
  void SetTriggerOp(std::string name) { SetTrigger(name); }

  void Awake() override;
  void Update() override;

 private:
  struct Param {
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float f = 0.f;
    int i = 0;
    bool b = false;
  };
  struct LayerRun {
    std::string name;
    float weight = 1.f;
    int current = -1;  // index into `states`
    float time = 0.f;
    bool justStarted = false;
    int from = -1;
    float fromTime = 0.f;
    float fadeElapsed = 0.f;
    float fadeDuration = 0.f;
  };

  void Build() const;
  int FindState(const std::string& state, int layer, int* layerOut) const;
  Param* Lookup(const std::string& name, AnimatorControllerParameterType type, bool declare) const;
  bool Holds(const AnimatorCondition& c) const;
  void Enter(LayerRun& L, int stateIndex, float normalizedTime, float fade);
  float Length(int stateIndex) const;
  void ReportOnce(const std::string& key, const std::string& text) const;

  mutable bool built_ = false;
  mutable size_t builtStates_ = 0;
  mutable size_t builtLayers_ = 0;
  mutable size_t builtParams_ = 0;
  mutable std::vector<LayerRun> run_;
  mutable std::vector<std::string> lastNames_;  // state names at the last build
  mutable std::map<std::string, Param, std::less<>> params_;
  mutable std::set<std::string> reported_;
};

}  // namespace engine
