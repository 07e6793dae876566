#pragma once
// `silkfang analytics [--save-dir DIR]`: prints the analytics events recorded in a save folder.

#include <ostream>
#include <string>
#include <vector>

// ARGS are the words after `silkfang analytics`. Returns 0 when every line of the file was an
// event (or there is no file yet), 1 when some lines could not be read (the readable ones are still
// printed, and each bad line is named on `err`), and 2 for bad usage. Reads only; creates nothing.
int RunAnalyticsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
