#pragma once
// `silkfang save ...`: reads and edits a save folder from the command line.

#include <ostream>
#include <string>
#include <vector>

// ARGS are the words after `silkfang save`. Returns 0 on success, 1 when `get` finds no such key,
// and 2 for bad usage or an unusable save folder, in which case nothing has been written. Reading
// commands never create a save. Closes the save store before returning.
int RunSaveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
