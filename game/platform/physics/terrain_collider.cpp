/*
 * Turns the terrain's public fields into a square grid of heights and answers height queries from
 * it. RefreshSamples compares the fields with the copies taken at the last build and rebuilds only
 * on a difference: given heights come first, then jungle features, then sine hills. Shape and
 * SampleLocal read the last built grid as it stands, so a refresh has to come before them; the
 * surface accessors and SampleHeight do that themselves.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/describe.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/jungle.h"

namespace engine {
namespace {

constexpr int kMaxResolution = 4097;

// Gentle hills: a few long sine waves in random directions. Our own generator, so the terrain
// depends on its seed alone and never on the run's random state.
void GenerateHills(std::vector<float>& out, int n, const Vector3& size, int seed, float hilliness) {
  uint32_t state = uint32_t(seed) * 2654435761u + 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result starts at 0
    // and stays below 1.
    return float(state >> 8) * (1.f / 16777216.f);
  };
  struct Wave {
    float kx, kz, phase, amp;
  };
  Wave waves[4];
  float total = 0;
  const float span = std::max(size.x, size.z);
  for (int i = 0; i < 4; ++i) {
    float angle = next() * 2.f * kPi;
    // Between 0.3 and 0.8 of the longer side: 30 to 80 units on a terrain 100 wide.
    float wavelength = (0.3f + 0.5f * next()) * span;
    float k = 2.f * kPi / wavelength;
    // Each wave draws angle, wavelength and phase in that order; another order would change the
    // hills of every seed. The amplitudes are 1, 1/2, 1/3 and 1/4.
    waves[i] = {std::cos(angle) * k, std::sin(angle) * k, next() * 2.f * kPi, 1.f / float(i + 1)};
    total += waves[i].amp;
  }
  const float amplitude = 0.5f * std::clamp(hilliness, 0.f, 1.f);
  for (int iz = 0; iz < n; ++iz)
    for (int ix = 0; ix < n; ++ix) {
      float x = float(ix) / float(n - 1) * size.x, z = float(iz) / float(n - 1) * size.z;
      float s = 0;
      for (const Wave& w : waves) s += w.amp * std::sin(w.kx * x + w.kz * z + w.phase);
      // Dividing by the summed amplitudes keeps the wave part within -1 to 1, so heights stay
      // within 0 to size.y. With hilliness 0.35 and size.y 8 they lie between 2.6 and 5.4.
      out[size_t(iz) * size_t(n) + size_t(ix)] = (0.5f + amplitude * s / total) * size.y;
    }
}

// Bit for bit, so a field that is not a number still reads as unchanged and the surface is not
// rebuilt on every look.
bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// The empty test comes first because data() of an empty vector may be null, which memcmp must not
// be given even for zero bytes.
bool Same(const std::vector<Vector3>& a, const std::vector<Vector3>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector3)) == 0);
}
bool Same(const std::vector<std::vector<Vector3>>& a, const std::vector<std::vector<Vector3>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

std::string Name(const TerrainCollider* t) { return "TerrainCollider on \"" + t->gameObject()->name + "\""; }

}  // namespace

bool TerrainCollider::RefreshSamples() const {
  bool same =
      !samples_.empty() && builtResolution_ == resolution && builtSize_ == size && builtSeed_ == seed &&
      Same(builtHilliness_, hilliness) && Same(builtClearings_, clearings) && Same(builtPaths_, paths) &&
      Same(builtLevel_, level) && Same(builtBlend_, blend) && Same(builtRim_, rim) &&
      builtHeights_.size() == heights.size() &&
      (heights.empty() || std::memcmp(builtHeights_.data(), heights.data(), heights.size() * sizeof(float)) == 0);
  if (same) return false;
  // The raw fields are copied, before any correction. Comparing corrected values instead would
  // make a resolution of 1 look changed, and be reported, at every query.
  builtResolution_ = resolution;
  builtSize_ = size;
  builtSeed_ = seed;
  builtHilliness_ = hilliness;
  builtClearings_ = clearings;
  builtPaths_ = paths;
  builtLevel_ = level;
  builtBlend_ = blend;
  builtRim_ = rim;
  builtHeights_ = heights;

  int n = resolution;
  if (n < 2 || n > kMaxResolution) {
    // At least 2 samples are needed because the code divides by n - 1 and reads a neighbour on
    // each side of a cell. A resolution of 1 becomes 2, and 5000 becomes 4097.
    n = std::clamp(n, 2, kMaxResolution);
    Debug::LogError(Name(this) + ": resolution " + std::to_string(resolution) + " is out of range; use 2 to " +
                    std::to_string(kMaxResolution) + " samples per side (using " + std::to_string(n) + ").");
  }
  Vector3 s = size;
  if (!(s.x > 0 && s.z > 0 && s.y >= 0)) {
    Debug::LogError(Name(this) + ": size " + ToString(size) +
                    " must be positive in x and z and not negative in y; using its absolute values.");
    // A size of (-50, 8, 0) becomes (50, 8, 0.001), so later divisions by x and z hold. A NaN
    // passes through std::max in this argument order and is caught by the next line.
    s = {std::max(std::fabs(s.x), 1e-3f), std::fabs(s.y), std::max(std::fabs(s.z), 1e-3f)};
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) s = {100, 8, 100};
  }
  const size_t count = size_t(n) * size_t(n);
  // Starting from zeros is what leaves the terrain flat when the number of heights does not match.
  samples_.assign(count, 0.f);
  jungle::Layout shape = layout();
  // layout() copies the raw size, so the corrected one has to replace it before heights are
  // generated.
  shape.size = s;
  if (shape.clearings.size() != clearings.size() || shape.paths.size() != paths.size())
    Debug::LogError(Name(this) + ": a clearing or path has a coordinate that is not a number, or a negative " +
                    "radius or width; it is left out. Give each as x, z and a radius (or half width) of 0 or more.");
  if (!std::isfinite(level)) Debug::LogError(Name(this) + ": level must be a number from 0 to 1; using 0.5.");
  if (heights.empty() && !shape.empty()) {
    // Clearings and paths are measured from the middle of the terrain, but SampleLocal measures
    // from its corner. On a 100 by 100 terrain, a clearing at 0, 0 is found at local 50, 50.
    jungle::GenerateHeights(samples_, n, shape, uint32_t(seed), std::isfinite(hilliness) ? hilliness : 0.f,
                            std::isfinite(level) ? level : 0.5f);
  } else if (heights.empty()) {
    GenerateHills(samples_, n, s, seed, hilliness);
  } else if (heights.size() != count) {
    Debug::LogError(Name(this) + ": heights has " + std::to_string(heights.size()) + " values but resolution " +
                    std::to_string(n) + " needs " + std::to_string(count) +
                    "; the terrain stays flat until they match (or empty heights for generated hills).");
  } else {
    bool clamped = false;
    for (size_t i = 0; i < count; ++i) {
      float h = heights[i];
      // NaN fails this test as well. A height of 1.5 becomes 1 and -0.2 becomes 0, while NaN and
      // both infinities become 0.
      if (!(h >= 0.f && h <= 1.f)) {
        clamped = true;
        h = std::isfinite(h) ? std::clamp(h, 0.f, 1.f) : 0.f;
      }
      samples_[i] = h * s.y;
    }
    if (clamped)
      Debug::LogWarning(Name(this) + ": heights outside 0..1 were clamped; scale them into 0..1 and set size.y.");
  }
  // These must change together with samples_, since SampleLocal uses them to index it. They can
  // differ from the public size and resolution.
  effectiveSize_ = s;
  effectiveResolution_ = n;
  ++revision_;
  return true;
}

detail::ShapeDesc TerrainCollider::Shape() const {
  detail::ShapeDesc desc;
  desc.kind = detail::ShapeKind::Terrain;
  desc.size = effectiveSize_;
  desc.samples = effectiveResolution_;
  // Tells apart two builds that have the same size and sample count but different heights.
  desc.revision = revision_;
  return desc;
}

float TerrainCollider::SampleLocal(float x, float z) const {
  const int n = effectiveResolution_;
  const float cells = float(n - 1);
  // Points beyond the border take the height of the nearest edge.
  float fx = std::clamp(x / effectiveSize_.x * cells, 0.f, cells);
  float fz = std::clamp(z / effectiveSize_.z * cells, 0.f, cells);
  // At the far edge fx equals n - 1, so the cell index is held at n - 2 to keep ix + 1 inside the
  // grid. With 5 samples, x at full size gives ix 3 and u 1.
  int ix = std::min(int(fx), n - 2), iz = std::min(int(fz), n - 2);
  float u = fx - float(ix), v = fz - float(iz);
  auto at = [&](int i, int k) { return samples_[size_t(k) * size_t(n) + size_t(i)]; };
  float h00 = at(ix, iz), h10 = at(ix + 1, iz), h01 = at(ix, iz + 1), h11 = at(ix + 1, iz + 1);
  // Each cell is split along its (x, z+1)-(x+1, z) diagonal, as the collision shape splits it.
  if (u + v <= 1.f) return h00 + u * (h10 - h00) + v * (h01 - h00);
  // The far triangle is measured back from h11. With h00 0, h10 and h01 1 and h11 4, the point u =
  // v = 0.75 gives 4 - 0.75 - 0.75 = 2.5.
  return h11 + (1.f - u) * (h01 - h11) + (1.f - v) * (h10 - h11);
}

float TerrainCollider::SampleHeight(const Vector3& worldPos) const {
  if (record_) detail::PhysicsWorld::Get().RefreshTerrain(this);
  else RefreshSamples();
  // Only the position counts; rotation, scale and worldPos.y play no part. With the corner at
  // (-50, 2, -50), world 0, 0 is sampled at local 50, 50 and 2 is added.
  Vector3 corner = transform()->position();
  return corner.y + SampleLocal(worldPos.x - corner.x, worldPos.z - corner.z);
}

// Null when no terrain is listed, so callers must check; with several, the first in the world's
// list is used.
TerrainCollider* TerrainCollider::Active() {
  auto& terrains = detail::PhysicsWorld::Get().terrains_;
  return terrains.empty() ? nullptr : terrains.front();
}

ENGINE_DESCRIBE(TerrainCollider, Collider) {
  d.Field("size", &TerrainCollider::size);
  d.Field("resolution", &TerrainCollider::resolution);
  d.Field("heights", &TerrainCollider::heights);
  d.Field("seed", &TerrainCollider::seed);
  d.Field("hilliness", &TerrainCollider::hilliness);
  d.Field("clearings", &TerrainCollider::clearings);
  d.Field("paths", &TerrainCollider::paths);
  d.Field("level", &TerrainCollider::level);
  d.Field("blend", &TerrainCollider::blend);
  d.Field("rim", &TerrainCollider::rim);
}

jungle::Layout TerrainCollider::layout() const {
  // Features that cannot be placed (not finite, or a negative radius or width) are left out, so
  // a bad content file gives plain hills there rather than a broken surface.
  auto usable = [](const Vector3& v) {
    // Here y holds the z position and z the radius or half width, which is why only z must not be
    // negative.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && v.z >= 0.f;
  };
  jungle::Layout l;
  for (const Vector3& c : clearings)
    if (usable(c)) l.clearings.push_back(c);
  // One bad point drops the whole path, as joining its neighbours would open ground nobody laid
  // out. The empty test is needed because all_of is true for no points.
  for (const auto& path : paths)
    if (!path.empty() && std::all_of(path.begin(), path.end(), usable)) l.paths.push_back(path);
  l.blend = std::isfinite(blend) ? std::max(blend, 0.f) : 10.f;
  l.rim = std::isfinite(rim) ? std::max(rim, 0.f) : 0.f;
  l.size = size;
  return l;
}

// The reference is to the live grid, which a later refresh may refill or resize; copy it to keep
// one surface.
const std::vector<float>& TerrainCollider::surfaceHeights() const {
  RefreshSamples();
  return samples_;
}
int TerrainCollider::surfaceResolution() const {
  RefreshSamples();
  return effectiveResolution_;
}
Vector3 TerrainCollider::surfaceSize() const {
  RefreshSamples();
  return effectiveSize_;
}
uint64_t TerrainCollider::surfaceRevision() const {
  RefreshSamples();
  return revision_;
}

}  // namespace engine
