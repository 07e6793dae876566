// The loader's small shared pieces: how values and names appear in messages, near-miss
// suggestions, the problem list, file names and file reading.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/content/loader_internal.h"

namespace engine::loading {

namespace fs = std::filesystem;

std::string Short(const Json& j) {
  // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
  // throw while a message is being put together.
  std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Text of 80 bytes stays whole; 81 bytes become 77 plus the dots, 80 again.
  if (s.size() > 80) s = s.substr(0, 77) + "...";
  return s;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// An empty parent adds no slash, so a root object's path is just its name.
std::string JoinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

namespace {

// Levenshtein distance ignoring case, kept in a single row: after pass i, row[j] is the cost of
// turning the first i characters of a into the first j of b. "Cat" to "cut" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous pass's row[j - 1], which the inner loop has already overwritten by the
    // time a substitution needs it.
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      // tolower is undefined for negative values, so bytes above 127 need the cast where char is
      // signed.
      bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

std::vector<std::string> ClassNames() {
  std::vector<std::string> out;
  for (const ClassInfo* c : ClassInfo::All()) out.push_back(c->name);
  return out;
}

std::vector<std::string> FieldNames(const ClassInfo& info) {
  std::vector<std::string> out;
  for (const FieldInfo* f : info.AllFields()) out.push_back(f->name);
  return out;
}

}  // namespace

std::string Suggest(const std::string& word, const std::vector<std::string>& candidates) {
  if (word.size() > 64) return {};
  const std::string* best = nullptr;
  // One past the largest accepted distance: up to 2 edits for short words, 4 for a word of 12.
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& c : candidates) {
    size_t d = EditDistance(word, c);
    // On a tie the earlier candidate stays. A distance as long as either word means nothing
    // matched: "ab" and "xy" differ by 2, within the limit, yet share no letter.
    if (d < bestDistance && d < word.size() && d < c.size()) {
      bestDistance = d;
      best = &c;
    }
  }
  return best ? "; did you mean " + Quote(*best) + "?" : std::string();
}

std::string UnknownTypeMessage(const std::string& type) {
  return "unknown component type " + Quote(type) + Suggest(type, ClassNames());
}

std::string UnknownFieldMessage(const ClassInfo& info, const std::string& field) {
  std::vector<std::string> names = FieldNames(info);
  std::string hint = Suggest(field, names);
  // With no near miss, the message lists up to 16 of the class's fields instead.
  if (hint.empty()) {
    if (names.empty()) {
      hint = "; it has no fields";
    } else {
      hint = "; its fields are ";
      for (size_t i = 0; i < names.size() && i < 16; ++i) hint += (i ? ", " : "") + names[i];
      if (names.size() > 16) hint += ", ...";
    }
  }
  return info.name + " has no field " + Quote(field) + hint;
}

std::string JsonErrorText(const std::exception& e) {
  std::string what = e.what();
  if (size_t p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
  return what;
}

bool ValidName(const std::string& name, std::string& why) {
  if (name.empty()) {
    why = "the name is empty";
    return false;
  }
  // front() and back() need the empty check above. A "/" inside the name is allowed, so "a/b"
  // names a file in a subfolder; a leading one would make the path absolute, and joining it in
  // TemplateFile would discard the folder.
  if (name.find("..") != std::string::npos || name.front() == '/' || name.back() == '/' ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos ||
      name.find(':') != std::string::npos) {
    why = "the name " + Quote(name) + " may not contain \"..\", \"\\\", \":\" or start or end with \"/\"";
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::error_code ec;
  // The error_code overload reports failure as false instead of throwing; a directory is refused
  // here too.
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  // An empty file sets ss's failbit, but that isn't checked: the text comes out empty and the
  // result is true.
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

std::string Loader::TemplateFile(const std::string& name) const {
  return (fs::path(dir_) / "templates" / (name + ".json")).string();
}

// A scalar counts as 1 and [[1]] as 3. The explicit stack keeps deeply nested input from using up
// the call stack. The walk stops at the first value past kMaxJsonDepth, so the result is at most
// one above it.
size_t JsonDepth(const Json& root) {
  size_t deepest = 0;
  std::vector<std::pair<const Json*, size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [j, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    if (depth > kMaxJsonDepth) break;
    if (j->is_structured())
      for (const Json& child : *j) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// --- problems ------------------------------------------------------------------------------------

void Problems::Add(const std::string& file, const std::string& object, const std::string& field,
                   const std::string& message) {
  ++added_;
  std::string line = file;
  if (!object.empty()) line += ": object " + Quote(object);
  if (!field.empty()) line += std::string(object.empty() ? ": " : ", ") + "field " + Quote(field);
  line += ": " + message;
  if (line.size() > kMaxProblemLength) line = line.substr(0, kMaxProblemLength - 3) + "...";
  // Lines are compared after cutting, so two that differ only beyond the cut count as one. seen_
  // keeps growing once the list is full, so dropped_ counts distinct lines only.
  if (!seen_.insert(line).second) return;
  if (lines_.size() >= kMaxProblems) {
    ++dropped_;
    return;
  }
  lines_.push_back(std::move(line));
}

std::string Problems::Text() const {
  std::string out;
  for (const std::string& l : lines_) out += (out.empty() ? "" : "\n") + l;
  if (dropped_) out += "\n... and " + std::to_string(dropped_) + " more problems";
  return out;
}

}  // namespace engine::loading
