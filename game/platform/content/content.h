#pragma once
// Content: the scene list, scene files and object templates (content/README.md has the format).
//
// A scene is checked whole before anything of it exists: unknown component types and fields,
// values of the wrong type, dangling references, missing templates and invalid JSON are all
// reported, each with its file, object path and field, and then the scene is not started. Once a
// scene passes, its builder cannot fail: it creates every object and component, sets every field
// and reference, and only then (when the engine's construction scope closes) does Awake run.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene.h"

namespace engine {

// Builds scenes and templates from the files of one content folder.
class ContentSource final : public SceneSource {
 public:
  explicit ContentSource(std::string dir);

  const std::string& dir() const { return dir_; }
  std::string SceneFile(const std::string& scene) const;
  std::string TemplateFile(const std::string& name) const;

  // The names in scenes.json, in order. False (with every problem in `error`) when the list is
  // missing or malformed.
  bool ReadSceneList(std::vector<std::string>& names, std::string& error) const;

  // Checks the scene file and every template it uses. On success returns the builder; on failure
  // returns an empty function and sets `error` to every problem found, one per line.
  std::function<void()> Prepare(const std::string& name, std::string& error) override;
  // The same for a scene given as text; `label` names it in messages.
  std::function<void()> PrepareText(const std::string& label, const std::string& text, std::string& error);

  // Checks a template and every template it uses; nothing is created.
  bool CheckTemplate(const std::string& name, std::string& error);
  // The template's object, built under the engine's template root on first use and cached until
  // the world is reset. Null, with every problem in `error`, when the template does not check.
  GameObject* LoadTemplate(const std::string& name, std::string& error);

 private:
  std::string dir_;
};

class Content {
 public:
  // Reads DIR/scenes.json, makes DIR the source of scenes and templates and sets the scene list.
  // False, with the reasons in `error`, when the list cannot be read; nothing changes then.
  static bool Open(const std::string& dir, std::string& error);
  // The open content's source, or null before a successful Open.
  static ContentSource* source();
  // The `content` folder beside the program (or beside its folder), else the source tree's.
  static std::string DefaultDir();
};

// Templates by name, loaded from the open content ("@Insect" in a file is Templates::Load("Insect")).
class Templates {
 public:
  // The template's object (inactive, never updated: an original for Instantiate). Null, with the
  // problems in the debug log, when no content is open or the template does not check.
  static GameObject* Load(const std::string& name);
  // The name a loaded template was loaded by; empty for any other object.
  static std::string NameOf(const GameObject* templateRoot);
};

}  // namespace engine
