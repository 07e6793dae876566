#include "frontend/frontend.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>

#include "cli/runner.h"
#include "platform/core/debug.h"
#include "platform/core/engine.h"
#include "frontend/creature_view.h"
#include "frontend/help_view.h"
#include "frontend/imgui_gl.h"
#include "frontend/input_map.h"
#include "frontend/interface_view.h"
#include "frontend/map_view.h"
#include "frontend/renderer.h"
#include "frontend/scene_view.h"
#include "frontend/sound.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/save/save_store.h"
#include "platform/ui/touch_controls.h"
#include "services/key_help.h"

using namespace engine;

namespace {

struct SdlContext {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ~SdlContext() {
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// Frame times of the last two seconds, for the F3 overlay.
struct FrameStats {
  std::deque<float> ms;
  void Add(float v) {
    ms.push_back(v);
    while (ms.size() > 120) ms.pop_front();
  }
};

// The player is told, on top of everything, while progress is not reaching the disk.
void DrawSaveNotice(int width) {
  const SaveStatus st = Save::Status();
  if (st.saving) return;
  const std::string text =
      st.readOnly ? "progress is not being saved (--no-save)" : "progress is not being saved: " + st.reason;
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  const float x = (float(width) - size.x) / 2, y = 8;
  dl->AddRectFilled(ImVec2(x - 10, y - 4), ImVec2(x + size.x + 10, y + size.y + 4),
                    st.readOnly ? IM_COL32(40, 40, 40, 200) : IM_COL32(170, 20, 20, 230), 4.f);
  dl->AddText(ImVec2(x, y), IM_COL32(255, 255, 255, 255), text.c_str());
}

// Where a window can open: an explicit SDL_VIDEODRIVER, else an X or Wayland display. Empty, with
// `why`, when there is none, so the game is not left running in SDL's invisible fallback.
bool ChooseVideoDriver(std::string* why) {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("SDL_VIDEODRIVER")) return true;
  if (set("WAYLAND_DISPLAY")) return true;
  if (set("DISPLAY")) {
    // Only X is there: SDL would try Wayland first and print its complaint about XDG_RUNTIME_DIR.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
  }
  *why = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return false;
}

void FreeCursor() {
  Cursor::lockState = CursorLockMode::None;
  Cursor::visible = true;
}

// The game's cursor lock, on the window: a locked cursor is hidden and held (relative mouse mode),
// a confined one kept inside the window. Applied only while the window has the focus.
void ApplyCursor(SDL_Window* window, bool focused) {
  static CursorLockMode applied = CursorLockMode::None;
  static bool shown = true;
  CursorLockMode want = focused ? Cursor::lockState : CursorLockMode::None;
  if (want != applied) {
    SDL_SetRelativeMouseMode(want == CursorLockMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(window, want == CursorLockMode::Confined ? SDL_TRUE : SDL_FALSE);
    applied = want;
  }
  bool show = Cursor::visible || !focused;
  if (show != shown) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    shown = show;
  }
}

// Store pages and other addresses open in the desktop's browser, without a shell. Only web
// addresses are passed on.
void OpenAddress(const std::string& url) {
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    Debug::LogWarning("Open URL: not a web address, not opened: " + url);
    return;
  }
  Debug::Log("Open URL: " + url);
  if (SDL_OpenURL(url.c_str()) != 0)
    Debug::LogWarning(std::string("Open URL: the desktop could not open it: ") + SDL_GetError());
}

// Opens the window and its OpenGL 3.3 context; says why on `err` when it cannot.
bool OpenWindow(const RunOptions& o, bool offscreen, SdlContext& sdl, std::ostream& err) {
  const char* driver = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool invisible = driver && !offscreen &&
                         (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
                         !(asked && std::string(asked) == driver);
  if (!driver || invisible) {
    err << "silkfang: cannot open a window: " << (driver ? "no display answered" : SDL_GetError())
        << ". Run it in a desktop session, or add --headless to play without a window\n";
    return false;
  }
  // Gamepads are a comfort: without their subsystem the game still plays on keys and touch.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    Debug::LogWarning(std::string("Gamepads are unavailable: ") + SDL_GetError());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  sdl.window = SDL_CreateWindow("Silkfang", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.windowWidth,
                                o.windowHeight, flags);
  if (sdl.window) sdl.gl = SDL_GL_CreateContext(sdl.window);
  if (!sdl.window || !sdl.gl) {
    err << "silkfang: cannot open an OpenGL 3.3 window (" << SDL_GetError() << ")\n";
    return false;
  }
  SDL_GL_MakeCurrent(sdl.window, sdl.gl);
  return true;
}

// Script taps become mouse events in the window's own queue.
void InstallTapHandler(SDL_Window* window) {
  SetTapHandler([window](float x, float y) {
    Uint32 id = SDL_GetWindowID(window);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.x = int(x);
    e.motion.y = int(y);
    SDL_PushEvent(&e);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
      SDL_Event b{};
      b.type = type;
      b.button.windowID = id;
      b.button.button = SDL_BUTTON_LEFT;
      b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      b.button.clicks = 1;
      b.button.x = int(x);
      b.button.y = int(y);
      SDL_PushEvent(&b);
    }
  });
}

// The window's frame loop around a started game session: events, a game frame, drawing,
// screenshots and pacing, one frame at a time.
class WindowLoop {
 public:
  WindowLoop(const RunOptions& o, bool offscreen, bool vsync, SDL_Window* window, GameSession& session,
             frontend::Renderer& renderer, frontend::ImGuiGl& imguiGl, frontend::Sound& sound)
      : o_(o),
        offscreen_(offscreen),
        vsync_(vsync),
        window_(window),
        session_(session),
        renderer_(renderer),
        imguiGl_(imguiGl),
        sound_(sound),
        shots_(o.screenshots) {
    std::stable_sort(shots_.begin(), shots_.end(), [](auto& a, auto& b) { return a.at < b.at; });
  }

  // Runs frames until the run's end or the window closes; non-zero when a screenshot failed.
  int Run(std::ostream& err) {
    last_ = std::chrono::steady_clock::now();
    while (running_) {
      auto frameStart = std::chrono::steady_clock::now();
      PollEvents();
      if (!running_) break;
      if (!offscreen_) ApplyCursor(window_, focused_);
      Frame(err);
      SDL_GL_SwapWindow(window_);
      // Offscreen nothing waits for a display, so a software renderer would queue frames and do
      // their work later in one long stall; finishing each frame keeps the frame times true.
      if (offscreen_) glFinish();
      if (o_.secondsGiven || offscreen_)
        if (session_.elapsed() + 1e-9 >= o_.seconds) running_ = false;
      Pace(frameStart);
    }
    return code_;
  }

  void Report(std::ostream& out) const {
    if (drawn_ > 0) {
      std::vector<double> sorted = frameMs_;
      std::sort(sorted.begin(), sorted.end());
      auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
      out << "Drew " << drawn_ << " frames at " << o_.windowWidth << "x" << o_.windowHeight << ": "
          << (drawMs_ / double(drawn_)) << " ms a frame on average, game and drawing, " << worstMs_
          << " ms at worst; median " << at(0.5) << " ms, 99th percentile " << at(0.99) << " ms.\n";
    }
  }

 private:
  void PollEvents() {
    ImGuiIO& io = ImGui::GetIO();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_QUIT) running_ = false;
      if (ev.type == SDL_WINDOWEVENT && !offscreen_) {
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused_ = false;
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
      }
      if (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_F1 && !ev.key.repeat) KeyHelp::Toggle();
      // Escape and a lost focus always give the pointer back, whatever locked it.
      if ((ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE) ||
          (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
        FreeCursor();
      input_.Handle(ev, io);
    }
  }

  // One game frame and its picture.
  void Frame(std::ostream& err) {
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, fbw = 0, fbh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GL_GetDrawableSize(window_, &fbw, &fbh);
    Input::screenSize = {float(w), float(h)};
    io.DisplaySize = ImVec2(float(w), float(h));
    io.DisplayFramebufferScale = ImVec2(w > 0 ? float(fbw) / float(w) : 1.f, h > 0 ? float(fbh) / float(h) : 1.f);

    auto now = std::chrono::steady_clock::now();
    float realDt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    float dt = offscreen_ ? float(o_.dt) : std::clamp(realDt, 0.f, 0.25f);
    io.DeltaTime = std::max(dt, 1e-4f);

    ImGui::NewFrame();
    input_.BeginImGuiFrame();
    // One set of touch controls: the scene's own where it lays them out, else the generic ones
    // for a scene with a player to move; menus and loading screens have none.
    input_.DrawTouchControls(w, h, engine::GenericTouchControlsWanted());
    // A window that lost its focus pauses the game: no frames, so no time passes in it.
    if (focused_ || offscreen_) {
      input_.Apply();
      if (!session_.Step(dt)) running_ = false;
      // F3 as the game reads it, so an input script can show the overlay too.
      if (Input::GetKeyDown(KeyCode::F3)) overlay_ = !overlay_;
    }
    frontend::CollectScene(w, h, view_, items_, terrains_);
    liveTerrains_.clear();
    for (const auto& t : terrains_) liveTerrains_.push_back(t.id);
    renderer_.DropTerrainsExcept(liveTerrains_);
    renderer_.Draw(view_, items_, terrains_, fbw, fbh);
    // Hand the world to the renderer now: a software renderer's threads start on its pixels
    // while this one lays out the interface, instead of all of it waiting for the swap.
    glFlush();
    frontend::DrawCombatText(w, h, view_);
    frontend::DrawInterface(w, h);
    frontend::DrawMap(w, h);  // over its panel
    if (!focused_ && !offscreen_) frontend::DrawPausedNotice(w, h);
    DrawSaveNotice(w);
    frontend::DrawHelp(w, h);
    if (overlay_) {
      std::vector<float> v(stats_.ms.begin(), stats_.ms.end());
      frontend::DrawFrameOverlay(v, vsync_);
    }
    ImGui::Render();
    imguiGl_.Render(ImGui::GetDrawData(), fbw, fbh);
    sound_.Pump();
    TakeScreenshots(fbw, fbh, err);
  }

  void TakeScreenshots(int fbw, int fbh, std::ostream& err) {
    std::string error;
    while (nextShot_ < shots_.size() && session_.elapsed() + 1e-9 >= shots_[nextShot_].at) {
      if (!frontend::SavePng(shots_[nextShot_].path, fbw, fbh, error)) {
        err << "silkfang: " << error << "\n";
        code_ = 1;
      } else {
        Debug::Log("Screenshot saved to " + shots_[nextShot_].path);
      }
      ++nextShot_;
    }
  }

  void Pace(std::chrono::steady_clock::time_point frameStart) {
    float spent = std::chrono::duration<float>(std::chrono::steady_clock::now() - frameStart).count();
    stats_.Add(spent * 1000.f);
    if (frameIndex_++ > 0) {  // the first frame builds meshes and the font
      ++drawn_;
      drawMs_ += double(spent) * 1000.0;
      worstMs_ = std::max(worstMs_, double(spent) * 1000.0);
      frameMs_.push_back(double(spent) * 1000.0);
    }
    // Some drivers accept a swap interval and still do not wait, so a fast frame always rests.
    if (!offscreen_ && spent < kTarget) std::this_thread::sleep_for(std::chrono::duration<double>(kTarget - spent));
  }

  static constexpr double kTarget = 1.0 / 60.0;
  const RunOptions& o_;
  const bool offscreen_, vsync_;
  SDL_Window* window_;
  GameSession& session_;
  frontend::Renderer& renderer_;
  frontend::ImGuiGl& imguiGl_;
  frontend::Sound& sound_;
  frontend::InputMap input_;
  frontend::FrameView view_;
  std::vector<frontend::DrawItem> items_;
  std::vector<frontend::TerrainItem> terrains_;
  std::vector<uint64_t> liveTerrains_;
  std::vector<RunOptions::Screenshot> shots_;
  size_t nextShot_ = 0;
  long frameIndex_ = 0, drawn_ = 0;
  double drawMs_ = 0, worstMs_ = 0;
  std::vector<double> frameMs_;
  FrameStats stats_;
  bool overlay_ = false, focused_ = true, running_ = true;
  int code_ = 0;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

int RunFrontend(const RunOptions& o, std::ostream& out, std::ostream& err) {
  const bool offscreen = o.mode == RunOptions::Mode::Headless;
  // Drivers are chosen before SDL starts; an explicit choice in the environment wins.
  if (offscreen && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);

  std::string why;
  if (!offscreen && !ChooseVideoDriver(&why)) {
    err << "silkfang: cannot open a window: " << why << ". Run it in a desktop session, or add --headless to play "
        << "without a window\n";
    return 1;
  }

  GameSession session;
  if (int code = session.Start(o, err)) return code;

  SdlContext sdl;
  if (!OpenWindow(o, offscreen, sdl, err)) {
    session.Finish(out, err);
    return 1;
  }
  frontend::Sound sound;
  sound.Open(!offscreen);  // falls back to a silent device; never an error for the player
  const bool vsync = SDL_GL_SetSwapInterval(1) == 0;

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.Fonts->AddFontDefault();
  io.Fonts->Build();
  frontend::Renderer renderer;
  frontend::ImGuiGl imguiGl;
  std::string error;
  if (!renderer.Init(error) || !imguiGl.Init(error)) {
    err << "silkfang: " << error << "\n";
    ImGui::DestroyContext();
    session.Finish(out, err);
    return 1;
  }

  InstallTapHandler(sdl.window);
  // Headless runs log addresses; a window that a person sees opens them. Tests under a virtual
  // display set SILKFANG_NO_BROWSER to keep them in the log.
  if (!offscreen && !std::getenv("SILKFANG_NO_BROWSER")) Application::SetOpenURLHandler(OpenAddress);
  WindowLoop loop(o, offscreen, vsync, sdl.window, session, renderer, imguiGl, sound);
  const int code = loop.Run(err);

  SetTapHandler(nullptr);
  Application::SetOpenURLHandler(nullptr);
  if (!offscreen) {
    FreeCursor();
    ApplyCursor(sdl.window, false);
  }
  loop.Report(out);
  ImGui::DestroyContext();
  int finish = session.Finish(out, err);
  return code ? code : finish;
}
