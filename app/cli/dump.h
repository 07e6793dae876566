#pragma once
// The state dump written at the end of a headless run: the active scene, time, every object with
// all of its components' described fields (defaults included), the settings and the balances.

#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/describe.h"

engine::Json DumpState();
// Writes the dump atomically (a temporary file renamed into place). False with `error` set when
// the file cannot be written.
bool WriteDump(const std::string& path, std::string& error);
