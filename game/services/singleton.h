#pragma once
// Single-instance services (the ad and analytics services). Game code reaches them through
// `T::Ins()`, which finds the scene's instance or makes one on demand and never returns null.
//
//  - The first instance to wake registers itself; a later one destroys its whole object when it
//    wakes and does no work of its own in the frames before it is gone (check IsRegistered()).
//  - With `isPersisitent` set in the scene, the registered instance outlives scene loads. One made
//    on demand is not persistent: it lasts until the next scene load.
//  - Put each service on an object of its own: a duplicate takes its whole object with it.

#include "platform/core/describe.h"
#include "platform/core/engine.h"

// The field that scenes set on every single-instance service.
class SingletonBase : public engine::Behaviour {
  ENGINE_COMPONENT(SingletonBase)
 public:
  bool isPersisitent = false;

  // True when this component is the instance that Ins() returns.
  virtual bool IsRegistered() const = 0;
};

template <class T>
class Singleton : public SingletonBase {
 public:
  static T* Ins() {
    if (!instance_) instance_ = engine::FindObjectOfType<T>();
    if (!instance_) {
      engine::GameObject* go = engine::GameObject::Create(T::StaticInfo().name);
      // Registered here too: inside a construction scope its Awake comes later.
      instance_ = go->AddComponent<T>();
    }
    return instance_.get();
  }

  bool IsRegistered() const override { return instance_.get() == this; }

  // Where the registered instance is kept. Each service registers it as a run static in its .cpp
  // (ENGINE_RUN_STATIC(AdsManager::InstanceSlot())); game code goes through Ins().
  static engine::Ref<T>& InstanceSlot() { return instance_; }

  void Awake() override {
    if (instance_ && instance_.get() != this) {
      engine::Object::Destroy(gameObject());
      return;
    }
    instance_ = static_cast<T*>(this);
    if (isPersisitent) engine::Object::DontDestroyOnLoad(gameObject());
  }

  void OnDestroy() override {
    if (instance_.get() == this) instance_.Reset();
  }

 private:
  static inline engine::Ref<T> instance_;
};
