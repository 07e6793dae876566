#pragma once
// `silkfang --check-content`: checks every scene in the scene list and every template of a content
// folder, as the game would load them, and reports every problem with its file, object and field.

#include <ostream>
#include <string>

// Returns 0 when everything checks, 1 otherwise. Problems go to `err`, one per line; the summary
// goes to `out`. Nothing is created in the world.
int RunCheckContent(const std::string& contentDir, std::ostream& out, std::ostream& err);
