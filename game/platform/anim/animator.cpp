/*
 * Runs one state machine per layer: each layer has at most one current state and, during a fade,
 * the state it is leaving. Build turns the declared lists into the running layers and parameter
 * values, and the public methods reach it before they use either. Play, CrossFade and the
 * transitions tested in Update find their target with FindState and switch with Enter. Update
 * moves the layers in order, collects the events passed, tests transitions against the parameters,
 * and calls the events once all layers are done. Layers hold indices into the states list, so
 * Build must see a changed list before those indices are used.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/anim_events.h"
#include "platform/core/debug.h"
#include "platform/core/time.h"

namespace engine {

ENGINE_DESCRIBE_STRUCT(AnimatorParameter) {
  d.Field("name", &AnimatorParameter::name);
  d.Field("type", &AnimatorParameter::type);
  d.Field("defaultFloat", &AnimatorParameter::defaultFloat);
  d.Field("defaultInt", &AnimatorParameter::defaultInt);
  d.Field("defaultBool", &AnimatorParameter::defaultBool);
}

ENGINE_DESCRIBE_STRUCT(AnimatorCondition) {
  d.Field("parameter", &AnimatorCondition::parameter);
  d.Field("mode", &AnimatorCondition::mode);
  // Read by the comparing modes; If and IfNot ignore it.
  d.Field("threshold", &AnimatorCondition::threshold);
}

ENGINE_DESCRIBE_STRUCT(AnimatorTransition) {
  d.Field("destination", &AnimatorTransition::destination);
  d.Field("conditions", &AnimatorTransition::conditions);
  d.Field("hasExitTime", &AnimatorTransition::hasExitTime);
  // A fraction of the state's length, since Update compares it with time divided by length. The
  // duration below is in seconds.
  d.Field("exitTime", &AnimatorTransition::exitTime);
  d.Field("duration", &AnimatorTransition::duration);
}

ENGINE_DESCRIBE_STRUCT(AnimatorState) {
  d.Field("name", &AnimatorState::name);
  d.Field("layer", &AnimatorState::layer);
  d.Field("length", &AnimatorState::length);
  d.Field("loop", &AnimatorState::loop);
  d.Field("speed", &AnimatorState::speed);
  d.Field("tag", &AnimatorState::tag);
  d.Field("transitions", &AnimatorState::transitions);
  d.Field("events", &AnimatorState::events);
}

ENGINE_DESCRIBE_STRUCT(AnimatorLayer) {
  d.Field("name", &AnimatorLayer::name);
  d.Field("defaultState", &AnimatorLayer::defaultState);
  d.Field("weight", &AnimatorLayer::weight);
}

ENGINE_DESCRIBE(Animator, Behaviour) {
  d.Field("parameters", &Animator::parameters);
  d.Field("layers", &Animator::layers);
  d.Field("states", &Animator::states);
  d.Field("speed", &Animator::speed);
  d.Op("Play", &Animator::PlayOp);
  d.Op("SetTrigger", &Animator::SetTriggerOp);
}

using PT = AnimatorControllerParameterType;

void Animator::ReportOnce(const std::string& key, const std::string& text) const {
  if (reported_.insert(key).second) Debug::LogWarning("Animator on \"" + name() + "\": " + text);
}

// The result is above zero even for a missing or NaN length, so callers divide by it without a
// check. The index must be a valid one.
float Animator::Length(int si) const {
  const AnimatorState& s = states[size_t(si)];
  if (s.length > 0) return s.length;
  ReportOnce("length:" + s.name, "state \"" + s.name + "\" has no positive length; give it its length in seconds.");
  return 1e-3f;
}

void Animator::Build() const {
  // Only the list sizes are compared, so replacing or renaming an entry without changing a count
  // does not cause a rebuild.
  if (built_ && states.size() == builtStates_ && layers.size() == builtLayers_ && parameters.size() == builtParams_)
    return;
  // A rebuild (the scene's lists changed) keeps each layer's current state, by name, and its weight.
  struct Kept {
    std::string state;
    float time = 0.f;
    float weight = 1.f;
  };
  // The old index is turned into a name through lastNames_, because the states list has already
  // changed: after an insertion at the front, index 2 means another state. A fade under way is not
  // carried over.
  std::vector<Kept> kept;
  for (const LayerRun& L : run_)
    kept.push_back({L.current >= 0 && size_t(L.current) < lastNames_.size() ? lastNames_[size_t(L.current)] : "",
                    L.time, L.weight});

  // There is at least one layer, and enough for the highest layer a state names: with no layer
  // records and one state on layer 2, the count is 3.
  int count = std::max<int>(1, int(layers.size()));
  for (const AnimatorState& s : states) {
    if (s.layer < 0) {
      ReportOnce("neglayer:" + s.name,
                 "state \"" + s.name + "\" has layer " + std::to_string(s.layer) + "; layers count from 0.");
      continue;
    }
    count = std::max(count, s.layer + 1);
  }
  std::vector<LayerRun> fresh(static_cast<size_t>(count));
  for (int li = 0; li < count; ++li) {
    LayerRun& L = fresh[size_t(li)];
    const AnimatorLayer* rec = size_t(li) < layers.size() ? &layers[size_t(li)] : nullptr;
    L.name = rec && !rec->name.empty() ? rec->name : (li == 0 ? "Base Layer" : "Layer " + std::to_string(li));
    const Kept* k = size_t(li) < kept.size() ? &kept[size_t(li)] : nullptr;
    // The base layer is fixed at 1. Elsewhere a weight from before the rebuild wins over the
    // record, so a value given to SetLayerWeight is not lost.
    L.weight = li == 0 ? 1.f : (k ? k->weight : (rec ? Mathf::Clamp01(rec->weight) : 1.f));
    if (k && !k->state.empty()) {
      for (size_t si = 0; si < states.size(); ++si)
        if (states[si].layer == li && states[si].name == k->state) L.current = int(si);
      if (L.current >= 0) {
        // The state continues where it was. Skipping the rest also leaves justStarted alone, so
        // this does not count as a new start for events.
        L.time = k->time;
        continue;
      }
    }
    // The declared default state is taken if this layer has it, otherwise the first state listed
    // for the layer. A layer without states keeps -1, which Update passes over.
    int first = -1, chosen = -1;
    for (size_t si = 0; si < states.size(); ++si) {
      if (states[si].layer != li) continue;
      if (first < 0) first = int(si);
      if (rec && !rec->defaultState.empty() && states[si].name == rec->defaultState) chosen = int(si);
    }
    if (rec && !rec->defaultState.empty() && chosen < 0)
      ReportOnce("default:" + L.name, "layer \"" + L.name + "\" names default state \"" + rec->defaultState +
                                          "\", which it does not have; declare it on that layer.");
    L.current = chosen >= 0 ? chosen : first;
    L.justStarted = L.current >= 0;
  }
  run_ = std::move(fresh);

  for (const AnimatorParameter& p : parameters) {
    if (p.name.empty()) {
      ReportOnce("unnamedparam", "a parameter has no name; name every parameter.");
      continue;
    }
    // A known parameter keeps its current value through a rebuild. On a rebuild the earlier
    // parameters are all found here, so a duplicate can be told only in the first build.
    if (params_.count(p.name)) {
      if (!built_) ReportOnce("dup:" + p.name, "parameter \"" + p.name + "\" is declared twice; keep one.");
      continue;
    }
    Param v;
    v.type = p.type;
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    v.b = p.defaultBool;
    params_.emplace(p.name, v);
  }
  // Taken after the layers are set up, as the names that their new indices stand for at the next
  // rebuild.
  lastNames_.clear();
  for (const AnimatorState& st : states) lastNames_.push_back(st.name);
  built_ = true;
  builtStates_ = states.size();
  builtLayers_ = layers.size();
  builtParams_ = parameters.size();
}

// --- parameters -----------------------------------------------------------------------------------

namespace {
const char* TypeName(PT t) { return EnumName(t); }
bool BoolLike(PT t) { return t == PT::Bool || t == PT::Trigger; }
}  // namespace

// Setters pass declare as true: an unknown name is then created with the setter's type, while a
// getter gets null. Null also means a type mismatch, on which setters drop the value and getters
// return false or 0.
Animator::Param* Animator::Lookup(const std::string& n, PT type, bool declare) const {
  Build();
  auto it = params_.find(n);
  if (it == params_.end()) {
    if (!declare) {
      ReportOnce("param:" + n, "no parameter \"" + n + "\"; declare it in the scene's parameters.");
      return nullptr;
    }
    ReportOnce("param:" + n, "parameter \"" + n + "\" was not declared; declared now as a " +
                                 std::string(TypeName(type)) + ". Declare it in the scene's parameters.");
    Param p;
    p.type = type;
    it = params_.emplace(n, p).first;
  }
  Param& p = it->second;
  // Reading is looser than writing: GetBool works on a Trigger, but SetBool on a Trigger or
  // SetTrigger on a Bool is refused.
  bool ok = p.type == type || (BoolLike(p.type) && BoolLike(type) && !declare);
  if (!ok) {
    ReportOnce("type:" + n + TypeName(type), "parameter \"" + n + "\" is a " + TypeName(p.type) + ", not a " +
                                                 TypeName(type) + "; use the matching Set or Get.");
    return nullptr;
  }
  return &p;
}

void Animator::SetBool(const std::string& n, bool v) {
  if (Param* p = Lookup(n, PT::Bool, true)) p->b = v;
}
bool Animator::GetBool(const std::string& n) const {
  const Param* p = Lookup(n, PT::Bool, false);
  return p && p->b;
}
void Animator::SetFloat(const std::string& n, float v) {
  if (Param* p = Lookup(n, PT::Float, true)) p->f = v;
}
float Animator::GetFloat(const std::string& n) const {
  const Param* p = Lookup(n, PT::Float, false);
  return p ? p->f : 0.f;
}
void Animator::SetInteger(const std::string& n, int v) {
  if (Param* p = Lookup(n, PT::Int, true)) p->i = v;
}
int Animator::GetInteger(const std::string& n) const {
  const Param* p = Lookup(n, PT::Int, false);
  return p ? p->i : 0;
}
void Animator::SetTrigger(const std::string& n) {
  // The flag stays up over any number of frames until a transition that tests it is taken or
  // ResetTrigger clears it.
  if (Param* p = Lookup(n, PT::Trigger, true)) p->b = true;
}
void Animator::ResetTrigger(const std::string& n) {
  if (Param* p = Lookup(n, PT::Trigger, true)) p->b = false;
}
bool Animator::HasParameter(const std::string& n) const {
  Build();
  return params_.count(n) > 0;
}

// Does not call Build itself; Update has done so before it tests transitions.
bool Animator::Holds(const AnimatorCondition& c) const {
  auto it = params_.find(c.parameter);
  if (it == params_.end()) {
    ReportOnce("param:" + c.parameter,
               "a transition tests parameter \"" + c.parameter + "\", which is not declared; declare it.");
    return false;
  }
  const Param& p = it->second;
  // Gives every type a number for Greater and Less: a Bool that is true counts as 1, so it passes
  // Greater with threshold 0.5.
  const float value = p.type == PT::Float ? p.f : (p.type == PT::Int ? float(p.i) : (p.b ? 1.f : 0.f));
  switch (c.mode) {
    case AnimatorConditionMode::If: return p.b;
    case AnimatorConditionMode::IfNot: return !p.b;
    case AnimatorConditionMode::Greater: return value > c.threshold;
    case AnimatorConditionMode::Less: return value < c.threshold;
    // For an Int the threshold is cut to a whole number, so 2.7 matches the value 2. Floats must
    // be exactly equal.
    case AnimatorConditionMode::Equals: return p.type == PT::Int ? p.i == int(c.threshold) : value == c.threshold;
    case AnimatorConditionMode::NotEqual: return p.type == PT::Int ? p.i != int(c.threshold) : value != c.threshold;
  }
  return false;
}

// --- states ---------------------------------------------------------------------------------------

int Animator::layerCount() const {
  Build();
  return int(run_.size());
}

int Animator::GetLayerIndex(const std::string& layerName) const {
  Build();
  for (size_t i = 0; i < run_.size(); ++i)
    if (run_[i].name == layerName) return int(i);
  return -1;
}

std::string Animator::GetLayerName(int layer) const {
  Build();
  return layer >= 0 && layer < int(run_.size()) ? run_[size_t(layer)].name : std::string();
}

float Animator::GetLayerWeight(int layer) const {
  Build();
  return layer >= 0 && layer < int(run_.size()) ? run_[size_t(layer)].weight : 0.f;
}

void Animator::SetLayerWeight(int layer, float weight) {
  Build();
  if (layer < 0 || layer >= int(run_.size())) {
    ReportOnce("layer:" + std::to_string(layer),
               "no layer " + std::to_string(layer) + "; it has " + std::to_string(run_.size()) + " layer(s).");
    return;
  }
  if (layer == 0) return;  // the base layer always plays at full weight
  run_[size_t(layer)].weight = Mathf::Clamp01(weight);
}

// Layer -1 searches all layers from 0 up and takes the first match. layerOut is written only on
// success; a failure returns -1 and is logged once per name and layer.
int Animator::FindState(const std::string& state, int layer, int* layerOut) const {
  Build();
  if (layer < -1 || layer >= int(run_.size())) {
    ReportOnce("layer:" + std::to_string(layer),
               "no layer " + std::to_string(layer) + "; it has " + std::to_string(run_.size()) + " layer(s).");
    return -1;
  }
  auto matches = [&](const AnimatorState& s, int li) {
    if (s.layer != li) return false;
    if (s.name == state) return true;
    const std::string& ln = run_[size_t(li)].name;
    // Accepts the layer name, a dot and the state name. For "Base Layer.run" the sizes must add up
    // as 10 + 1 + 3 = 14; testing the size first keeps the index of the dot inside the string.
    return state.size() == ln.size() + 1 + s.name.size() && state.compare(0, ln.size(), ln) == 0 &&
           state[ln.size()] == '.' && state.compare(ln.size() + 1, std::string::npos, s.name) == 0;
  };
  int from = layer < 0 ? 0 : layer, to = layer < 0 ? int(run_.size()) - 1 : layer;
  for (int li = from; li <= to; ++li)
    for (size_t si = 0; si < states.size(); ++si)
      if (matches(states[si], li)) {
        *layerOut = li;
        return int(si);
      }
  ReportOnce("state:" + state + "@" + std::to_string(layer),
             "no state \"" + state + "\"" + (layer < 0 ? std::string() : " on layer " + std::to_string(layer)) +
                 "; declare it in the scene's states.");
  return -1;
}

// Unlike FindState it takes only the bare state name and logs nothing, so it suits a quiet check.
bool Animator::HasState(int layer, const std::string& state) const {
  Build();
  if (layer < 0 || layer >= int(run_.size())) return false;
  for (const AnimatorState& s : states)
    if (s.layer == layer && s.name == state) return true;
  return false;
}

void Animator::Enter(LayerRun& L, int si, float normalizedTime, float fade) {
  // A layer remembers a single state to fade from. Entering a third state in the middle of a fade
  // drops the oldest one and fades from the state that was fading in. Re-entering the current
  // state restarts it without a fade.
  if (fade > 0 && L.current >= 0 && L.current != si) {
    L.from = L.current;
    L.fromTime = L.time;
    L.fadeElapsed = 0.f;
    L.fadeDuration = fade;
  } else {
    L.from = -1;
  }
  L.current = si;
  // The given time is a fraction: 0.5 on a state of 2 seconds starts it at 1 second. NaN starts at
  // 0, so it cannot get into the layer's time.
  L.time = normalizedTime == kNoTime || std::isnan(normalizedTime) ? 0.f : normalizedTime * Length(si);
  L.justStarted = true;
}

bool Animator::Play(const std::string& state, int layer, float normalizedTime) {
  int li = 0;
  int si = FindState(state, layer, &li);
  if (si < 0) return false;
  LayerRun& L = run_[size_t(li)];
  // A fade into this state also goes on undisturbed. Any time other than kNoTime restarts the
  // state there.
  if (L.current == si && normalizedTime == kNoTime) return true;  // already playing: not restarted
  Enter(L, si, normalizedTime, 0.f);
  return true;
}

bool Animator::CrossFade(const std::string& state, float duration, int layer, float normalizedTimeOffset) {
  int li = 0;
  int si = FindState(state, layer, &li);
  if (si < 0) return false;
  LayerRun& L = run_[size_t(li)];
  if (L.current == si && normalizedTimeOffset == kNoTime) return true;
  // Zero, negative and NaN durations all become 0, which Enter treats as an immediate switch.
  Enter(L, si, normalizedTimeOffset, duration > 0 ? duration : 0.f);
  return true;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  Build();
  AnimatorStateInfo info;
  if (layer < 0 || layer >= int(run_.size())) {
    ReportOnce("layer:" + std::to_string(layer),
               "no layer " + std::to_string(layer) + "; it has " + std::to_string(run_.size()) + " layer(s).");
    return info;
  }
  const LayerRun& L = run_[size_t(layer)];
  info.layerName = L.name;
  if (L.current < 0) return info;
  const AnimatorState& s = states[size_t(L.current)];
  info.name = s.name;
  info.tag = s.tag;
  info.length = Length(L.current);
  // Time is neither wrapped nor clamped, so this grows past 1, for a state that does not loop as
  // well. During a fade it already describes the state being entered.
  info.normalizedTime = L.time / info.length;
  info.speed = s.speed;
  info.loop = s.loop;
  return info;
}

bool Animator::IsInTransition(int layer) const {
  Build();
  return layer >= 0 && layer < int(run_.size()) && run_[size_t(layer)].from >= 0;
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
  AnimatorTransitionInfo info;
  // This call also runs Build and checks the layer's range, so the indexing below needs no test of
  // its own.
  if (!IsInTransition(layer)) return info;
  const LayerRun& L = run_[size_t(layer)];
  info.from = states[size_t(L.from)].name;
  info.to = states[size_t(L.current)].name;
  info.fromNormalizedTime = L.fromTime / Length(L.from);
  info.duration = L.fadeDuration;
  // Progress of the fade: 0.1 seconds into a fade of 0.25 gives 0.4.
  info.normalizedTime = L.fadeDuration > 0 ? Mathf::Clamp01(L.fadeElapsed / L.fadeDuration) : 1.f;
  return info;
}

// --- the frame -------------------------------------------------------------------------------------

namespace {
// Whether normalized time moving from `before` to `after` reaches the exit time (each loop, for a
// looping state).
bool PassesExit(float before, float after, float exit, bool loop) {
  // Stays true on every later frame, so a condition that comes true after the exit time still lets
  // the transition through. A looping state gets only the frame that crosses it.
  if (!loop) return after >= exit;
  if (after < exit) return false;
  if (before < exit) return true;
  // Counts whole loops since the exit time. With exit 0.75, a step from 1.70 to 1.80 goes from
  // floor(0.95) = 0 to floor(1.05) = 1 and passes; the next step, to 1.90, stays at 1 and does
  // not.
  return std::floor(after - exit) > std::floor(before - exit);
}
}  // namespace

void Animator::Awake() { Build(); }

void Animator::Update() {
  Build();
  const float dt = Time::deltaTime * speed;
  // Events wait here until the loop is over: a handler may call Play or change the lists, and a
  // rebuild would replace run_ while L and st refer into the old data.
  std::vector<AnimationEvent> due;
  for (size_t li = 0; li < run_.size(); ++li) {
    LayerRun& L = run_[li];
    if (L.current < 0) continue;
    const AnimatorState& st = states[size_t(L.current)];
    const float len = Length(L.current);
    const float before = L.time;
    L.time += dt * st.speed;
    if (L.from >= 0) {
      L.fromTime += dt * states[size_t(L.from)].speed;
      // The absolute value lets a fade finish when the animator runs backwards; at speed 0 the
      // fade stands still with everything else.
      L.fadeElapsed += std::fabs(dt);
      // Ending the fade before the test below lets a transition be taken in the same frame.
      if (L.fadeElapsed >= L.fadeDuration) L.from = -1;
    }
    // Comes before the transitions, so events passed in this step are still called when the state
    // is left. The state being faded out adds no events.
    anim_detail::CollectEvents(st.events, len, before, L.time, st.loop, L.justStarted, due);
    L.justStarted = false;
    if (L.from >= 0) continue;  // a state being faded in takes no transition until the fade ends

    // The first transition in list order that passes is taken, and the break below limits each
    // layer to one a frame.
    for (const AnimatorTransition& tr : st.transitions) {
      if (tr.conditions.empty() && !tr.hasExitTime) {
        ReportOnce("loop:" + st.name + ">" + tr.destination,
                   "the transition from \"" + st.name + "\" to \"" + tr.destination +
                       "\" has neither conditions nor an exit time; give it one of them.");
        continue;
      }
      if (tr.hasExitTime && !PassesExit(before / len, L.time / len, tr.exitTime, st.loop)) continue;
      bool all = true;
      for (const AnimatorCondition& c : tr.conditions) all = all && Holds(c);
      if (!all) continue;
      int dl = 0;
      // The search covers this layer only, so a transition cannot lead to another layer.
      int di = FindState(tr.destination, int(li), &dl);
      if (di < 0) continue;
      // Triggers are used up only once the destination is known to exist; a failed lookup leaves
      // them set. Layers run in order, so a trigger used here is already down for the layers after
      // this one.
      for (const AnimatorCondition& c : tr.conditions) {
        auto it = params_.find(c.parameter);
        if (it != params_.end() && it->second.type == PT::Trigger) it->second.b = false;
      }
      // The new state starts at time 0 and first moves in the next frame.
      Enter(L, di, kNoTime, tr.duration);
      break;
    }
  }
  anim_detail::FireEvents(gameObject(), due);
}

}  // namespace engine
