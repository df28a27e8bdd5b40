/*
 * Turns SDL events into DesktopInputSink calls and draws the Dear ImGui overlay (menu bar, context
 * menu, dialogs, modal questions) over the window's picture. Each event goes to ImGui first and
 * reaches the sink only when neither ImGui nor an open menu or dialog wants it. Render and
 * AskYesNo both draw through Frame, which wraps the UI between ImGui's frame calls and gives
 * ImGui's draw data to DesktopWindow::Present as the overlay. Render sets menuOpen_ and
 * contextOpen_, and DispatchEvents reads them through ui_active, so a menu left open in one frame
 * holds input until a later frame closes it.
 */
#include "platform/sdl/desktop_shell.h"

#include <algorithm>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include "platform/sdl/desktop_dialogs.h"
#include "platform/sdl/desktop_window.h"
#include "platform/sdl/sdl_keys.h"

namespace vesper {

namespace {

// Pause between frames of the Yes/No loop, about 60 frames a second, so the loop does not spin the
// processor.
constexpr int kQuestionFrameMs = 16;

// Only these keys act as accelerators; any other key leaves DesktopKey::accel empty.
std::optional<AccelKey> AccelKeyFromSdl(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_a: return AccelKey::A;
    case SDLK_c: return AccelKey::C;
    case SDLK_v: return AccelKey::V;
    case SDLK_x: return AccelKey::X;
    case SDLK_RETURN: return AccelKey::Enter;
    case SDLK_LEFT: return AccelKey::Left;
    case SDLK_RIGHT: return AccelKey::Right;
    case SDLK_ESCAPE: return AccelKey::Escape;
    default: return std::nullopt;
  }
}

// `down` is true only for SDL_KEYDOWN, so key-up events reach the sink with down false; the
// modifier states come from SDL's modifier mask.
DesktopKey KeyFromSdl(const SDL_KeyboardEvent& k) {
  const SdlModifiers m = ModifiersFromSdl(k.keysym.mod);
  DesktopKey key;
  key.down = k.type == SDL_KEYDOWN;
  key.virtualKey = VirtualKeyFromSdl(k.keysym.sym);
  key.accel = AccelKeyFromSdl(k.keysym.sym);
  key.shift = m.shift;
  key.control = m.control;
  key.capsLock = m.capsLock;
  key.numLock = m.numLock;
  return key;
}

}  // namespace

// The display's dots per inch over 96, between 1 and 4; 1 when SDL cannot tell.
static float DisplayScale(SDL_Window* window) {
  float dpi = 0;
  const int display = SDL_GetWindowDisplayIndex(window);
  // The test `!(dpi > 0)` rejects zero, negative and NaN readings alike.
  if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !(dpi > 0)) return 1.0f;
  // For example 144 dpi gives 1.5; 72 dpi gives 0.75, raised to 1; 480 dpi gives 5, lowered to 4.
  return std::clamp(dpi / 96.0f, 1.0f, 4.0f);
}

// Reads display 0 only; the bit depth comes from SDL's pixel format code.
std::optional<ScreenMode> DesktopScreenMode() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return std::nullopt;
  return ScreenMode{mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format))};
}

DesktopShell::DesktopShell(DesktopWindow& window, DesktopDialogs& dialogs, const std::string& uiFontPath)
    : window_(window), dialogs_(dialogs) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the user's folder
  ImGui::StyleColorsLight();
  if (!uiFontPath.empty()) {
    // 15 pixels at 96 dots per inch, scaled with the display; the rows and bar follow.
    const float scale = DisplayScale(window_.window());
    // When ImGui cannot load the face, uiFontPath_ stays empty and the style is not scaled, so the
    // sizes match the built-in font.
    if (ImGui::GetIO().Fonts->AddFontFromFileTTF(uiFontPath.c_str(), 15.0f * scale)) {
      uiFontPath_ = uiFontPath;
      ImGui::GetStyle().ScaleAllSizes(scale);
    }
  }
  ImGui_ImplSDL2_InitForSDLRenderer(window_.window());
  ImGui_ImplSDLRenderer_Init(window_.renderer());
  // The font is known only inside a frame: one empty frame measures the menu bar.
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  // ImGui's frame height is the font size plus the frame padding above and below, cut to whole
  // pixels.
  window_.set_menu_bar_height(static_cast<int>(ImGui::GetFrameHeight()));
  // EndFrame without Render, so this frame draws nothing.
  ImGui::EndFrame();
}

// Shuts down in the reverse order of the constructor: renderer backend, SDL backend, then the
// context.
DesktopShell::~DesktopShell() {
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

// menuOpen_ and contextOpen_ hold what the last Render saw, so this can lag one frame behind a
// click.
bool DesktopShell::ui_active() const { return dialogs_.any_open() || contextOpen_ || menuOpen_; }

bool DesktopShell::DispatchEvents(int waitMs, DesktopInputSink& sink) {
  SDL_Event e;
  // A timeout delivers nothing and returns false; otherwise the first event is handled, then the
  // rest of the queue is drained without waiting.
  if (SDL_WaitEventTimeout(&e, waitMs) == 0) return false;
  do {
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    // Computed for each event after ImGui has seen it, so a click that opens a menu can already be
    // withheld.
    const bool uiMouse = io.WantCaptureMouse || ui_active();
    const bool uiKeys = io.WantCaptureKeyboard || ui_active();
    const int top = window_.client_top();
    switch (e.type) {
      case SDL_QUIT:
        window_.RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED: window_.ClientAreaChanged(); break;
          case SDL_WINDOWEVENT_LEAVE: sink.PointerLeftWindow(); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: sink.FocusChanged(true); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: sink.FocusChanged(false); break;
          case SDL_WINDOWEVENT_EXPOSED: window_.InvalidateWindow(); break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        // Presses over the menu bar or while the UI holds the mouse go nowhere; the sink gets
        // client coordinates, e.g. with a 22-pixel bar a click at y 30 arrives as y 8.
        if (uiMouse || e.button.y < top) break;
        if (e.button.button == SDL_BUTTON_RIGHT) {
          sink.PointerPressed(PointerButton::Right, false, e.button.x, e.button.y - top);
        } else if (e.button.button == SDL_BUTTON_LEFT) {
          // Touches that SDL turns into mouse clicks carry SDL_TOUCH_MOUSEID, so the sink learns
          // the press came from touch.
          sink.PointerPressed(PointerButton::Left, e.button.which == SDL_TOUCH_MOUSEID, e.button.x,
                              e.button.y - top);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        // Releases are delivered even over the menu bar or the UI, so a press begun on the movie
        // always ends; y can then be negative.
        if (e.button.button == SDL_BUTTON_LEFT) sink.PointerReleased(e.button.x, e.button.y - top);
        break;
      case SDL_MOUSEMOTION:
        // Moves always reach the sink, with a flag telling whether the UI holds the mouse.
        sink.PointerMoved(e.motion.x, e.motion.y - top, uiMouse);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Keys and typed text are withheld whenever the UI captures the keyboard or a menu or
        // dialog is open.
        if (!uiKeys) sink.KeyChanged(KeyFromSdl(e.key));
        break;
      case SDL_TEXTINPUT:
        if (!uiKeys) sink.TextEntered(e.text.text);
        break;
    }
  } while (SDL_PollEvent(&e));
  return true;
}

// The two backends start their frame before ImGui::NewFrame; `draw` builds the UI; the window then
// draws its buffer and runs ImGui's draw data on top of it.
void DesktopShell::Frame(const std::function<void()>& draw) {
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  window_.Present([] { ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData()); });
}

// Walks the entries recursively: separators, entries with children as submenus (a disabled one
// cannot open), and the rest as items whose command fires when clicked.
void DesktopShell::DrawEntries(const std::vector<MenuEntry>& entries,
                               const std::function<void(int)>& onCommand) {
  for (const MenuEntry& entry : entries) {
    if (entry.separator) {
      ImGui::Separator();
    } else if (!entry.children.empty()) {
      if (ImGui::BeginMenu(entry.label.c_str(), entry.enabled)) {
        DrawEntries(entry.children, onCommand);
        ImGui::EndMenu();
      }
    } else {
      const char* accel = entry.accelerator.empty() ? nullptr : entry.accelerator.c_str();
      if (ImGui::MenuItem(entry.label.c_str(), accel, entry.checked, entry.enabled)) {
        onCommand(entry.command);
      }
    }
  }
}

void DesktopShell::Render(const std::vector<MenuEntry>& menuBar,
                          const std::vector<MenuEntry>& contextMenu,
                          const std::function<void(int)>& onCommand) {
  Frame([&] {
    // Cleared each frame and set only while one of the menu bar's popups is open.
    menuOpen_ = false;
    // The bar is skipped while the window hides the menu, which includes full screen.
    if (window_.menu_visible() && ImGui::BeginMainMenuBar()) {
      for (const MenuEntry& popup : menuBar) {
        if (ImGui::BeginMenu(popup.label.c_str())) {
          menuOpen_ = true;
          DrawEntries(popup.children, onCommand);
          ImGui::EndMenu();
        }
      }
      ImGui::EndMainMenuBar();
    }
    // ImGui opens a popup only inside a frame, so the request from OpenContextMenu is consumed
    // here once.
    if (openContext_) {
      ImGui::OpenPopup("context");
      openContext_ = false;
    }
    // Stays true each frame the popup remains open, which keeps input away from the movie.
    contextOpen_ = ImGui::BeginPopup("context");
    if (contextOpen_) {
      DrawEntries(contextMenu, onCommand);
      ImGui::EndPopup();
    }
    dialogs_.Draw();
  });
}

// Runs its own loop of events and frames until answered; events go only to ImGui, never to the
// sink, so the movie gets no input meanwhile.
bool DesktopShell::AskYesNo(const char* title, const char* question) {
  // `yes` starts true, so a quit request ends the loop with a Yes.
  bool answered = false, yes = true;
  while (!answered) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (e.type == SDL_QUIT) {
        window_.RequestQuit();
        answered = true;
      }
    }
    Frame([&] {
      // Asked every frame; opening a popup that is already open does nothing more.
      ImGui::OpenPopup(title);
      if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(question);
        if (ImGui::Button("Yes", ImVec2(90, 0))) {
          yes = true;
          answered = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("No", ImVec2(90, 0))) {
          yes = false;
          answered = true;
        }
        ImGui::EndPopup();
      }
    });
    SDL_Delay(kQuestionFrameMs);
  }
  return yes;
}

void DesktopShell::RaiseWindow() { SDL_RaiseWindow(window_.window()); }

bool DesktopShell::PointerInClient() const {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  // The pointer must be over this window and below the menu bar; the x coordinate plays no part.
  return SDL_GetMouseFocus() == window_.window() && y >= window_.client_top();
}

void DesktopShell::CapturePointer(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

void DesktopShell::StartTextInput() { SDL_StartTextInput(); }

}  // namespace vesper
