// Field codecs: every kind of described field writes the JSON a content file holds and reads it
// back to the same value; a value of the wrong kind is refused with what was found.

#include <nlohmann/json.hpp>

#include "platform/core/describe.h"
#include "platform/core/engine.h"
#include "support/world.h"

using namespace engine;
using testing_support::WorldTest;

// Checks the codecs that TypeOf<T>() supplies, in both directions. ExpectRoundTrip writes a value,
// compares the JSON with the expected form, then reads that JSON into a fresh value and compares
// again; ReadErrors feeds in unsuitable JSON and returns the messages. References go through the
// small writer and reader below, which use "#Name" and look objects up in the live world, so a
// referenced object must exist before it is read back.
enum class CodecTestMood { Calm = 0, Angry = 2 };

struct CodecTestRecord {
  ENGINE_STRUCT(CodecTestRecord)
 public:
  int count = 0;
  std::string label;
  // ExpectRoundTrip compares with ==, and comparing a vector of records relies on this too.
  bool operator==(const CodecTestRecord&) const = default;
};
// The strings given here are the keys the record has in JSON.
ENGINE_DESCRIBE_STRUCT(CodecTestRecord) {
  d.Field("count", &CodecTestRecord::count);
  d.Field("label", &CodecTestRecord::label);
}

namespace {

struct PathWriter : RefWriter {
  Json Write(const Object* o) override {
    if (!o) return nullptr;
    // The cast holds only for references to game objects, so this writer must not be used for
    // component references.
    return "#" + static_cast<const GameObject*>(o)->name;
  }
};

// Resolves "#Name" at once, as the loader does after every object exists.
struct NameReader : FieldReader {
  std::vector<std::string> errors;
  void ReadRef(RefBase& ref, const Json& value, const TypeOps&) override {
    // Null clears the reference. Anything else must be a string, since get throws on other kinds,
    // and substr(1) drops its "#".
    ref.Set(value.is_null() ? nullptr : GameObject::Find(value.get<std::string>().substr(1)));
  }
  void Error(const std::string& message) override { errors.push_back(message); }
};

template <class T>
void ExpectRoundTrip(const T& value, const Json& expected) {
  const TypeOps& type = TypeOf<T>();
  SCOPED_TRACE(type.name);
  PathWriter w;
  NameReader r;
  Json written = type.write(&value, w);
  EXPECT_EQ(written, expected);
  T back{};
  EXPECT_TRUE(type.read(&back, written, r));
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_TRUE(back == value);
}

template <class T>
std::vector<std::string> ReadErrors(const Json& value) {
  NameReader r;
  T v{};
  bool ok = TypeOf<T>().read(&v, value, r);
  // The returned flag and the reported errors must agree: a failed read has to say why, and a good
  // one must stay silent.
  EXPECT_EQ(ok, r.errors.empty());
  return r.errors;
}

class CodecTest : public WorldTest {};

TEST_F(CodecTest, EveryKindOfFieldWritesItsContentFormAndReadsItBack) {
  ExpectRoundTrip<int>(-7, -7);
  // 4000000000 is above the largest int, 2147483647, so a codec that went through int would fail
  // here.
  ExpectRoundTrip<uint32_t>(4000000000u, 4000000000u);
  ExpectRoundTrip<float>(0.5f, 0.5);
  ExpectRoundTrip<double>(-2.25, -2.25);
  ExpectRoundTrip<bool>(true, true);
  ExpectRoundTrip<std::string>("web", "web");
  // Angry is 2 although it is the second name, so this shows that the value is written and not the
  // position.
  ExpectRoundTrip<CodecTestMood>(CodecTestMood::Angry, 2);
  ExpectRoundTrip<Vector2>({1, 2}, Json::array({1.0, 2.0}));
  ExpectRoundTrip<Vector3>({1, 2, 3}, Json::array({1.0, 2.0, 3.0}));
  // A rotation is written as three angles rather than four components, so identity becomes three
  // zeros.
  ExpectRoundTrip<Quaternion>(Quaternion::identity(), Json::array({0.0, 0.0, 0.0}));
  ExpectRoundTrip<Color>({1, 0.5f, 0, 1}, Json::array({1.0, 0.5, 0.0, 1.0}));
  ExpectRoundTrip<Rect>({0, 0.25f, 100, 50}, Json::array({0.0, 0.25, 100.0, 50.0}));
  ExpectRoundTrip<CodecTestRecord>({3, "eggs"}, Json{{"count", 3}, {"label", "eggs"}});
  ExpectRoundTrip<std::vector<CodecTestRecord>>(
      {{1, "a"}, {2, "b"}}, Json::array({{{"count", 1}, {"label", "a"}}, {{"count", 2}, {"label", "b"}}}));
  ExpectRoundTrip<std::vector<int>>({}, Json::array());

  GameObject* nest = GameObject::Create("Nest");
  ExpectRoundTrip<Ref<GameObject>>(nest, "#Nest");
  ExpectRoundTrip<Ref<GameObject>>(nullptr, nullptr);
  ExpectRoundTrip<std::vector<Ref<GameObject>>>({nest, nullptr}, Json::array({"#Nest", nullptr}));
}

TEST_F(CodecTest, AValueOfTheWrongKindIsRefusedWithWhatWasFound) {
  struct Case {
    // The instantiations of ReadErrors share this signature, so one table can hold cases for
    // different types.
    std::vector<std::string> (*read)(const Json&);
    Json value;
    std::string error;
  };
  // 256 is one past the largest uint8_t. In the last case the message quotes only the bad element,
  // not the whole list.
  const Case cases[] = {
      {ReadErrors<int>, "x", "expected a number, got \"x\""},
      {ReadErrors<int>, 2.5, "expected a whole number in range, got 2.5"},
      {ReadErrors<uint8_t>, 256, "expected a whole number in range, got 256"},
      {ReadErrors<bool>, 1, "expected true or false, got 1"},
      {ReadErrors<std::string>, Json::array(), "expected a string, got []"},
      {ReadErrors<Vector3>, Json::array({1, 2}), "expected [x, y, z], got [1,2]"},
      {ReadErrors<CodecTestRecord>, Json::array(), "expected an object, got []"},
      {ReadErrors<std::vector<int>>, 3, "expected a list, got 3"},
      {ReadErrors<std::vector<int>>, Json::array({1, "two"}), "expected a number, got \"two\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    // Compares the whole list, so a second message for the same mistake would fail too.
    EXPECT_EQ(c.read(c.value), std::vector<std::string>{c.error});
  }
}

}  // namespace
