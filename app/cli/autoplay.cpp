#include "cli/autoplay.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/ui/graphics.h"
#include "world/status_c.h"

using namespace engine;

namespace {

constexpr KeyCode kHeld[] = {KeyCode::E, KeyCode::P, KeyCode::F};
enum HeldKey { kEat = 0, kPick = 1, kDrop = 2 };

Vector3 Flat(Vector3 v) {
  v.y = 0.f;
  return v;
}

float FlatDistance(const GameObject* a, const GameObject* b) {
  return Flat(a->transform()->position() - b->transform()->position()).magnitude();
}

bool Shown(const char* path) { return GameObject::Find(path) != nullptr; }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The nearest of the objects in sight with one of these tags, or null.
GameObject* Nearest(const GameObject* from, std::initializer_list<const char*> tags, float range = 80.f,
                    bool (*accept)(const GameObject*) = nullptr) {
  GameObject* best = nullptr;
  float bestD = range;
  for (const char* tag : tags)
    for (GameObject* g : GameObject::FindGameObjectsWithTag(tag)) {
      if (g == from || g->destroyPending() || (accept && !accept(g))) continue;
      float d = FlatDistance(from, g);
      if (d < bestD) bestD = d, best = g;
    }
  return best;
}

bool Living(const GameObject* g) {
  const auto* s = g->GetComponent<StatusC>();
  return !s || !s->dead;
}
// A queen is told apart by the name over her health bar.
bool Queen(const GameObject* g) {
  const auto* s = g->GetComponent<StatusC>();
  return s && !s->dead && Lower(s->characterName).find("queen") != std::string::npos;
}
// Still out in the jungle: a carried or eaten insect, and an ally already found, have their colliders off.
bool Untouched(const GameObject* g) {
  const auto* c = g->GetComponent<Collider>();
  return !c || c->enabled();
}

// Something in the spider's mouth or on its back: the thing it carries.
bool Carrying(const GameObject* spider) {
  for (const char* point : {"Mouth", "Carry"})
    for (Transform* child : spider->transform()->children())
      if (child->gameObject()->name == point && child->childCount() > 0) return true;
  return false;
}

}  // namespace

Autoplayer::Autoplayer(ClickFn click) : click_(std::move(click)) {}

Autoplayer::Plan Autoplayer::ReadObjective(const std::string& text) {
  const std::string t = Lower(text);
  auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
  Plan p;
  p.eat = has("eat");
  p.kill = has("kill");
  p.find = has("find");
  p.carry = has("carry") || has("bring");
  p.rocks = has("rock");
  p.home = has("home");
  p.shoot = has("shoot");
  p.lead = has("lead") || has("escort");
  p.queen = has("queen");
  return p;
}

void Autoplayer::Hold(int key, bool down) {
  const unsigned bit = 1u << key;
  if (bool(held_ & bit) == down) return;
  Input::SetKey(kHeld[key], down);
  held_ = down ? held_ | bit : held_ & ~bit;
}

void Autoplayer::Tap(int key) {
  if (tapped_ >= 0) return;  // still let go of last frame's press
  Input::SetKey(KeyCode(key), true);
  tapped_ = key;
}

void Autoplayer::Release() {
  for (int k = 0; k < 3; ++k) Hold(k, false);
  if (tapped_ >= 0) Input::SetKey(KeyCode(tapped_), false);
  tapped_ = -1;
  TouchInput::SetAxis("Horizontal", 0.f);
  TouchInput::SetAxis("Vertical", 0.f);
}

void Autoplayer::Steer(GameObject* spider, Vector3 to, float speed) {
  Vector3 d = Flat(to - spider->transform()->position());
  if (d.sqrMagnitude() < 1e-6f || speed <= 0.f) {
    TouchInput::SetAxis("Horizontal", 0.f);
    TouchInput::SetAxis("Vertical", 0.f);
    return;
  }
  d = d.normalized();
  if (sidestepFor_ > 0.f) d = (d + Vector3::Cross(Vector3::up(), d) * (2.f * sideSign_)).normalized();
  // The stick moves the spider relative to the camera, as it does under a thumb.
  Vector3 fwd = Vector3::forward();
  if (Camera* cam = Camera::main()) {
    fwd = Flat(cam->transform()->forward());
    if (fwd.sqrMagnitude() < 1e-6f) fwd = Flat(cam->transform()->up());
    fwd = fwd.normalized();
  }
  Vector3 right = Vector3::Cross(Vector3::up(), fwd);
  TouchInput::SetAxis("Horizontal", Vector3::Dot(d, right) * speed);
  TouchInput::SetAxis("Vertical", Vector3::Dot(d, fwd) * speed);
}

void Autoplayer::Think(float dt) {
  if (tapped_ >= 0) {
    Input::SetKey(KeyCode(tapped_), false);
    tapped_ = -1;
  }
  if (ended_ || failed_) return;
  const std::string scene = SceneManager::GetActiveScene().name();
  if (scene != "GamePlay") {  // the loading screen fills by itself
    Release();
    panelFor_ = 0.f;
    doing_ = "waiting for " + scene;
    return;
  }
  if (Shown("Panels/QuestEndPanel")) {
    Release();
    doing_ = "the story is over";
    ended_ = true;
    return;
  }
  if (Shown("Panels/FailurePanel") || Shown("Panels/YouDiedPanel")) {
    Release();
    doing_ = "the quest failed";
    failed_ = true;
    return;
  }
  if (Shown("Panels/SuccessPanel")) {
    Release();
    panelFor_ += dt;
    doing_ = "reading the success panel";
    // A moment to read it, as a player would, then on to the next quest.
    if (panelFor_ >= 0.5f) {
      std::string why;
      click_("Panels/SuccessPanel/NextButton", &why);
      panelFor_ = 0.f;
    }
    return;
  }
  panelFor_ = 0.f;
  GameObject* spider = GameObject::FindWithTag("Player");
  GameObject* line = GameObject::Find("HUD/QuestTray/QuestDiscription");
  Text* objective = line ? line->GetComponent<Text>() : nullptr;
  if (!spider || !objective) {  // celebrating, or no quest on screen
    Release();
    doing_ = "watching";
    return;
  }
  // Quest 0 has no objective line: its instructions are on the in-level tutorial panel.
  std::string told = objective->text;
  if (GameObject* hints = GameObject::Find("Panels/TutorialInLevel"))
    for (Text* hint : hints->GetComponentsInChildren<Text>()) told += " " + hint->text;
  PlayQuest(dt, spider, ReadObjective(told));
  traceFor_ += dt;
  if (doing_ != lastDoing_ || traceFor_ >= 5.f) {
    const Vector3 p = spider->transform()->position();
    char where[64];
    std::snprintf(where, sizeof where, " at (%.1f, %.1f)", p.x, p.z);
    Debug::Log("Autoplay: " + told + ": " + doing_ + where);
    lastDoing_ = doing_;
    traceFor_ = 0.f;
  }
}

void Autoplayer::PlayQuest(float dt, GameObject* spider, const Plan& plan) {
  const Vector3 at = spider->transform()->position();
  // Stuck against a rock or a creature: step aside for a moment.
  if (sidestepFor_ > 0.f) {
    sidestepFor_ -= dt;
  } else if (Flat(at - lastPos_).magnitude() < 0.4f * dt &&
             (std::fabs(TouchInput::GetAxis("Horizontal")) + std::fabs(TouchInput::GetAxis("Vertical"))) > 0.5f) {
    stuckFor_ += dt;
    if (stuckFor_ > 1.0f) {
      sidestepFor_ = 0.8f;
      sideSign_ = -sideSign_;
      stuckFor_ = 0.f;
    }
  } else {
    stuckFor_ = 0.f;
  }
  lastPos_ = at;

  const bool carrying = Carrying(spider);
  const StatusC* me = spider->GetComponent<StatusC>();
  const bool hurt = me && me->health < me->maxHealth / 3;

  // Enemies close by are fought first in any quest: they will not leave the spider alone.
  GameObject* enemy = Nearest(spider, {"Enemy"}, plan.kill ? 80.f : 9.f, Living);
  if (plan.kill && plan.queen && enemy && FlatDistance(spider, enemy) > 7.f)
    if (GameObject* q = Nearest(spider, {"Enemy"}, 80.f, Queen)) enemy = q;

  GameObject* target = nullptr;
  float reach = 0.f;  // how close to come
  bool shoot = false;
  if (carrying) {
    target = plan.home && !plan.rocks ? Nearest(spider, {"home"}) : nullptr;
    if (!target)
      target = Nearest(spider, plan.rocks ? std::initializer_list<const char*>{"CheckPoint"}
                                          : std::initializer_list<const char*>{"CheckPoint", "home"});
    doing_ = "carrying it to the drop spot";
  } else if (enemy && (plan.kill || FlatDistance(spider, enemy) < 9.f)) {
    target = enemy;
    reach = 2.5f;
    shoot = true;
    doing_ = "fighting " + enemy->name;
  }
  if (!target && hurt) {
    target = Nearest(spider, {"DeathBody", "insect"}, 40.f, Untouched);
    if (target) doing_ = "eating to heal";
  }
  if (!target && plan.carry)
    if ((target =
             plan.rocks ? Nearest(spider, {"Rock"}, 80.f, Untouched) : Nearest(spider, {"insect"}, 80.f, Untouched)))
      doing_ = "picking up " + target->name;
  if (!target && plan.find)
    if ((target = Nearest(spider, {"Ally"}, 80.f, Untouched))) doing_ = "finding " + target->name;
  if (!target && plan.shoot)
    if ((target = Nearest(spider, {"CheckPoint"}))) {
      reach = 6.f;
      shoot = true;
      doing_ = "shooting at " + target->name;
    }
  if (!target && plan.eat)
    if ((target = Nearest(spider, {"DeathBody", "insect"}, 80.f, Untouched))) doing_ = "eating " + target->name;
  if (!target && (plan.lead || plan.home))
    if ((target = Nearest(spider, {"home"}, 200.f))) doing_ = "heading home";
  if (!target && (plan.kill || plan.carry || plan.eat)) {
    // Waiting for the nest or the swarm: stay where the quest began.
    doing_ = "waiting for more to come";
  }

  // Keys: eat whatever comes in reach, except in the carrying quests where insects are picked up.
  Hold(kEat, !plan.carry && !carrying);
  Hold(kPick, plan.carry && !carrying);
  Hold(kDrop, carrying);

  if (!target) {
    Steer(spider, at, 0.f);
    return;
  }
  const Vector3 to = target->transform()->position();
  const float dist = FlatDistance(spider, target);
  if (shoot) {
    Vector3 want = Flat(to - at);
    Vector3 facing = Flat(spider->transform()->forward());
    float angle = want.sqrMagnitude() > 1e-6f && facing.sqrMagnitude() > 1e-6f ? Vector3::Angle(facing, want) : 180.f;
    if (dist < 14.f && angle < 12.f) Tap(int(KeyCode::K));
    // Closing in turns the spider toward its target; near it, a light push keeps it facing.
    Steer(spider, to, dist > reach ? 1.f : 0.15f);
    return;
  }
  Steer(spider, to, 1.f);
}
