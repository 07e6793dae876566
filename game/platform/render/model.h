#pragma once
// Models built from primitive shapes. A part has a shape, a placement relative to its object, a
// material and a colour: its own, or a slot of the palette. Skins are alternative palettes; the
// model's `skin` picks one (out of range: the base palette). Headless runs keep the model as data;
// the front end draws it.

#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/named_enum.h"

namespace engine {

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder };
enum class SurfaceMaterial { Matte, Shiny, Emissive };

// Written by name in content files: "box", "sphere", "capsule", "cylinder".
template <>
struct Codec<PrimitiveShape> {
  static const char* Name() { return "shape"; }
  static void Write(const PrimitiveShape& v, Json& out, RefWriter&);
  static bool Read(PrimitiveShape& v, const Json& j, FieldReader& r);
};
// Written by name in content files: "matte", "shiny", "emissive".
template <>
struct Codec<SurfaceMaterial> {
  static const char* Name() { return "material"; }
  static void Write(const SurfaceMaterial& v, Json& out, RefWriter&);
  static bool Read(SurfaceMaterial& v, const Json& j, FieldReader& r);
};

// A creature's body plan. A rigged model's parts are its body (they bob, lean and flinch as a
// whole); the front end adds the limbs the plan names and moves them: legs that step and plant
// their feet on the ground, a scorpion's claws and tail, a fly's wings.
enum class RigKind { None, Spider, Scorpion, Beetle, Ant, Fly };
ENGINE_NAMED_ENUM(RigKind, {RigKind::None, "none"}, {RigKind::Spider, "spider"}, {RigKind::Scorpion, "scorpion"},
                  {RigKind::Beetle, "beetle"}, {RigKind::Ant, "ant"}, {RigKind::Fly, "fly"})

struct ModelPart {
  ENGINE_STRUCT(ModelPart)
 public:
  PrimitiveShape shape = PrimitiveShape::Box;
  Vector3 position{};
  Quaternion rotation{};
  Vector3 scale{1, 1, 1};
  Color color{1, 1, 1, 1};
  int slot = -1;  // a palette slot; -1 uses `color`
  SurfaceMaterial material = SurfaceMaterial::Matte;
};

// Parts are written with only the fields that differ from a default part, like a hand-written file.
template <>
struct Codec<ModelPart> {
  static const char* Name() { return "ModelPart"; }
  static void Write(const ModelPart& v, Json& out, RefWriter& w);
  static bool Read(ModelPart& v, const Json& j, FieldReader& r);
};

class MeshModel final : public Component {
  ENGINE_COMPONENT(MeshModel)
 public:
  std::vector<ModelPart> parts;
  std::vector<Color> palette;
  std::vector<std::vector<Color>> skins;
  int skin = -1;  // an index into `skins`; -1 shows the base palette
  RigKind rig = RigKind::None;
  float rigSize = 1.f;  // the limbs' size against the plan's own, in the model's units
  int limbSlot = -1;    // the palette slot the limbs take; -1 draws them near black

  // The palette in use: the chosen skin, else the base palette.
  const std::vector<Color>& ActivePalette() const;
  // The colour a part is drawn with. A slot missing from the active palette falls back to the
  // base palette, then to the part's own colour.
  Color PartColor(const ModelPart& part) const;
  // The colour a rig's limbs are drawn with: `limbSlot` of the active palette, else near black.
  Color LimbColor() const;
};

}  // namespace engine
