/*
 * Reads the scene list, then puts each listed scene and each template file through one
 * ContentSource, gathering problems instead of stopping at the first. An unreadable list is the
 * exception and fails at once, since the scenes to check come from it. Templates are found by
 * walking the folder instead, so they are checked whether or not a scene uses them. The GamePlay
 * scene also has its quest records checked.
 */
#include "cli/check_content.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/content/content.h"

namespace fs = std::filesystem;

namespace {

// Template names under DIR/templates: the file's path below it, without ".json".
std::vector<std::string> TemplateNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::path root = dir / "templates";
  if (!fs::is_directory(root, ec)) return names;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
    // The path is taken relative to the templates folder, so templates/bugs/ant.json yields
    // bugs/ant, with forward slashes on any platform.
    fs::path rel = fs::relative(it->path(), root, ec);
    names.push_back(rel.replace_extension().generic_string());
  }
  // Directory order is unspecified; sorting keeps the report order the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SceneFileNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir / "scenes", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".json") names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int RunCheckContent(const std::string& contentDir, std::ostream& out, std::ostream& err) {
  engine::ContentSource source(contentDir);
  std::vector<std::string> scenes;
  std::string error;
  if (!source.ReadSceneList(scenes, error)) {
    err << error << "\n";
    out << "content check failed: the scene list cannot be read\n";
    return 1;
  }
  size_t badScenes = 0, badTemplates = 0;
  int questProblems = 0;
  for (const std::string& scene : scenes) {
    error.clear();
    if (!source.Prepare(scene, error)) {
      err << error << "\n";
      ++badScenes;
    } else if (scene == "GamePlay") {
      // Reached only when the scene prepared without error. CheckQuestRules writes its own lines
      // to err, so just the count is kept.
      questProblems = CheckQuestRules(contentDir, scene, err);
    }
  }
  std::set<std::string> listed(scenes.begin(), scenes.end());
  // These notes leave the counters alone, so a leftover scene file does not fail the check.
  for (const std::string& file : SceneFileNames(contentDir))
    if (!listed.count(file))
      err << "note: " << source.SceneFile(file) << " is not in scenes.json, so the game never loads it\n";
  std::vector<std::string> templates = TemplateNames(contentDir);
  for (const std::string& name : templates) {
    error.clear();
    if (!source.CheckTemplate(name, error)) {
      err << error << "\n";
      ++badTemplates;
    }
  }
  if (badScenes || badTemplates || questProblems) {
    out << "content check failed: " << badScenes << " of " << scenes.size() << " scenes and " << badTemplates << " of "
        << templates.size() << " templates have problems";
    if (questProblems)
      out << ", and the story's quests have " << questProblems << (questProblems == 1 ? " problem" : " problems");
    out << "\n";
    return 1;
  }
  out << "content OK: " << scenes.size() << " scenes, " << templates.size() << " templates\n";
  return 0;
}
