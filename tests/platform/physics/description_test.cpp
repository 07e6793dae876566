// Scenes set the physics components' fields by name, through the class descriptions.

#include <nlohmann/json.hpp>

#include "support/physics_fixture.h"

using namespace engine;

namespace {
// Fills physics components from JSON through their class descriptions, writes them back and
// compares the two. Each case finds its class by name, checks the field list, then reads the
// values into a new component. The reader gathers errors instead of stopping, and counts any
// reference as one, since the values here hold none.
class NoRefsReader final : public FieldReader {
 public:
  std::vector<std::string> errors;
  void ReadRef(RefBase&, const Json&, const TypeOps&) override { errors.push_back("unexpected reference"); }
  void Error(const std::string& message) override { errors.push_back(message); }
};

class NullRefWriter final : public RefWriter {
 public:
  Json Write(const Object*) override { return nullptr; }
};

// Keeps the order AllFields gives, so the comparison with a case's list fails on a reordered field
// as well as on a missing or extra one.
std::vector<std::string> FieldNames(const ClassInfo& info) {
  std::vector<std::string> out;
  for (const FieldInfo* f : info.AllFields()) out.push_back(f->name);
  return out;
}
}  // namespace

TEST_F(PhysicsTest, PhysicsComponentsDescribeTheirFieldsForScenes) {
  struct Case {
    const char* type;
    std::vector<std::string> fields;
    Json values;
  };
  const std::vector<Case> cases = {
      {"BoxCollider", {"isTrigger", "center", "size"}, {{"isTrigger", true}, {"size", {2, 3, 4}}}},
      {"SphereCollider", {"isTrigger", "center", "radius"}, {{"radius", 2.5}, {"center", {0, 1, 0}}}},
      {"CapsuleCollider", {"isTrigger", "center", "radius", "height", "direction"}, {{"direction", 2}}},
      {"TerrainCollider",
       {"isTrigger", "center", "size", "resolution", "heights", "seed", "hilliness", "clearings", "paths", "level",
        "blend", "rim"},
       {{"resolution", 2}, {"heights", {0, 0.5, 1, 0.25}}, {"size", {10, 4, 10}}}},
      {"CharacterController",
       {"isTrigger", "center", "height", "radius", "slopeLimit", "stepOffset", "skinWidth"},
       {{"height", 1.5}, {"center", {0, 0.75, 0}}}},
      {"Rigidbody", {"mass", "drag", "useGravity", "isKinematic", "velocity"}, {{"isKinematic", true}, {"mass", 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const ClassInfo* info = ClassInfo::Find(c.type);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(FieldNames(*info), c.fields);
    // The object takes the type's name, which is how the terrain is found again after the loop.
    Component* comp = GameObject::Create(c.type)->AddComponent(*info);
    NoRefsReader reader;
    for (auto& [name, value] : c.values.items()) {
      const FieldInfo* f = info->FindField(name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_TRUE(f->type->read(f->Ptr(static_cast<void*>(comp)), value, reader));
    }
    EXPECT_TRUE(reader.errors.empty());
    NullRefWriter writer;
    Json written = WriteFields(*comp, writer);
    // Only the fields that were set are compared, and exactly: values such as 2.5 and 0.25 have
    // exact binary forms, so they survive storage as float, where 0.1 would not.
    for (auto& [name, value] : c.values.items()) EXPECT_EQ(written[name], value) << name;
  }

  // A terrain filled this way samples its new heights at once.
  auto* terrain = GameObject::Find("TerrainCollider")->GetComponent<TerrainCollider>();
  EXPECT_NEAR(terrain->SampleHeight({10, 0, 10}), 1.0f, 1e-5f);  // 0.25 of 4 at the far corner
}
