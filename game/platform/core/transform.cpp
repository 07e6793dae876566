// Transforms: local and world poses, parents and children, paths.

#include <algorithm>
#include <cmath>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/core/world_internal.h"

namespace engine {

// Scales, then rotates, then translates, and hands the result up to the parent until the root
// leaves it in world space.
Vector3 Transform::TransformPoint(const Vector3& p) const {
  Vector3 v = localRotation_ * Vector3::Scale(localScale_, p) + localPosition_;
  return parent_ ? parent_->TransformPoint(v) : v;
}

// Undoes the chain from the root down: the parents' poses first, then this one's in reverse order.
// An axis scaled to almost zero cannot be divided out and gives 0.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  Vector3 q = parent_ ? parent_->InverseTransformPoint(p) : p;
  Vector3 v = Quaternion::Inverse(localRotation_) * (q - localPosition_);
  auto div = [](float a, float s) { return std::fabs(s) > 1e-9f ? a / s : 0.f; };
  return {div(v.x, localScale_.x), div(v.y, localScale_.y), div(v.z, localScale_.z)};
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

// Multiplies scales axis by axis and ignores rotation, so the skew of a rotated child under an
// unevenly scaled parent does not show.
Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

void Transform::SetPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Changed();
}

void Transform::SetRotation(const Quaternion& q) {
  // Solves parent * local = q for local; normalising keeps rounding errors from building up over
  // repeated calls.
  localRotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized();
  Changed();
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vector3& eulerDeg, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDeg);
  if (worldSpace) SetRotation(r * rotation());
  else SetLocalRotation(localRotation_ * r);
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float deg) {
  Quaternion q = Quaternion::AngleAxis(deg, axis);
  // The position is moved first, on a circle about the point, and then the same turn is added to
  // the object's own rotation.
  SetPosition(point + q * (position() - point));
  SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
  Vector3 d = target - position();
  // A target at the object's own position gives no direction, so the rotation is kept.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  // Walking up from the new parent finds a cycle before anything is changed; a cycle would make
  // the recursive pose methods run without end.
  for (Transform* t = p; t; t = t->parent_)
    if (t == this) {
      Debug::LogError("SetParent: \"" + gameObject()->name + "\" cannot become a child of its own descendant.");
      return;
    }
  // The world pose is read while the old parent is still linked, as it cannot be worked out
  // afterwards.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  if (parent_) {
    auto& ch = parent_->children_;
    ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
  }
  parent_ = p;
  Changed();
  if (p) p->children_.push_back(this);
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = p ? p->lossyScale() : Vector3::one();
    auto div = [](float a, float s) { return std::fabs(s) > 1e-9f ? a / s : a; };
    SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  World& w = World::Get();
  // Only a new parent can change the scene; detaching leaves the tree in the one it was in.
  if (p && p->gameObject()->scene_ != gameObject()->scene_) w.SetSceneOfTree(gameObject(), p->gameObject()->scene_);
  w.PropagateActive(gameObject());
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    // Takes one name per round: "Arm/Hand" looks up Arm among the children, then Hand among Arm's.
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* t) const {
  for (const Transform* c = this; c; c = c->parent_)
    if (c == t) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& ch = parent_->children_;
  return int(std::find(ch.begin(), ch.end(), this) - ch.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& ch = parent_->children_;
  ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
  // Clamped after the removal, so the largest index means last: with three children it is 2.
  index = std::clamp(index, 0, int(ch.size()));
  ch.insert(ch.begin() + index, this);
}

std::string Transform::Path() const {
  std::string p = gameObject()->name;
  for (const Transform* t = parent_; t; t = t->parent_) p = t->gameObject()->name + "/" + p;
  return p;
}

ENGINE_DESCRIBE(Transform, Component) {}

}  // namespace engine
