#include "story/quest_guidance.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/map/offscreen_indicator.h"
#include "platform/physics/collider.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "story/quest_manager.h"

using namespace engine;

// --- indicators -------------------------------------------------------------------------------

void AddTargetInticatorCanvas::Start() {
  if (QuestManager* q = QuestManager::ins.get()) canvas = q->IconCanvas;
  CreateTargetInCanvas();
}

void AddTargetInticatorCanvas::CreateTargetInCanvas() {
  GameObject* original = indicatorCanvas.get();
  if (!original) {
    Debug::LogWarning(gameObject()->name +
                      ": AddTargetInticatorCanvas has no indicatorCanvas; set the indicator template");
    return;
  }
  GameObject* copy = Instantiate(original);
  OffScreenIndicator* ind = copy->GetComponentInChildren<OffScreenIndicator>(true);
  if (!ind) {
    Debug::LogWarning("\"" + original->name + "\" carries no OffScreenIndicator; give the indicator template one");
    Object::Destroy(copy);
    return;
  }
  // Hidden until the enabling's second has passed.
  copy->SetActive(false);
  targetCanvasLocal = ind;
  ind->worldObject = static_cast<Object*>(this);
  if (GameObject* c = canvas.get()) {
    copy->transform()->SetParent(c->transform(), false);
    copy->transform()->SetLocalPosition({0, 0, 0});
  }
  ind->canvas = canvas;
  ind->target = transform();
  ind->margin = 30.f;
  ind->offset = Offset;
  copy->transform()->SetLocalScale(Icon_Size);
}

void AddTargetInticatorCanvas::OnEnable() {
  // Only the last enabling counts: an earlier one's wait must not show the indicator early.
  StopCoroutine(pending_);
  pending_ = StartCoroutine(enable(true));
}

Routine AddTargetInticatorCanvas::enable(bool val) {
  co_await WaitForSeconds(1.f);
  pending_ = {};
  if (OffScreenIndicator* ind = targetCanvasLocal.get()) ind->gameObject()->SetActive(val);
}

void AddTargetInticatorCanvas::OnDisable() {
  StopCoroutine(pending_);
  pending_ = {};
  if (OffScreenIndicator* ind = targetCanvasLocal.get()) ind->gameObject()->SetActive(false);
}

ENGINE_DESCRIBE(AddTargetInticatorCanvas, engine::Behaviour) {
  using C = AddTargetInticatorCanvas;
  d.Field("indicatorCanvas", &C::indicatorCanvas);
  d.Field("canvas", &C::canvas);
  d.Field("targetCanvasLocal", &C::targetCanvasLocal);
  d.Field("Offset", &C::Offset);
  d.Field("Icon_Size", &C::Icon_Size);
}

// --- trigger relays ---------------------------------------------------------------------------

bool Visits::Arrive(const Collider& c) { return ++in_[c.gameObject()->GetInstanceID()] == 1; }

bool Visits::Leave(const Collider& c) {
  auto it = in_.find(c.gameObject()->GetInstanceID());
  if (it == in_.end()) return false;
  if (--it->second > 0) return false;
  in_.erase(it);
  stayed_.erase(c.gameObject()->GetInstanceID());
  return true;
}

bool Visits::FirstThisStep(const Collider& c) {
  auto [it, fresh] = stayed_.try_emplace(c.gameObject()->GetInstanceID(), Time::fixedTime);
  if (fresh) return true;
  if (it->second == Time::fixedTime) return false;
  it->second = Time::fixedTime;
  return true;
}

void OnStepComplete::OnTriggerEnter(Collider& other) {
  // An empty list raises nothing.
  if (visits_.Arrive(other) && other.gameObject()->CompareTag("Player")) OnComplete.Invoke();
}

void OnStepComplete::OnTriggerExit(Collider& other) { visits_.Leave(other); }

ENGINE_DESCRIBE(OnStepComplete, engine::Behaviour) { d.Field("OnComplete", &OnStepComplete::OnComplete); }

void TriggerEventHandler::OnTriggerEnter(Collider& other) {
  if (visits_.Arrive(other) && other.gameObject()->CompareTag(tagToCompare)) Enter.Invoke();
}
void TriggerEventHandler::OnTriggerExit(Collider& other) {
  if (visits_.Leave(other) && other.gameObject()->CompareTag(tagToCompare)) Exit.Invoke();
}
void TriggerEventHandler::OnTriggerStay(Collider& other) {
  if (visits_.FirstThisStep(other) && other.gameObject()->CompareTag(tagToCompare)) Stay.Invoke();
}

ENGINE_DESCRIBE(TriggerEventHandler, engine::Behaviour) {
  using C = TriggerEventHandler;
  d.Field("tagToCompare", &C::tagToCompare);
  d.Field("Enter", &C::Enter);
  d.Field("Exit", &C::Exit);
  d.Field("Stay", &C::Stay);
}

// --- the quest tray ---------------------------------------------------------------------------

namespace {
Vector2 Between(Vector2 a, Vector2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
void SetPicture(Button* b, const std::vector<std::string>& pictures, size_t i) {
  if (!b || i >= pictures.size()) return;
  Image* img = b->image ? b->image.get() : b->GetComponent<Image>();
  if (img) img->sprite = pictures[i];
}
}  // namespace

void questOpenClose::Start() { anim = GetComponent<Animator>(); }

void questOpenClose::OnEnable() {
  if (Button* b = openCloseBtn.get()) b->gameObject()->SetActive(true);
}

void questOpenClose::OpenClose() {
  const bool wasOpen = isOpen;
  isOpen = !isOpen;
  if (wasOpen) {
    if (Animator* a = anim.get()) a->Play("QuestSlide");
    SetPicture(openCloseBtn.get(), questTray, 1);
  } else {
    if (Animator* a = anim.get()) a->Play("QuestSlideR");
    SetPicture(openCloseBtn.get(), questTray, 0);
  }
  if (Button* b = openCloseBtn.get()) b->gameObject()->SetActive(false);
  StartCoroutine(wait());
}

Routine questOpenClose::wait() {
  co_await WaitForSeconds(1.f);
  if (Button* b = openCloseBtn.get()) b->gameObject()->SetActive(true);
}

ENGINE_DESCRIBE(questOpenClose, engine::Behaviour) {
  using C = questOpenClose;
  d.Field("anim", &C::anim);
  d.Field("isOpen", &C::isOpen);
  d.Field("questTray", &C::questTray);
  d.Field("openCloseBtn", &C::openCloseBtn);
  d.Op("OpenClose", &C::OpenClose);
}

void QuestTraySlide::Start() {
  if (!animator) animator = GetComponent<Animator>();
}

void QuestTraySlide::LateUpdate() {
  auto* rect = GetComponent<RectTransform>();
  Animator* a = animator.get();
  if (!rect || !a) return;
  AnimatorStateInfo s = a->GetCurrentAnimatorStateInfo(0);
  float t = std::clamp(s.normalizedTime, 0.f, 1.f);
  Vector2 at = openPosition;
  if (s.IsName("QuestSlide")) at = Between(openPosition, closedPosition, t);
  else if (s.IsName("QuestSlideR")) at = Between(closedPosition, openPosition, t);
  rect->anchoredPosition = at;
}

ENGINE_DESCRIBE(QuestTraySlide, engine::Behaviour) {
  using C = QuestTraySlide;
  d.Field("animator", &C::animator);
  d.Field("openPosition", &C::openPosition);
  d.Field("closedPosition", &C::closedPosition);
}

// --- a quest's time running out -------------------------------------------------------------

void LevelTimeUp::OnEnable() {
  QuestManager* q = QuestManager::ins.get();
  if (!q) return;
  if (q->AllControls) q->AllControls->SetActive(false);
  if (q->mapPnl) q->mapPnl->SetActive(false);
  if (q->watchVideoPnl) q->watchVideoPnl->SetActive(false);  // no attacks to offer for a lost quest
  if (q->pauseBtn) q->pauseBtn->interactable = false;
}

ENGINE_DESCRIBE(LevelTimeUp, engine::Behaviour) {}

// --- pointing hands ---------------------------------------------------------------------------

void PointingHand::OnEnable() {
  if (auto* rect = GetComponent<RectTransform>()) {
    rest_ = rect->anchoredPosition;
    resting_ = true;
  }
}

void PointingHand::OnDisable() {
  if (auto* rect = GetComponent<RectTransform>(); rect && resting_) rect->anchoredPosition = rest_;
  resting_ = false;
}

void PointingHand::LateUpdate() {
  auto* rect = GetComponent<RectTransform>();
  if (!rect || !resting_ || period <= 0.f) return;
  constexpr float kTwoPi = 6.2831853f;
  float k = 0.5f - 0.5f * std::cos(kTwoPi * float(std::fmod(Time::unscaledTime, double(period))) / period);
  rect->anchoredPosition = {rest_.x + direction.x * distance * k, rest_.y + direction.y * distance * k};
}

ENGINE_DESCRIBE(PointingHand, engine::Behaviour) {
  using C = PointingHand;
  d.Field("direction", &C::direction);
  d.Field("distance", &C::distance);
  d.Field("period", &C::period);
}
