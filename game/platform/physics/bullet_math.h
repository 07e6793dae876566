#pragma once
// Conversions between our maths and Bullet's. Internal to game/platform/physics/.

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include "platform/core/math.h"

namespace engine::detail {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Vector3 FromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }

}  // namespace engine::detail
