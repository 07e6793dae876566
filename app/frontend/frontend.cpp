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
  const std::string text = st.readOnly ? "progress is not being saved (--no-save)"
                                       : "progress is not being saved: " + st.reason;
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
  if (SDL_OpenURL(url.c_str()) != 0) Debug::LogWarning(std::string("Open URL: the desktop could not open it: ") + SDL_GetError());
}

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
  const char* driver = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool invisible = driver && !offscreen && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
                         !(asked && std::string(asked) == driver);
  if (!driver || invisible) {
    err << "silkfang: cannot open a window: " << (driver ? "no display answered" : SDL_GetError())
        << ". Run it in a desktop session, or add --headless to play without a window\n";
    session.Finish(out, err);
    return 1;
  }
  frontend::Sound sound;
  sound.Open(!offscreen);  // falls back to a silent device; never an error for the player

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
    session.Finish(out, err);
    return 1;
  }
  SDL_GL_MakeCurrent(sdl.window, sdl.gl);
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

  // Script taps become mouse events in the window's own queue.
  SetTapHandler([&sdl](float x, float y) {
    Uint32 id = SDL_GetWindowID(sdl.window);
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
  // Headless runs log addresses; a window that a person sees opens them. Tests under a virtual
  // display set SILKFANG_NO_BROWSER to keep them in the log.
  if (!offscreen && !std::getenv("SILKFANG_NO_BROWSER")) Application::SetOpenURLHandler(OpenAddress);
  frontend::InputMap input;
  frontend::FrameView view;
  std::vector<frontend::DrawItem> items;
  std::vector<frontend::TerrainItem> terrains;
  std::vector<uint64_t> liveTerrains;
  long frameIndex = 0, drawn = 0;
  double drawMs = 0, worstMs = 0;
  FrameStats stats;
  bool overlay = false, focused = true, running = true;
  std::vector<RunOptions::Screenshot> shots = o.screenshots;
  std::stable_sort(shots.begin(), shots.end(), [](auto& a, auto& b) { return a.at < b.at; });
  size_t nextShot = 0;
  int code = 0;
  auto last = std::chrono::steady_clock::now();
  const double target = 1.0 / 60.0;

  while (running) {
    auto frameStart = std::chrono::steady_clock::now();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (ev.type == SDL_QUIT) running = false;
      if (ev.type == SDL_WINDOWEVENT && !offscreen) {
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused = false;
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused = true;
      }
      if (ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_F3 && !ev.key.repeat) overlay = !overlay;
      // Escape and a lost focus always give the pointer back, whatever locked it.
      if ((ev.type == SDL_KEYDOWN && ev.key.keysym.scancode == SDL_SCANCODE_ESCAPE) ||
          (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
        FreeCursor();
      input.Handle(ev, io);
    }
    if (!running) break;
    if (!offscreen) ApplyCursor(sdl.window, focused);

    int w = 0, h = 0, fbw = 0, fbh = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    SDL_GL_GetDrawableSize(sdl.window, &fbw, &fbh);
    Input::screenSize = {float(w), float(h)};
    io.DisplaySize = ImVec2(float(w), float(h));
    io.DisplayFramebufferScale = ImVec2(w > 0 ? float(fbw) / float(w) : 1.f, h > 0 ? float(fbh) / float(h) : 1.f);

    auto now = std::chrono::steady_clock::now();
    float realDt = std::chrono::duration<float>(now - last).count();
    last = now;
    float dt = offscreen ? float(o.dt) : std::clamp(realDt, 0.f, 0.25f);
    io.DeltaTime = std::max(dt, 1e-4f);

    ImGui::NewFrame();
    input.BeginImGuiFrame();
    // The generic stick and buttons are for a scene with a player to move and no controls of its
    // own; menus and loading screens have none.
    input.DrawTouchControls(w, h, !engine::TouchStick::AnyInScene() && engine::GameObject::FindWithTag("Player"));
    // A window that lost its focus pauses the game: no frames, so no time passes in it.
    if (focused || offscreen) {
      input.Apply();
      if (!session.Step(dt)) running = false;
    }
    frontend::CollectScene(w, h, view, items, terrains);
    liveTerrains.clear();
    for (const auto& t : terrains) liveTerrains.push_back(t.id);
    renderer.DropTerrainsExcept(liveTerrains);
    renderer.Draw(view, items, terrains, fbw, fbh);
    frontend::DrawInterface(w, h);
    frontend::DrawMap(w, h);  // over its panel
    if (!focused && !offscreen) frontend::DrawPausedNotice(w, h);
    DrawSaveNotice(w);
    if (overlay) {
      std::vector<float> v(stats.ms.begin(), stats.ms.end());
      frontend::DrawFrameOverlay(v, vsync);
    }
    ImGui::Render();
    imguiGl.Render(ImGui::GetDrawData(), fbw, fbh);
    sound.Pump();

    while (nextShot < shots.size() && session.elapsed() + 1e-9 >= shots[nextShot].at) {
      if (!frontend::SavePng(shots[nextShot].path, fbw, fbh, error)) {
        err << "silkfang: " << error << "\n";
        code = 1;
      } else {
        Debug::Log("Screenshot saved to " + shots[nextShot].path);
      }
      ++nextShot;
    }
    SDL_GL_SwapWindow(sdl.window);
    // Offscreen nothing waits for a display, so a software renderer would queue frames and do
    // their work later in one long stall; finishing each frame keeps the frame times true.
    if (offscreen) glFinish();

    if (o.secondsGiven || offscreen)
      if (session.elapsed() + 1e-9 >= o.seconds) running = false;
    float spent = std::chrono::duration<float>(std::chrono::steady_clock::now() - frameStart).count();
    stats.Add(spent * 1000.f);
    if (frameIndex++ > 0) {  // the first frame builds meshes and the font
      ++drawn;
      drawMs += double(spent) * 1000.0;
      worstMs = std::max(worstMs, double(spent) * 1000.0);
    }
    // Some drivers accept a swap interval and still do not wait, so a fast frame always rests.
    if (!offscreen && spent < target)
      std::this_thread::sleep_for(std::chrono::duration<double>(target - spent));
  }

  SetTapHandler(nullptr);
  Application::SetOpenURLHandler(nullptr);
  if (!offscreen) {
    FreeCursor();
    ApplyCursor(sdl.window, false);
  }
  if (drawn > 0)
    out << "Drew " << drawn << " frames at " << o.windowWidth << "x" << o.windowHeight << ": " << (drawMs / double(drawn))
        << " ms a frame on average, game and drawing, " << worstMs << " ms at worst.\n";
  ImGui::DestroyContext();
  int finish = session.Finish(out, err);
  return code ? code : finish;
}
