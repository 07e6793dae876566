/*
 * Translates model parts and mesh models to and from JSON, and works out the colour each part is
 * drawn with. Each shape or material enum has one name table that serves both writing and reading,
 * so the spellings can't drift apart. A part's codec walks the field list described for ModelPart,
 * so a field added there is written and read without touching the codec. Colours are looked up
 * afresh on each call from the skin, the palette and the part, so a changed skin shows at once.
 */
#include "platform/render/model.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace engine {

namespace {
template <class E, size_t N>
Json WriteName(E v, const std::array<std::pair<E, const char*>, N>& names) {
  for (const auto& [e, n] : names)
    if (e == v) return n;
  // A value with no row in the table is written as its number.
  return int(v);
}
template <class E, size_t N>
bool ReadName(E& v, const Json& j, FieldReader& r, const std::array<std::pair<E, const char*>, N>& names) {
  if (j.is_string()) {
    for (const auto& [e, n] : names)
      if (j.get<std::string>() == n) {
        v = e;
        return true;
      }
  }
  // Reached by non-strings and unknown names alike, with `v` left as it was. The message lists the
  // whole table, such as "matte", "shiny", "emissive".
  std::string options;
  for (const auto& [e, n] : names) options += std::string(options.empty() ? "" : ", ") + "\"" + n + "\"";
  r.Error("expected one of " + options + ", got " + j.dump());
  return false;
}

constexpr std::array<std::pair<PrimitiveShape, const char*>, 4> kShapes{{{PrimitiveShape::Box, "box"},
                                                                         {PrimitiveShape::Sphere, "sphere"},
                                                                         {PrimitiveShape::Capsule, "capsule"},
                                                                         {PrimitiveShape::Cylinder, "cylinder"}}};
constexpr std::array<std::pair<SurfaceMaterial, const char*>, 3> kMaterials{
    {{SurfaceMaterial::Matte, "matte"}, {SurfaceMaterial::Shiny, "shiny"}, {SurfaceMaterial::Emissive, "emissive"}}};
}  // namespace

void Codec<PrimitiveShape>::Write(const PrimitiveShape& v, Json& out, RefWriter&) { out = WriteName(v, kShapes); }
bool Codec<PrimitiveShape>::Read(PrimitiveShape& v, const Json& j, FieldReader& r) {
  return ReadName(v, j, r, kShapes);
}
void Codec<SurfaceMaterial>::Write(const SurfaceMaterial& v, Json& out, RefWriter&) { out = WriteName(v, kMaterials); }
bool Codec<SurfaceMaterial>::Read(SurfaceMaterial& v, const Json& j, FieldReader& r) {
  return ReadName(v, j, r, kMaterials);
}

ENGINE_DESCRIBE_STRUCT(ModelPart) {
  d.Field("shape", &ModelPart::shape);
  d.Field("position", &ModelPart::position);
  d.Field("rotation", &ModelPart::rotation);
  d.Field("scale", &ModelPart::scale);
  d.Field("color", &ModelPart::color);
  d.Field("slot", &ModelPart::slot);
  d.Field("material", &ModelPart::material);
}

void Codec<ModelPart>::Write(const ModelPart& v, Json& out, RefWriter& w) {
  static const ModelPart kDefault;
  out = Json::object();
  for (const auto& f : ModelPart::StaticStructInfo().fields) {
    // Fields are compared in their JSON form, so their types need no equality operator. A part
    // that differs only in slot 2 comes out as {"slot": 2}, and an untouched part as {}.
    Json value = f->type->write(f->Ptr(&v), w);
    if (value != f->type->write(f->Ptr(&kDefault), w)) out[f->name] = std::move(value);
  }
}

bool Codec<ModelPart>::Read(ModelPart& v, const Json& j, FieldReader& r) {
  if (!j.is_object()) {
    r.Error("expected a part {\"shape\": \"box\", \"position\": [x, y, z], ...}, got " + j.dump());
    return false;
  }
  detail::ReadStructFields(ModelPart::StaticStructInfo(), &v, j, r);
  return true;
}

ENGINE_DESCRIBE(MeshModel, Component) {
  d.Field("parts", &MeshModel::parts);
  d.Field("palette", &MeshModel::palette);
  d.Field("skins", &MeshModel::skins);
  d.Field("skin", &MeshModel::skin);
  d.Field("rig", &MeshModel::rig);
  d.Field("rigSize", &MeshModel::rigSize);
  d.Field("limbSlot", &MeshModel::limbSlot);
}

const std::vector<Color>& MeshModel::ActivePalette() const {
  // With two skins, 0 and 1 pick one, while -1 or 2 gives the base palette. The result refers to
  // the member itself, so it lasts only until those vectors change.
  if (skin >= 0 && size_t(skin) < skins.size()) return skins[size_t(skin)];
  return palette;
}

// Runs a temporary part through PartColor to share its fallbacks: slot -1, or a slot in neither
// palette, ends at the near black set here.
Color MeshModel::LimbColor() const {
  ModelPart limb;
  limb.slot = limbSlot;
  limb.color = {0.07f, 0.06f, 0.055f, 1.f};
  return PartColor(limb);
}

Color MeshModel::PartColor(const ModelPart& part) const {
  if (part.slot < 0) return part.color;
  const auto& active = ActivePalette();
  // A skin may be shorter than the base palette. With two skin colours and four base ones, slot 1
  // comes from the skin, slot 3 from the base, and slot 5 from the part.
  if (size_t(part.slot) < active.size()) return active[size_t(part.slot)];
  if (size_t(part.slot) < palette.size()) return palette[size_t(part.slot)];
  return part.color;
}

}  // namespace engine
