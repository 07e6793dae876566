#pragma once
// `silkfang --check-content`: checks every scene in the scene list and every template of a content
// folder, as the game would load them, and reports every problem with its file, object and field.

#include <ostream>
#include <string>

// Returns 0 when everything checks, 1 otherwise. Problems go to `err`, one per line; the summary
// goes to `out`. Nothing is created in the world.
int RunCheckContent(const std::string& contentDir, std::ostream& out, std::ostream& err);

// The story scene's quest records against the rules the game gives quest numbers (finds only in
// the find quests, a "Queen" to kill in the queen quests, an ally to escort, ...) and against
// what each quest's content holds. Reports each problem to `err`; returns how many there were.
int CheckQuestRules(const std::string& contentDir, const std::string& sceneName, std::ostream& err);
