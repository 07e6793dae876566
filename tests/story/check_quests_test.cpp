// The content check's quest rules on a small story: each record's goals must be ones its quest
// number can count, with content that gives them something to count.

#include <gmock/gmock.h>

#include <sstream>

#include "cli/check_content.h"
#include "support/content_fixture.h"

using testing::HasSubstr;
using testing::Not;
using testing_support::ContentTest;

namespace {

// Writes a small content folder and runs the real content check on it. WriteStory gives each quest
// a plain record and an empty content object unless the test supplies its own, so a reported error
// points to what the test put in or left out.
class CheckQuestsTest : public ContentTest {
 protected:
  // A story of `count` quests; `records` and `contents` replace the plain ones by quest number.
  void WriteStory(int count, const std::map<int, std::string>& records, const std::map<int, std::string>& contents) {
    Write("scenes.json", R"({"scenes": ["GamePlay"]})");
    Write("templates/Body.json", R"({"name": "Body", "tag": "DeathBody"})");
    Write("templates/Crown.json", R"({"name": "Crown", "tag": "Queen"})");
    // Killed creatures are told apart by the tag of the body they leave. This one leaves a
    // "DeathBody", while the Crown template carries the "Queen" tag.
    Write("templates/Biter.json",
          R"({"name": "Biter", "tag": "Enemy", "components": [{"type": "StatusC", "deathBody": "@Body"}]})");
    Write("templates/Pal.json", R"({"name": "Pal", "tag": "Ally"})");
    std::string recs, quests;
    for (int q = 0; q < count; ++q) {
      const std::string n = std::to_string(q);
      auto r = records.find(q);
      // Record and content object are joined by name, "#Quests/Q2" here and "Q2" below. With an
      // extra goal, quest 2 becomes {"Quest": "#Quests/Q2", "QuestObjective": "do 2",
      // "FindsInLevel": 1}. The comma goes before each entry but the first.
      recs += (q ? ",\n" : "") + std::string(R"({"Quest": "#Quests/Q)") + n + R"(", "QuestObjective": "do )" + n +
              "\"" + (r != records.end() ? ", " + r->second : "") + "}";
      auto c = contents.find(q);
      quests += (q ? ",\n" : "") + std::string(R"({"name": "Q)") + n + R"(", "active": false, "children": [)" +
                (c != contents.end() ? c->second : "") + "]}";
    }
    // The scene has an object tagged "home", which gives an escort quest its destination, so a
    // missing ally is the only escort error to expect.
    Write("scenes/GamePlay.json", R"({"objects": [
      {"name": "GameManager", "components": [{"type": "QuestManager", "Quests": [)" +
                                      recs + R"(]}]},
      {"name": "Home", "tag": "home"},
      {"name": "Quests", "children": [)" +
                                      quests + "]}]}");
  }
  // Returns the exit code and replaces errors with what this run wrote to the error stream; the
  // normal output is dropped.
  int Check(std::string& errors) {
    std::ostringstream out, err;
    int code = RunCheckContent(dir(), out, err);
    errors = err.str();
    return code;
  }
};

TEST_F(CheckQuestsTest, GoalsTheirQuestCannotCountOrWhoseContentLacksTheirThingsAreErrors) {
  // Each entry breaks one rule. Quest 10 has both its checkpoints but one rock for two deliveries,
  // quest 12 wants three kills from a nest limited to two, and quest 28 has an ordinary enemy
  // where a queen is wanted.
  WriteStory(
      30,
      {{2, R"("FindsInLevel": 1)"},
       {4, R"("FindsInLevel": 1)"},
       {9, R"("CheckPointsInLevel": 1)"},
       {10, R"("DropCountInLevel": 2, "CheckPointsInLevel": 2)"},
       {12, R"("EnemyKillInLevel": 3)"},
       {13, R"("DropCountInLevel": 1)"},
       {28, R"("EnemyKillInLevel": 1)"}},
      {{10,
        R"({"name": "R", "tag": "Rock"}, {"name": "C1", "tag": "CheckPoint"}, {"name": "C2", "tag": "CheckPoint"})"},
       {12, R"({"name": "Nest", "components": [{"type": "spawnEnemy", "enemy": ["@Biter"], "SpawnLimit": 2}]})"},
       {28, R"({"template": "@Biter", "name": "Guard"})"}});
  std::string e;
  // One run must report all of these, so the check may not stop at the first error.
  EXPECT_EQ(Check(e), 1);
  EXPECT_THAT(e, HasSubstr("quest 2 (\"do 2\"): needs 1 finds of an \"Ally\" but its content has 0"));
  EXPECT_THAT(e, HasSubstr("quest 4 (\"do 4\"): finds count only in quests 2, 6, 7 and 14"));
  EXPECT_THAT(e, HasSubstr("quest 9 (\"do 9\"): an escort quest needs an \"Ally\""));
  EXPECT_THAT(
      e, HasSubstr("quest 10 (\"do 10\"): needs 2 rocks delivered, objects tagged \"Rock\" but its content has 1"));
  EXPECT_THAT(e, HasSubstr("quest 12 (\"do 12\"): needs 3 kills of creatures tagged \"Enemy\" but its content has 2"));
  EXPECT_THAT(e, HasSubstr("quest 13 (\"do 13\"): deliveries count only in quests 8, 10, 11, 17 and 21"));
  EXPECT_THAT(e, HasSubstr("quest 28 (\"do 28\"): needs 1 kills of a queen"));
  // Quest 15 was given neither a record nor content: the escort rule follows from the quest number
  // alone, even with no goal set.
  EXPECT_THAT(e, HasSubstr("quest 15 (\"do 15\"): an escort quest needs an \"Ally\""));
  EXPECT_THAT(e, Not(HasSubstr("quest 9 (\"do 9\"): its checkpoint")));  // the scene has its home
}

TEST_F(CheckQuestsTest, ContentThatGivesEachRuleSomethingToActOnChecksClean) {
  const std::string sister = R"({"template": "@Pal", "name": "Sister"})";
  // Quests 2, 9 and 15 get the ally they lack in the test above. Quest 29 uses the same creature
  // as quest 28 did there, but its override makes it leave the "Queen" body, so its death can be
  // counted.
  WriteStory(30, {{2, R"("FindsInLevel": 1)"}, {9, R"("CheckPointsInLevel": 1)"}, {29, R"("EnemyKillInLevel": 1)"}},
             {{2, sister},
              {9, sister},
              {15, sister},
              {29, R"({"template": "@Biter", "name": "Queen", "overrides": {"StatusC.deathBody": "@Crown"}})"}});
  std::string e;
  EXPECT_EQ(Check(e), 0) << e;

  // The story is written again with only twelve plain quests. Quest 9 keeps its ally, so the wrong
  // number of quests is what remains to be reported.
  WriteStory(12, {}, {{9, sister}});
  EXPECT_EQ(Check(e), 1);
  EXPECT_THAT(e, HasSubstr("QuestManager.Quests has 12 quests"));
}

}  // namespace
