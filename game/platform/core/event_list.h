#pragma once
// Event lists: a button's click, a panel's "on complete". They hold listeners set in the scene
// (a target object, a component type, an operation and at most one argument) and listeners added
// in code. Copying an event list (Instantiate) copies only the scene listeners, as a template
// cannot know the code that will listen to its copy.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace engine {

struct PersistentCall {
  Ref<Object> target;  // a game object, or a component
  std::string type;    // the component type on the target's object; "GameObject" for the object
  std::string op;      // the operation, e.g. "SetActive" or "NextQuest"
  OpArg arg;
};

class EventList {
 public:
  using ListenerId = uint64_t;

  EventList() = default;
  EventList(const EventList& o) : calls(o.calls) {}
  EventList& operator=(const EventList& o) {
    calls = o.calls;
    return *this;
  }

  std::vector<PersistentCall> calls;

  ListenerId AddListener(std::function<void()> fn);
  void RemoveListener(ListenerId id);
  void RemoveAllListeners();  // the code listeners; scene listeners stay
  size_t listenerCount() const { return listeners_.size(); }

  // Scene listeners in order, then code listeners in order. A listener whose target is gone, or
  // whose type or operation does not exist, is skipped with a log line.
  void Invoke() const;

 private:
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
  ListenerId nextId_ = 1;
};

template <>
struct Codec<EventList> {
  static constexpr bool kHasRefs = true;
  static const char* Name() { return "event list"; }
  static void Write(const EventList& v, Json& out, RefWriter& w);
  static bool Read(EventList& v, const Json& j, FieldReader& r);
  static void Remap(EventList& v, const RefRemap& m);
};

}  // namespace engine
