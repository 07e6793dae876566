// The content folder's public face (content.h): the scene list, scenes and templates prepared by
// a loader (loader_internal.h has how), the open content, and templates by name.

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/content/content.h"
#include "platform/content/loader_internal.h"
#include "platform/core/debug.h"

namespace engine {

namespace fs = std::filesystem;

using loading::Doc;
using loading::Loader;
using loading::Node;
using loading::Quote;
using loading::ReadFile;
using loading::Short;
using loading::TemplateCache;
using loading::ValidName;

namespace {

// Owns the open source. It is null until Content::Open succeeds, and is returned by reference so
// that Open can replace it.
std::unique_ptr<ContentSource>& OpenSource() {
  static std::unique_ptr<ContentSource> source;
  return source;
}

}  // namespace

// --- ContentSource -------------------------------------------------------------------------------

ContentSource::ContentSource(std::string dir) : dir_(std::move(dir)) {}

std::string ContentSource::SceneFile(const std::string& scene) const {
  return (fs::path(dir_) / "scenes" / (scene + ".json")).string();
}

std::string ContentSource::TemplateFile(const std::string& name) const {
  return (fs::path(dir_) / "templates" / (name + ".json")).string();
}

// Collects problems in a loader instead of stopping at the first, and writes to `names` only when
// there are none.
bool ContentSource::ReadSceneList(std::vector<std::string>& names, std::string& error) const {
  std::string file = (fs::path(dir_) / "scenes.json").string();
  std::string text;
  if (!ReadFile(file, text)) {
    error = file + ": cannot read the scene list; is " + Quote(dir_) + " a content folder?";
    return false;
  }
  Loader loader(dir_);
  std::shared_ptr<const Doc> doc = loader.ParseDoc(file, text);
  std::vector<std::string> out;
  if (doc) {
    const Json& j = doc->json;
    // Anything but an object takes the end iterator, so a bare array or number gets the same
    // message as a missing "scenes" key, and `it` is not dereferenced.
    auto it = j.is_object() ? j.find("scenes") : j.end();
    if (it == j.end() || !it->is_array() || it->empty()) {
      loader.Problem(file, "", "scenes", "expected {\"scenes\": [\"StartScene\", ...]} with at least one scene");
    } else {
      // Unknown keys don't stop the pass: the names below are still checked, so one run reports
      // both.
      for (auto k = j.begin(); k != j.end(); ++k)
        if (k.key() != "scenes") loader.Problem(file, "", k.key(), "unknown key; the scene list has only \"scenes\"");
      for (size_t i = 0; i < it->size(); ++i) {
        const Json& e = (*it)[i];
        std::string field = "scenes[" + std::to_string(i) + "]";
        std::string why;
        if (!e.is_string()) {
          loader.Problem(file, "", field, "expected a scene name, got " + Short(e));
        } else if (!ValidName(e.get<std::string>(), why)) {
          // Only accepted names are in `out`, so [\"A\", \"B\", \"A\"] reports scenes[2] as the
          // duplicate, while a bad name is reported as bad each time it occurs.
          loader.Problem(file, "", field, why);
        } else if (std::find(out.begin(), out.end(), e.get<std::string>()) != out.end()) {
          loader.Problem(file, "", field, Quote(e.get<std::string>()) + " is listed twice");
        } else {
          out.push_back(e.get<std::string>());
        }
      }
    }
  }
  if (!loader.problems.empty()) {
    error = loader.problems.Text();
    return false;
  }
  names = std::move(out);
  return true;
}

std::function<void()> ContentSource::Prepare(const std::string& name, std::string& error) {
  std::string why;
  // The name becomes part of a path, so it is checked before SceneFile joins it to the folder.
  if (!ValidName(name, why)) {
    error = "bad scene name: " + why;
    return {};
  }
  std::string file = SceneFile(name);
  std::string text;
  if (!ReadFile(file, text)) {
    error = file + ": cannot read the scene file; every scene in scenes.json needs scenes/<name>.json";
    return {};
  }
  return PrepareText(file, text, error);
}

std::function<void()> ContentSource::PrepareText(const std::string& label, const std::string& text,
                                                 std::string& error) {
  // Shared because the returned builder keeps the loader, with what it parsed, alive after this
  // call; std::function also needs a callable it can copy. Nothing is built until the builder is
  // called.
  auto loader = std::make_shared<Loader>(dir_);
  if (std::shared_ptr<const Doc> doc = loader->ParseDoc(label, text)) loader->ParseScene(*doc);
  if (!loader->problems.empty()) {
    error = loader->problems.Text();
    return {};
  }
  return [loader] { loader->BuildScene(); };
}

bool ContentSource::CheckTemplate(const std::string& name, std::string& error) {
  std::string why;
  if (!ValidName(name, why)) {
    error = "bad template name: " + why;
    return false;
  }
  Loader loader(dir_);
  Node* tree = loader.EnsureTemplate(name);
  // Makes sure a null tree leaves at least one problem, since the test below looks only at the
  // problem list.
  if (!tree && loader.problems.empty()) loader.Problem(TemplateFile(name), "", "", loader.TemplateProblem(name));
  if (!loader.problems.empty()) {
    error = loader.problems.Text();
    return false;
  }
  return true;
}

// Tries the cache first, then checks the template and builds it only if the loader found no
// problems. A failure is not cached here, so a later call reads the name through a new loader.
GameObject* ContentSource::LoadTemplate(const std::string& name, std::string& error) {
  auto& cache = TemplateCache();
  // An entry can exist with an empty reference; it is treated as a miss and the template is loaded
  // again.
  if (auto it = cache.find(name); it != cache.end() && it->second) return it->second.get();
  std::string why;
  if (!ValidName(name, why)) {
    error = "bad template name: " + why;
    return nullptr;
  }
  Loader loader(dir_);
  Node* tree = loader.EnsureTemplate(name);
  if (!tree && loader.problems.empty()) loader.Problem(TemplateFile(name), "", "", loader.TemplateProblem(name));
  if (!loader.problems.empty()) {
    error = loader.problems.Text();
    return nullptr;
  }
  return loader.BuildTemplate(name);
}

// --- Content -------------------------------------------------------------------------------------

bool Content::Open(const std::string& dir, std::string& error) {
  // The new source stays local until its scene list has been read, so a failed Open leaves the
  // previous source and list in place.
  auto source = std::make_unique<ContentSource>(dir);
  std::vector<std::string> names;
  if (!source->ReadSceneList(names, error)) return false;
  OpenSource() = std::move(source);
  // SceneManager gets a bare pointer while OpenSource keeps ownership. The assignment above
  // destroys the previous source, so this call must follow it directly.
  SceneManager::SetSource(OpenSource().get());
  SceneManager::SetSceneList(std::move(names));
  return true;
}

ContentSource* Content::source() { return OpenSource().get(); }

// Looks for content by the running program's path, so the working directory doesn't matter. For
// /opt/game/bin/app it tries /opt/game/bin/content, then /opt/game/content.
std::string Content::DefaultDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Where the link can't be read, as on systems without /proc, the search is skipped and the
  // source tree's folder is returned.
  if (!ec) {
    for (const fs::path& base : {exe.parent_path(), exe.parent_path().parent_path()}) {
      fs::path candidate = base / "content";
      // Requires scenes.json inside, so an unrelated folder called \"content\" is passed over.
      if (fs::is_regular_file(candidate / "scenes.json", ec)) return candidate.string();
    }
  }
  // The last resort is returned without a check that it exists; a missing folder shows up as an
  // error when Open reads its list.
  return (fs::path(SILKFANG_SOURCE_DIR) / "content").string();
}

// --- Templates -----------------------------------------------------------------------------------

GameObject* Templates::Load(const std::string& name) {
  ContentSource* source = Content::source();
  if (!source) {
    Debug::LogError("Templates::Load(\"" + name + "\"): no content is open; call Content::Open first.");
    return nullptr;
  }
  std::string error;
  GameObject* go = source->LoadTemplate(name, error);
  // The error text holds one problem per line, so it starts on a line of its own.
  if (!go) Debug::LogError("Template \"" + name + "\" could not be loaded:\n" + error);
  return go;
}

std::string Templates::NameOf(const GameObject* templateRoot) {
  // Needed because a cache entry may hold an empty reference, which would otherwise match null and
  // return that entry's name.
  if (!templateRoot) return {};
  for (const auto& [name, ref] : TemplateCache())
    if (ref.get() == templateRoot) return name;
  return {};
}

}  // namespace engine
