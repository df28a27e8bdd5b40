#include "app/desktop_app.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <climits>
#include <cstdlib>
#include <ostream>

#include "app/key_translation.h"
#include "app/log_file.h"
#include "app/menu_model.h"
#include "app/stage_painter.h"
#include "app/start_movie.h"
#include "app/url_history.h"
#include "app/view_zoom.h"
#include "base/diagnostics.h"
#include "core/core_player.h"
#include "core/display_stage.h"
#include "core/player_scripting.h"
#include "core/scripted_loading.h"
#include "platform/posix/code_page.h"
#include "platform/posix/folders.h"
#include "platform/posix/ini_file.h"
#include "platform/posix/process_launch.h"
#include "platform/posix/projector.h"
#include "platform/posix/single_instance.h"
#include "platform/posix/system_readings.h"
#include "platform/sdl/desktop_dialogs.h"
#include "platform/sdl/desktop_window.h"
#include "platform/sdl/sdl_keys.h"

namespace vesper {

namespace {

constexpr int kLongPressMs = 600;   // tap-and-hold on a touch screen opens the context menu
constexpr int kLongPressSlop = 6;   // pixels the pen may wander during the hold
constexpr int kIdleWaitMs = 100;    // the loop wakes at least this often (handover requests)
constexpr int kUiFrameMs = 16;      // while a menu or dialog is open
constexpr int kDefaultClientW = 550, kDefaultClientH = 400;

// A path relative to this process's folder is made absolute before it goes to another
// process; addresses with a scheme pass unchanged.
std::string AbsoluteMovieAddress(const std::string& movie) {
  if (movie.empty() || movie[0] == '/' || movie.find("://") != std::string::npos) return movie;
  std::optional<std::string> folder = WorkingFolder();
  if (!folder) return movie;
  return *folder + "/" + movie;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ContextLabel(const std::string& label) {
  if (label == "Med") return "Medium";
  if (label == "Movie Not Loaded...") return "Movie not loaded...";
  if (label == kAboutItemText) return "About...";
  return label;
}

class DesktopApp {
 public:
  DesktopApp(std::string executable, std::unique_ptr<DesktopWindow> window,
             std::unique_ptr<SingleInstanceServer> instance)
      : executable_(std::move(executable)),
        window_(std::move(window)),
        instance_(std::move(instance)),
        ini_(IniFile::Load(IniFile::DefaultPath())),
        history_(ini_) {
    player_ = std::make_unique<CorePlayer>(*window_, window_->clock());
    loading_ = std::make_unique<NetworkLoading>(*player_);
    scripting_ = std::make_unique<PlayerScripting>(*player_, PlatformServices{&readings_, &codePage_});
    scriptedLoading_ = std::make_unique<ScriptedLoading>(*player_, *scripting_, loading_->loader());
    scriptedSockets_ = std::make_unique<ScriptedSockets>(*scripting_, loading_->sockets(), loading_->loader());
    loading_->set_script_sockets(scriptedSockets_.get());
    if (SDL_DisplayMode mode; SDL_GetDesktopDisplayMode(0, &mode) == 0)
      scripting_->SetScreen(mode.w, mode.h, int(SDL_BITSPERPIXEL(mode.format)));
    window_->set_player(player_.get());
    window_->set_painter(MakeStagePainter(*player_));
    window_->set_executable_dir(FolderOf(executable_));
    window_->set_question_handler([this] { return AskSlowScript(); });
    dialogs_.appTitle = kAppTitle;
    dialogs_.shortAppTitle = kShortAppTitle;
    dialogs_.history = [this] { return history_.Entries(); };
    dialogs_.onOpen = [this](const std::string& url) {
      history_.Add(url);
      OpenMovie(url);
    };
    dialogs_.onCreateProjector = [this](const std::string& target, std::string& error) {
      return CreateProjector(target, error);
    };
  }

  ~DesktopApp() {
    loading_->set_script_sockets(nullptr);
    scriptedSockets_.reset();
    scriptedLoading_.reset();
    loading_.reset();  // joins every transfer before the player goes
    scripting_.reset();
    player_.reset();
    if (imgui_) {
      ImGui_ImplSDLRenderer_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
  }

  int Run(const StartMovie& start, const std::string& quality, std::ostream& err);

 private:
  void InitImGui();
  void HandleEvent(const SDL_Event& e);
  void HandleKey(const SDL_KeyboardEvent& k);
  void PenDown(int x, int y);
  void PenUp(int x, int y);
  void CheckLongPress();
  void DoCommand(int id);
  void ApplyViewState(const ViewState& s);
  ViewState CurrentViewState() const { return ViewState{player_->view_rect(), player_->scale_mode()}; }
  PlayerMenuState MenuState();
  void OpenMovie(const std::string& url);
  bool CreateProjector(const std::string& target, std::string& error);
  bool AskSlowScript();
  bool UiActive() const { return dialogs_.any_open() || contextOpen_ || menuOpen_; }
  // One ImGui frame around `draw`, then the window is shown.
  void Render(const std::function<void()>& draw);
  void DrawUi();
  void DrawMenuItems(const std::vector<MenuItem>& items);

  std::string executable_;
  PosixSystemReadings readings_;
  IconvCodePage codePage_;
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<SingleInstanceServer> instance_;
  std::unique_ptr<CorePlayer> player_;
  std::unique_ptr<NetworkLoading> loading_;
  std::unique_ptr<PlayerScripting> scripting_;  // goes before the player
  std::unique_ptr<ScriptedLoading> scriptedLoading_;  // goes before scripting and loading
  std::unique_ptr<ScriptedSockets> scriptedSockets_;  // likewise
  IniFile ini_;
  UrlHistory history_;
  DesktopDialogs dialogs_;
  bool imgui_ = false;
  bool projector_ = false;
  std::string currentUrl_;

  // Pointer state in client pixels.
  bool pressed_ = false;
  bool panning_ = false;
  int panX_ = 0, panY_ = 0;
  bool pointerInside_ = false;
  bool holdPending_ = false;  // a touch press waiting to become a press or a hold
  int holdX_ = 0, holdY_ = 0;
  Tick holdStart_ = 0;

  ClientPoint contextPoint_;
  bool openContext_ = false;
  bool contextOpen_ = false;
  bool menuOpen_ = false;
};

void DesktopApp::InitImGui() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the user's folder
  ImGui::StyleColorsLight();
  ImGui_ImplSDL2_InitForSDLRenderer(window_->window());
  ImGui_ImplSDLRenderer_Init(window_->renderer());
  imgui_ = true;
  // The font is known only inside a frame: one empty frame measures the menu bar.
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  window_->set_menu_bar_height(static_cast<int>(ImGui::GetFrameHeight()));
  ImGui::EndFrame();
}

int DesktopApp::Run(const StartMovie& start, const std::string& quality, std::ostream& err) {
  InitImGui();
  SDL_StartTextInput();
  if (!quality.empty()) player_->SetQualityByName(quality);
  projector_ = start.kind == StartMovie::Kind::Appended;
  std::string error;
  if (start.kind == StartMovie::Kind::Url) currentUrl_ = start.url;
  DiagTrace("LoadFile %s\n", start.kind == StartMovie::Kind::Url ? start.url.c_str()
                             : projector_ ? executable_.c_str() : "demo");
  if (!LoadStartMovie(*player_, *loading_, start, error)) {
    err << "vesper: " << error << "\n";
    return 1;
  }
  const LoadedMovie& movie = player_->level0();
  if (movie.header_parsed()) {
    window_->SetClientSize(movie.frame_rect().WidthPixels(), movie.frame_rect().HeightPixels());
  }

  while (!window_->quit_requested()) {
    int wait = window_->MillisUntilNextTimer();
    if (wait < 0 || wait > kIdleWaitMs) wait = kIdleWaitMs;
    if (UiActive() || holdPending_) wait = std::min(wait, kUiFrameMs);
    SDL_Event e;
    bool events = SDL_WaitEventTimeout(&e, wait) != 0;
    if (events) {
      HandleEvent(e);
      while (SDL_PollEvent(&e)) HandleEvent(e);
    }
    if (instance_) {
      for (const std::string& request : instance_->TakeRequests()) {
        SDL_RaiseWindow(window_->window());
        if (!request.empty()) OpenMovie(request);
        events = true;
      }
    }
    ReapChildren();
    CheckLongPress();
    // Stream data arrives before the player starts, when no frame timer runs yet.
    loading_->BeforeTick(0);
    if (window_->TakeFrameTimer()) {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      bool inside = SDL_GetMouseFocus() == window_->window() && my >= window_->client_top();
      if (!inside && pointerInside_) player_->PointerLeave();
      pointerInside_ = inside;
      player_->Tick(true);
    }
    if (window_->TakeCaretTimer()) player_->BlinkCaret();
    if (events || window_->TakeRedrawNeeded() || UiActive()) Render([this] { DrawUi(); });
  }
  return 0;
}

// ---- Input ----

void DesktopApp::HandleEvent(const SDL_Event& e) {
  ImGui_ImplSDL2_ProcessEvent(&e);
  const ImGuiIO& io = ImGui::GetIO();
  const bool uiMouse = io.WantCaptureMouse || UiActive();
  const int top = window_->client_top();
  switch (e.type) {
    case SDL_QUIT:
      window_->RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          window_->ClientAreaChanged();
          break;
        case SDL_WINDOWEVENT_LEAVE:
          if (pointerInside_ && !pressed_) player_->PointerLeave();
          pointerInside_ = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          player_->set_focus_lost(true);
          if (pressed_) {
            pressed_ = false;
            player_->PointerCaptureLost();
          }
          panning_ = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          player_->set_focus_lost(false);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          window_->InvalidateWindow();
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN: {
      if (uiMouse || e.button.y < top) break;
      int x = e.button.x, y = e.button.y - top;
      if (e.button.button == SDL_BUTTON_RIGHT) {
        contextPoint_ = {x, y};
        player_->PointerMove(x, y);
        openContext_ = true;
      } else if (e.button.button == SDL_BUTTON_LEFT) {
        if (e.button.which == SDL_TOUCH_MOUSEID) {
          holdPending_ = true;
          holdX_ = x;
          holdY_ = y;
          holdStart_ = window_->clock().Now();
        } else {
          PenDown(x, y);
        }
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT) break;
      int x = e.button.x, y = e.button.y - top;
      if (holdPending_) {  // a tap: the press happens now
        holdPending_ = false;
        PenDown(holdX_, holdY_);
      }
      PenUp(x, y);
      break;
    }
    case SDL_MOUSEMOTION: {
      int x = e.motion.x, y = e.motion.y - top;
      if (holdPending_) {
        if (std::abs(x - holdX_) > kLongPressSlop || std::abs(y - holdY_) > kLongPressSlop) {
          holdPending_ = false;
          PenDown(holdX_, holdY_);
        } else {
          break;
        }
      }
      if (panning_) {
        ApplyViewState(PanView(player_->CurrentViewParams(), CurrentViewState(),
                               player_->level0().frame_rect(), x - panX_, y - panY_));
        panX_ = x;
        panY_ = y;
        break;
      }
      if ((uiMouse && !pressed_) || (y < 0 && !pressed_)) break;
      pointerInside_ = y >= 0;
      player_->PointerMove(x, y);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (io.WantCaptureKeyboard || UiActive()) break;
      HandleKey(e.key);
      break;
    case SDL_TEXTINPUT: {
      if (io.WantCaptureKeyboard || UiActive()) break;
      for (unsigned char c : codePage_.FromUtf8(e.text.text)) {
        DiagTrace("CharInput %d\n", c);
        player_->CharInput(c);
      }
      break;
    }
  }
}

void DesktopApp::HandleKey(const SDL_KeyboardEvent& k) {
  const bool down = k.type == SDL_KEYDOWN;
  const SdlModifiers m = ModifiersFromSdl(k.keysym.mod);
  if (down && !window_->trap_all_keys()) {
    std::optional<AccelKey> accel;
    switch (k.keysym.sym) {
      case SDLK_a: accel = AccelKey::A; break;
      case SDLK_c: accel = AccelKey::C; break;
      case SDLK_v: accel = AccelKey::V; break;
      case SDLK_x: accel = AccelKey::X; break;
      case SDLK_RETURN: accel = AccelKey::Enter; break;
      case SDLK_LEFT: accel = AccelKey::Left; break;
      case SDLK_RIGHT: accel = AccelKey::Right; break;
      case SDLK_ESCAPE: accel = AccelKey::Escape; break;
      default: break;
    }
    if (accel) {
      int command = AcceleratorCommand(*accel, m.control);
      if (command != 0 && !(command == kCmdLeaveFullScreen && !window_->full_screen())) {
        DoCommand(command);
        return;
      }
    }
  }
  int vk = VirtualKeyFromSdl(k.keysym.sym);
  if (vk == 0) return;
  ModifierState mods{m.shift, m.control, m.capsLock, m.numLock};
  if (std::optional<KeyEvent> event = TranslateVirtualKey(vk, down, mods)) {
    DiagTrace("KeyInput %s code %d flags %d script %d\n", down ? "down" : "up", event->code,
              event->flags, event->scriptKeyCode);
    player_->KeyInput(*event);
  }
}

void DesktopApp::PenDown(int x, int y) {
  if (CurrentViewState().zoomed() && !player_->PointerTargetAt(x, y)) {
    panning_ = true;  // a press on nothing drags a zoomed view
    panX_ = x;
    panY_ = y;
    return;
  }
  pressed_ = true;
  SDL_CaptureMouse(SDL_TRUE);
  player_->PointerMove(x, y);
  player_->PointerDown(x, y);
}

void DesktopApp::PenUp(int x, int y) {
  if (panning_) {
    panning_ = false;
    return;
  }
  if (!pressed_) return;
  pressed_ = false;
  SDL_CaptureMouse(SDL_FALSE);
  player_->PointerUp(x, y);
  // Rollovers end when the pen leaves the screen.
  player_->PointerMove(-1, -1);
}

void DesktopApp::CheckLongPress() {
  if (!holdPending_ || TickDiff(window_->clock().Now(), holdStart_) < kLongPressMs) return;
  holdPending_ = false;
  contextPoint_ = {holdX_, holdY_};
  player_->PointerMove(holdX_, holdY_);
  openContext_ = true;
}

// ---- Commands ----

void DesktopApp::ApplyViewState(const ViewState& s) {
  player_->set_view_rect(s.viewRect);
  player_->set_scale_mode(s.scaleMode);
  player_->ApplyView(1);
}

PlayerMenuState DesktopApp::MenuState() {
  const LoadedMovie& movie = player_->level0();
  PlayerMenuState s;
  s.projector = projector_;
  s.movieLoaded = movie.header_parsed() && movie.error() == 0;
  s.level0Complete = s.movieLoaded && movie.complete();
  s.frameCount = movie.frame_count();
  s.currentFrame = player_->level0_current_frame();
  s.endTagRead = s.level0Complete && s.currentFrame >= s.frameCount - 1;
  s.playing = player_->level0_playing();
  s.looping = player_->level0_looping();
  s.zoomed = CurrentViewState().zoomed();
  s.noScale = (player_->scale_mode() & 0x0F) == kNoScale;
  s.quality = player_->quality();
  s.fullScreen = window_->full_screen();
  s.showMenu = window_->show_menu();
  s.settingsAvailable = false;  // no settings manager yet
  return s;
}

void DesktopApp::DoCommand(int id) {
  const Rect& frame = player_->level0().frame_rect();
  switch (id) {
    case kCmdOpen: dialogs_.ShowOpen(); break;
    case kCmdClose:
      if (projector_) {
        window_->RequestQuit();
      } else {
        player_->ResetAll();
        window_->FillWindow(RGBA{255, 255, 255, 255});
      }
      break;
    case kCmdCreateProjector: {
      std::string base = currentUrl_.empty() ? "movie" : currentUrl_.substr(currentUrl_.rfind('/') + 1);
      size_t dot = base.rfind('.');
      if (dot != std::string::npos && dot > 0) base.resize(dot);
      dialogs_.ShowCreateProjector(AbsoluteMovieAddress(base + "-projector"));
      break;
    }
    case kCmdExit: window_->RequestQuit(); break;
    case kCmdClearUrlHistory: history_.Clear(); break;
    case kCmdAboutMain:
    case kCmdAbout: dialogs_.ShowAbout(); break;
    case kCmdFullScreen: window_->SetFullScreen(true); break;
    case kCmdLeaveFullScreen: window_->SetFullScreen(false); break;
    case kCmdZoomOut:
      ApplyViewState(ZoomView(player_->CurrentViewParams(), CurrentViewState(), frame, 0x20000, {}));
      break;
    case kCmdZoomIn:
      ApplyViewState(ZoomView(player_->CurrentViewParams(), CurrentViewState(), frame, 0x8000, {}));
      break;
    case kCmdZoomInAtPoint:
      ApplyViewState(
          ZoomView(player_->CurrentViewParams(), CurrentViewState(), frame, 0x8000, contextPoint_));
      break;
    case kCmdShowAll: ApplyViewState(ShowAllView(CurrentViewState())); break;
    case kCmdActualSize: ApplyViewState(ActualSizeView(CurrentViewState())); break;
    case kCmdQualityLow: player_->SetQuality(0); break;
    case kCmdQualityMedium: player_->SetQuality(1); break;
    case kCmdQualityHigh: player_->SetQuality(2); break;
    case kCmdPlay:
      if (player_->level0_playing()) {
        player_->Stop();
      } else {
        player_->Play();
      }
      break;
    case kCmdRewind: player_->Rewind(); break;
    case kCmdStepForward: player_->StepForward(); break;
    case kCmdStepBack: player_->StepBack(); break;
    case kCmdLoop: player_->ToggleLoop(); break;
    case kCmdEditDelete: player_->TextEditCommand(7); break;
    case kCmdEditCut: player_->TextEditCommand(9); break;
    case kCmdEditCopy: player_->TextEditCommand(10); break;
    case kCmdEditPaste: player_->TextEditCommand(11); break;
    case kCmdEditSelectAll: player_->TextEditCommand(12); break;
    default: break;  // Print and Settings are never enabled
  }
}

void DesktopApp::OpenMovie(const std::string& url) {
  DiagTrace("LoadFile %s\n", url.c_str());
  player_->display_stage().stage().ForgetWeakBackground();
  currentUrl_ = url;
  projector_ = false;
  StartMovie start;
  start.kind = StartMovie::Kind::Url;
  start.url = url;
  std::string error;
  if (!LoadStartMovie(*player_, *loading_, start, error)) {
    DiagTrace("%s\n", error.c_str());
    dialogs_.ShowMessage(error);
  }
  window_->InvalidateWindow();
}

bool DesktopApp::CreateProjector(const std::string& target, std::string& error) {
  const LoadedMovie& movie = player_->level0();
  if (!movie.complete()) {
    error = "the movie is not completely loaded";
    return false;
  }
  // The buffer holds the whole movie uncompressed: file-length bytes.
  return WriteProjector(executable_, movie.buffer().data(), static_cast<size_t>(movie.file_length()),
                        target, error);
}

// ---- Drawing the menus and dialogs ----

void DesktopApp::Render(const std::function<void()>& draw) {
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  draw();
  ImGui::Render();
  window_->Present([] { ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData()); });
}

void DesktopApp::DrawMenuItems(const std::vector<MenuItem>& items) {
  bool lastWasSeparator = true;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (!item.present) continue;
    if (item.separator()) {
      if (!lastWasSeparator) ImGui::Separator();
      lastWasSeparator = true;
      continue;
    }
    lastWasSeparator = false;
    // The context menu's quality items sit in a submenu of their own.
    if (item.command == kCmdQualityHigh && item.label == "High") {
      if (ImGui::BeginMenu("Quality")) {
        for (size_t j = i; j < items.size() && j < i + 3; ++j) {
          if (ImGui::MenuItem(ContextLabel(items[j].label).c_str(), nullptr, items[j].checked,
                              items[j].enabled)) {
            DoCommand(items[j].command);
          }
        }
        ImGui::EndMenu();
      }
      i += 2;
      continue;
    }
    const char* accel = item.accelerator.empty() ? nullptr : item.accelerator.c_str();
    if (ImGui::MenuItem(ContextLabel(item.label).c_str(), accel, item.checked, item.enabled)) {
      DoCommand(item.command);
    }
  }
}

void DesktopApp::DrawUi() {
  PlayerMenuState state = MenuState();
  menuOpen_ = false;
  if (window_->menu_visible() && ImGui::BeginMainMenuBar()) {
    for (const Popup& popup : BuildMainMenu(state)) {
      if (ImGui::BeginMenu(popup.title.c_str())) {
        menuOpen_ = true;
        const std::vector<MenuItem>& items = popup.items;
        for (size_t i = 0; i < items.size(); ++i) {
          const MenuItem& item = items[i];
          if (!item.present) continue;
          if (item.separator()) {
            ImGui::Separator();
            continue;
          }
          // View's Low, Medium and High sit in a Quality submenu of their own.
          if (item.command == kCmdQualityLow) {
            if (ImGui::BeginMenu("Quality")) {
              for (size_t j = i; j < items.size() && j < i + 3; ++j) {
                if (ImGui::MenuItem(items[j].label.c_str(), nullptr, items[j].checked,
                                    items[j].enabled)) {
                  DoCommand(items[j].command);
                }
              }
              ImGui::EndMenu();
            }
            i += 2;
            continue;
          }
          const char* accel = item.accelerator.empty() ? nullptr : item.accelerator.c_str();
          if (ImGui::MenuItem(item.label.c_str(), accel, item.checked, item.enabled)) {
            DoCommand(item.command);
          }
        }
        ImGui::EndMenu();
      }
    }
    ImGui::EndMainMenuBar();
  }
  if (openContext_) {
    ImGui::OpenPopup("context");
    openContext_ = false;
  }
  contextOpen_ = ImGui::BeginPopup("context");
  if (contextOpen_) {
    std::vector<MenuItem> items = BuildContextMenu(state);
    if (items.front().present) {
      DrawMenuItems(BuildEditMenu(state));
    } else {
      DrawMenuItems(items);
    }
    ImGui::EndPopup();
  }
  dialogs_.Draw();
}

bool DesktopApp::AskSlowScript() {
  static const char kQuestion[] =
      "A script in this movie has been running for a long time,\n"
      "and the player cannot respond while it runs.\n\n"
      "Stop the script?";
  bool answered = false, abort = true;
  while (!answered) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      ImGui_ImplSDL2_ProcessEvent(&e);
      if (e.type == SDL_QUIT) {
        window_->RequestQuit();
        answered = true;
      }
    }
    Render([&] {
      ImGui::OpenPopup(kAppTitle);
      if (ImGui::BeginPopupModal(kAppTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(kQuestion);
        if (ImGui::Button("Yes", ImVec2(90, 0))) {
          abort = true;
          answered = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("No", ImVec2(90, 0))) {
          abort = false;
          answered = true;
        }
        ImGui::EndPopup();
      }
    });
    SDL_Delay(kUiFrameMs);
  }
  return abort;
}

}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::optional<int> RunDesktop(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  if (!DisplayAvailable()) return std::nullopt;
  LogFile log(cl.logPath);
  if (log.failed(cl.logPath)) {
    err << "vesper: cannot write the log file '" << cl.logPath << "'\n";
    return 2;
  }
  const std::string executable = RunningExecutablePath();
  const StartMovie start = ChooseStartMovie(cl.movie, executable);
  const std::string title = WindowTitleFor(executable);
  // One player per user and program name: a running one takes the movie over.
  const std::string socketPath = SingleInstanceSocketPath(title);
  if (SendToRunningInstance(socketPath, AbsoluteMovieAddress(cl.movie))) return 0;
  std::unique_ptr<SingleInstanceServer> instance = SingleInstanceServer::Listen(socketPath);

  std::string windowError;
  std::unique_ptr<DesktopWindow> window =
      DesktopWindow::Create(title, kDefaultClientW, kDefaultClientH, windowError);
  if (!window) {
    err << "vesper: cannot open a window (" << windowError << "); playing without one\n";
    return std::nullopt;
  }
  DesktopApp app(executable, std::move(window), std::move(instance));
  return app.Run(start, cl.quality, err);
}

}  // namespace vesper
