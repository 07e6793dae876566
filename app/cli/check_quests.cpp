// The story's quest records against the rules its code gives quest numbers: each goal a record
// sets must be one its quest can count, and its content must hold something to count.

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/check_content.h"

using nlohmann::json;

namespace {

// What one quest's content can offer, filled by Collect and compared with the record's goals. The
// tallies overlap: a creature adds to its own tag and, through its death body, may add to queens
// or bodies too.
struct Supply {
  std::map<std::string, int> tags;  // things of each tag in the quest's content, spawners' limits included
  int queens = 0;                   // creatures whose death body is tagged "Queen"
  int bodies = 0;                   // creatures that leave an edible body
};

// Works on raw scene and template JSON without creating objects, resolving template references
// itself. The template cache lives as long as the checker, so one instance serves all the quests
// of a run.
class QuestChecker {
 public:
  explicit QuestChecker(std::string dir) : dir_(std::move(dir)) {}

  bool Read(const std::string& path, json& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    // The last two arguments turn off exceptions and allow comments in the file; a syntax error
    // therefore comes back as a discarded value, which the next line turns into false.
    out = json::parse(ss.str(), nullptr, false, true);
    return !out.is_discarded();
  }

  // A template's root, or null when there is none of that name.
  const json* Template(const std::string& ref) {
    if (ref.size() < 2 || ref[0] != '@') return nullptr;
    // Keeps what lies between the @ and the first slash or colon: both "@Ant/Body" and "@Ant:x"
    // give "Ant". With neither present the count is huge and substr takes the rest.
    std::string name = ref.substr(1, ref.find_first_of("/:") - 1);
    auto it = templates_.find(name);
    if (it == templates_.end()) {
      json t;
      if (!Read(dir_ + "/templates/" + name + ".json", t)) t = nullptr;
      // A failed read is cached as null, so a missing file is tried only once. Map entries do not
      // move when others are added, so pointers returned earlier stay valid while nested templates
      // load.
      it = templates_.emplace(name, t).first;
    }
    return it->second.is_object() ? &it->second : nullptr;
  }

  // The node's own tag wins, then its template's, followed through templates of templates until
  // one sets a tag.
  std::string TagOf(const json& node) {
    if (node.contains("tag")) return node["tag"].get<std::string>();
    if (node.contains("template"))
      if (const json* t = Template(node["template"].get<std::string>())) return TagOf(*t);
    return "Untagged";
  }

  // The components of an object with its template's own first, a template's overrides applied.
  json Components(const json& node) {
    json out = json::array();
    if (node.contains("template"))
      if (const json* t = Template(node["template"].get<std::string>())) out = Components(*t);
    if (node.contains("components"))
      for (const json& c : node["components"]) out.push_back(c);
    // Runs after the node's own components are appended, so an override can reach those as well as
    // the template's.
    if (node.contains("overrides") && node["overrides"].is_object())
      for (auto& [key, value] : node["overrides"].items()) {
        // "StatusC.deathBody" splits at its first dot into type and field. Keys holding a colon or
        // lacking a dot are passed over, and only the first component of the type is changed.
        if (key.find(':') != std::string::npos || key.find('.') == std::string::npos) continue;
        std::string type = key.substr(0, key.find('.')), field = key.substr(key.find('.') + 1);
        for (json& c : out)
          if (c.value("type", "") == type) {
            c[field] = value;
            break;
          }
      }
    return out;
  }

  // Same order as Components: the template's children first, then the node's own. The result is a
  // copy, so callers may not keep pointers into it beyond its lifetime.
  json Children(const json& node) {
    json out = json::array();
    if (node.contains("template"))
      if (const json* t = Template(node["template"].get<std::string>())) out = Children(*t);
    if (node.contains("children"))
      for (const json& c : node["children"]) out.push_back(c);
    return out;
  }

  // Counts a creature or thing `n` times, with what its death leaves.
  void Count(const json& node, int n, Supply& s) {
    s.tags[TagOf(node)] += n;
    // The tag of the death body's template decides the tally, not the creature's own: "Queen" adds
    // to queens, "DeathBody" to bodies, and a body that cannot be resolved adds to neither.
    for (const json& c : Components(node))
      if (c.value("type", "") == "StatusC" && c.contains("deathBody") && c["deathBody"].is_string()) {
        const json* body = Template(c["deathBody"].get<std::string>());
        std::string tag = body ? TagOf(*body) : "";
        if (tag == "Queen") s.queens += n;
        if (tag == "DeathBody") s.bodies += n;
      }
  }

  // Walks the quest's content, adding spawners' output and each child. The starting node is
  // searched for spawners but not counted itself, and a spawned template is counted without
  // walking its children.
  void Collect(const json& node, Supply& s, int depth = 0) {
    // Ends the descent when a template has itself among its children.
    if (depth > 32) return;
    for (const json& c : Components(node))
      if (c.value("type", "") == "spawnEnemy" && c.contains("enemy")) {
        // A limit of 0 or none counts as one. The limit applies to each listed template: a
        // SpawnLimit of 5 with two enemies adds 5 of each.
        int limit = std::max(1, c.value("SpawnLimit", 0));
        for (const json& e : c["enemy"])
          if (e.is_string())
            if (const json* t = Template(e.get<std::string>())) Count(*t, limit, s);
      }
    for (const json& child : Children(node)) {
      Count(child, 1, s);
      Collect(child, s, depth + 1);
    }
  }

  const std::string dir_;
  std::map<std::string, json> templates_;
};

// Resolves a "#Parent/Child" reference against the scene's root objects. The result points into
// roots, so it is good only while the scene JSON lives unchanged.
const json* FindPath(const json& roots, const std::string& ref) {
  if (ref.size() < 2 || ref[0] != '#') return nullptr;
  // Drops the # and anything from the first colon on: "#A/B:C" becomes "A/B".
  std::string path = ref.substr(1, ref.find(':') == std::string::npos ? std::string::npos : ref.find(':') - 1);
  const json* level = &roots;
  const json* found = nullptr;
  std::stringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    found = nullptr;
    if (!level || !level->is_array()) return nullptr;
    // There is no break, so among siblings of the same name the last one is taken.
    for (const json& o : *level)
      if (o.value("name", "") == part) found = &o;
    if (!found) return nullptr;
    // An object without children leaves level null, so a further path part ends in a null result
    // instead of matching at the wrong depth.
    level = found->contains("children") ? &(*found)["children"] : nullptr;
  }
  return found;
}

bool In(int q, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), q) != list.end(); }

}  // namespace

int CheckQuestRules(const std::string& contentDir, const std::string& sceneName, std::ostream& err) {
  QuestChecker check(contentDir);
  const std::string file = contentDir + "/scenes/" + sceneName + ".json";
  json scene;
  if (!check.Read(file, scene) || !scene.contains("objects")) return 0;  // the scene check has said why
  const json& roots = scene["objects"];
  const json* manager = nullptr;
  // A std::function, because the lambda has to call itself by name to go down the tree. It keeps a
  // pointer into scene, which is not modified afterwards.
  std::function<void(const json&)> find = [&](const json& list) {
    for (const json& o : list) {
      if (o.contains("components"))
        for (const json& c : o["components"])
          if (c.value("type", "") == "QuestManager") manager = &c;
      if (o.contains("children")) find(o["children"]);
    }
  };
  find(roots);
  if (!manager) return 0;
  int problems = 0;
  auto report = [&](const std::string& what) {
    err << file << ": " << what << "\n";
    ++problems;
  };
  const json quests = manager->value("Quests", json::array());
  if (quests.size() < 30)
    report("QuestManager.Quests has " + std::to_string(quests.size()) +
           " quests; the story's rules name quests up to 29, so it needs at least 30");
  // Things outside the quests' own content, which every quest may draw on. The walk does not go
  // below an object named "Quests", so one quest's home or spawner is not credited to the others.
  bool ringSpawner = false, home = false;
  std::function<void(const json&)> world = [&](const json& list) {
    for (const json& o : list) {
      if (o.value("tag", "") == "home") home = true;
      if (o.contains("components"))
        for (const json& c : o["components"])
          if (c.value("type", "") == "SpawnSystem" && c.contains("enemyPrefab")) ringSpawner = true;
      if (o.contains("children") && o.value("name", "") != "Quests") world(o["children"]);
    }
  };
  world(roots);

  for (size_t i = 0; i < quests.size(); ++i) {
    const int q = int(i);
    const json& r = quests[i];
    const std::string name = "quest " + std::to_string(q) + " (\"" + r.value("QuestObjective", "") + "\")";
    const json* content = r.contains("Quest") && r["Quest"].is_string() ? FindPath(roots, r["Quest"]) : nullptr;
    // Without content there is nothing to measure the goals against, so the other checks for this
    // quest are skipped.
    if (!content) {
      report(name + ": its Quest names no object in the scene; give it the quest's content object");
      continue;
    }
    if (r.value("QuestObjective", "").empty()) report(name + ": the objective text is empty");
    Supply s;
    check.Collect(*content, s);
    auto has = [&](const char* tag) { return s.tags.count(tag) ? s.tags.at(tag) : 0; };
    const int kills = r.value("EnemyKillInLevel", 0), eats = r.value("EatsInLevel", 0),
              drops = r.value("DropCountInLevel", 0), finds = r.value("FindsInLevel", 0),
              checks = r.value("CheckPointsInLevel", 0);
    // Reports only a shortfall: a goal of 3 with 2 present is a problem, while 5 present passes.
    auto need = [&](int have, int goal, const std::string& what) {
      if (have < goal)
        report(name + ": needs " + std::to_string(goal) + " " + what + " but its content has " + std::to_string(have));
    };
    if (finds > 0) {
      if (!In(q, {2, 6, 7, 14}))
        report(name + ": finds count only in quests 2, 6, 7 and 14, so its FindsInLevel can never be met");
      else need(has("Ally"), finds, "finds of an \"Ally\"");
    }
    if (checks > 0) {
      if (q == 9) {
        if (!home) report(name + ": its checkpoint is reaching \"home\", and the scene has no object tagged \"home\"");
      } else if (q == 19) {
        need(has("CheckPoint"), checks, "web hits on a \"CheckPoint\" target (each goes when hit)");
      } else if (In(q, {8, 10, 21})) {
        // The goal passed is 1, not checks: a CheckPointsInLevel of 3 passes with a single marker,
        // unlike quest 19, where each hit uses up a target.
        need(has("CheckPoint"), 1, "checkpoints reached, at least one object tagged \"CheckPoint\";");
      } else {
        report(name +
               ": checkpoints count only in quests 8, 9, 10, 19 and 21, so its CheckPointsInLevel can never be met");
      }
    }
    if (drops > 0) {
      // Rocks and markers are paired, so 3 drops need 3 of both, whereas carried insects can share
      // one destination.
      if (q == 10) {
        need(has("Rock"), drops, "rocks delivered, objects tagged \"Rock\"");
        need(has("CheckPoint"), drops, "rocks delivered, each to its own \"CheckPoint\"");
      } else if (In(q, {8, 11, 17, 21})) {
        need(has("insect"), drops, "insects carried, objects tagged \"insect\"");
        if (!home && !has("CheckPoint")) report(name + ": carried insects need \"home\" or a \"CheckPoint\" to go to");
      } else {
        report(name +
               ": deliveries count only in quests 8, 10, 11, 17 and 21, so its DropCountInLevel can never be met");
      }
    }
    // A ring spawner in the scene waives this check except in quests 20 and 21, as its supply is
    // not counted in s. Otherwise insects and bodies add up: 4 insects and 3 bodies meet a goal of
    // 7.
    if (eats > 0 && !(ringSpawner && !In(q, {20, 21})))
      need(has("insect") + s.bodies, eats, "things eaten (insects and creatures that leave a \"DeathBody\")");
    if (kills > 0) {
      // In these two quests ordinary enemies do not help: ten creatures tagged "Enemy" with no
      // queen among them still fall short of one kill.
      if (In(q, {28, 29}))
        need(s.queens, kills, "kills of a queen (only creatures whose death body is tagged \"Queen\" count here)");
      else need(has("Enemy"), kills, "kills of creatures tagged \"Enemy\"");
    }
    if (In(q, {9, 15}) && !has("Ally")) report(name + ": an escort quest needs an \"Ally\" to escort");
  }
  return problems;
}
