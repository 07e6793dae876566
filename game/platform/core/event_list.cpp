/*
 * Runs, saves and loads event lists. `Invoke` hands the scene listeners in turn to
 * `CallPersistent`, which looks up target, type and operation at call time, and then runs the code
 * listeners. The codec handles only the scene listeners in `calls`: `Write` stores them, `Read`
 * rebuilds and checks them, and `Remap` points their targets at other objects. One bad entry is
 * reported and the rest still go ahead.
 */
#include "platform/core/event_list.h"

#include <nlohmann/json.hpp>

#include "platform/core/debug.h"

namespace engine {

// Ids count up from 1 and are not reused within a list, so a stale id cannot remove a later
// listener. An empty function is stored and counted too; `Invoke` passes over it.
EventList::ListenerId EventList::AddListener(std::function<void()> fn) {
  ListenerId id = nextId_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

void EventList::RemoveListener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void EventList::RemoveAllListeners() { listeners_.clear(); }

namespace {
void CallPersistent(const PersistentCall& call) {
  Object* target = call.target.get();
  if (!target) {
    Debug::LogWarning("Event listener " + call.type + "." + call.op + " skipped: its target is gone.");
    return;
  }
  // A target that is not a game object must be a component, or this cast is invalid. It only leads
  // to its game object: the component called below is the one found there by type.
  GameObject* go =
      target->IsGameObject() ? static_cast<GameObject*>(target) : static_cast<Component*>(target)->gameObject();
  if (call.type == "GameObject") {
    if (call.op == "SetActive") {
      go->SetActive(call.arg.AsBool());
    } else if (call.op == "SendMessage") {
      go->SendMessage(call.arg.AsString());
    } else {
      Debug::LogWarning("Event listener GameObject." + call.op + " skipped: objects offer SetActive and SendMessage.");
    }
    return;
  }
  Component* c = go->GetComponent(call.type);
  if (!c) {
    Debug::LogWarning("Event listener " + call.type + "." + call.op + " skipped: \"" + go->name + "\" has no " +
                      call.type + ".");
    return;
  }
  if (!CallOp(*c, call.op, call.arg))
    Debug::LogWarning("Event listener skipped: " + call.type + " has no operation \"" + call.op + "\".");
}
}  // namespace

void EventList::Invoke() const {
  // Listeners may add or remove listeners, or destroy this list's owner: work on copies.
  std::vector<PersistentCall> calls_copy = calls;
  // A listener removed during this pass therefore still runs in it, and one added waits for the
  // next `Invoke`.
  auto listeners_copy = listeners_;
  for (const PersistentCall& c : calls_copy) CallPersistent(c);
  for (const auto& [id, fn] : listeners_copy)
    if (fn) fn();
}

void Codec<EventList>::Write(const EventList& v, Json& out, RefWriter& w) {
  Json a = Json::array();
  for (const PersistentCall& c : v.calls) {
    Json o = Json::object();
    o["target"] = w.Write(c.target.get());
    o["type"] = c.type;
    o["op"] = c.op;
    // An absent "arg" is how an empty argument is stored; `Read` then leaves the default one.
    if (!c.arg.empty()) o["arg"] = c.arg.ToJson();
    a.push_back(std::move(o));
  }
  out = std::move(a);
}

bool Codec<EventList>::Read(EventList& v, const Json& j, FieldReader& r) {
  if (!j.is_array()) {
    r.Error("expected a list of listeners {\"target\", \"type\", \"op\", \"arg\"}, got " + j.dump());
    return false;
  }
  v.calls.clear();
  // Sized once, so entries keep their index and address while they are read. A rejected entry
  // stays in its slot as a default call.
  v.calls.resize(j.size());
  bool ok = true;
  for (size_t i = 0; i < j.size(); ++i) {
    r.PushIndex(i);
    const Json& e = j[i];
    PersistentCall& call = v.calls[i];
    if (!e.is_object() || !e.contains("target") || !e.contains("op") || !e["op"].is_string()) {
      r.Error("a listener needs \"target\" and \"op\" (and \"type\" unless it is \"GameObject\"), got " + e.dump());
      ok = false;
      r.Pop();
      continue;
    }
    for (auto it = e.begin(); it != e.end(); ++it) {
      if (it.key() != "target" && it.key() != "type" && it.key() != "op" && it.key() != "arg") {
        r.Push(it.key());
        r.Error("unknown key in a listener; use target, type, op and arg");
        r.Pop();
        ok = false;
      }
    }
    call.type = e.value("type", std::string("GameObject"));
    call.op = e["op"].get<std::string>();
    if (e.contains("arg")) {
      const Json& a = e["arg"];
      if (!(a.is_boolean() || a.is_number() || a.is_string())) {
        r.Push("arg");
        r.Error("a listener's argument is an int, a float, a string or a bool");
        r.Pop();
        ok = false;
      } else {
        call.arg = OpArg::FromJson(a);
      }
    }
    // Component operations are checked on load; those of "GameObject" are checked only in
    // `CallPersistent`, when the event fires.
    if (call.type != "GameObject" && !ClassInfo::Find(call.type)) {
      r.Push("type");
      r.Error("unknown component type \"" + call.type + "\"");
      r.Pop();
      ok = false;
    } else if (call.type != "GameObject" && !ClassInfo::Find(call.type)->FindOp(call.op)) {
      r.Push("op");
      r.Error(call.type + " has no operation \"" + call.op + "\"");
      r.Pop();
      ok = false;
    }
    r.Push("target");
    r.ReadRef(call.target, e["target"], TypeOf<Ref<Object>>());
    r.Pop();
    r.Pop();
  }
  return ok;
}

void Codec<EventList>::Remap(EventList& v, const RefRemap& m) {
  // Listeners without a target object keep their reference as it is.
  for (PersistentCall& c : v.calls)
    if (Object* o = c.target.GetObject()) c.target.Set(m.Map(o));
}

}  // namespace engine
