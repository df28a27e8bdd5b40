/*
 * Runs the player in a desktop window. RunDesktop checks for a display and hands the movie to a
 * player already running under the same title if there is one; otherwise it opens a window and
 * runs DesktopApp. DesktopApp owns the player and its loading and scripting parts and tears them
 * down in a fixed order. It takes window input as a DesktopInputSink and turns it into pointer,
 * key and text calls on the player. Its Run loop waits for events or the next timer, serves
 * handover requests, ticks the player on the frame timer and redraws the menus.
 */
#include "app/desktop_app.h"

#include <climits>
#include <cstdlib>
#include <ostream>

#include "app/key_translation.h"
#include "app/log_file.h"
#include "app/menu_model.h"
#include "app/menu_presentation.h"
#include "app/stage_painter.h"
#include "app/start_movie.h"
#include "app/url_history.h"
#include "app/view_zoom.h"
#include "base/diagnostics.h"
#include "core/core_player.h"
#include "core/display_stage.h"
#include "core/player_scripting.h"
#include "core/scripted_loading.h"
#include "platform/freetype/fontconfig_font_service.h"
#include "platform/posix/code_page.h"
#include "platform/posix/folders.h"
#include "platform/posix/ini_file.h"
#include "platform/posix/process_launch.h"
#include "platform/posix/projector.h"
#include "platform/posix/single_instance.h"
#include "platform/posix/system_readings.h"
#include "platform/sdl/desktop_dialogs.h"
#include "platform/sdl/desktop_shell.h"
#include "platform/sdl/desktop_window.h"

namespace vesper {

namespace {

constexpr int kLongPressMs = 600;   // tap-and-hold on a touch screen opens the context menu
constexpr int kLongPressSlop = 6;   // pixels the pen may wander during the hold
constexpr int kIdleWaitMs = 100;    // the loop wakes at least this often (handover requests)
constexpr int kUiFrameMs = 16;      // while a menu or dialog is open or a hold is pending
constexpr int kDefaultClientW = 550, kDefaultClientH = 400;

// A path relative to this process's folder is made absolute before it goes to another
// process; addresses with a scheme pass unchanged.
std::string AbsoluteMovieAddress(const std::string& movie) {
  // Empty strings, absolute paths and anything containing :// are returned unchanged. 'a.qmv' with
  // working folder /tmp becomes /tmp/a.qmv. When no working folder can be read, the relative path
  // is passed on as is.
  if (movie.empty() || movie[0] == '/' || movie.find("://") != std::string::npos) return movie;
  std::optional<std::string> folder = WorkingFolder();
  if (!folder) return movie;
  return *folder + "/" + movie;
}

// Returns everything before the last slash, so '/opt/v/vesper' gives '/opt/v'. A bare name gives
// '.', and '/vesper' gives an empty string.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Inherits the input sink privately, so events reach it through Run, which passes *this to
// DispatchEvents.
class DesktopApp : private DesktopInputSink {
 public:
  // Builds the player first, then loading and scripting on it, then scripted loading on all three,
  // because each later part takes references to earlier ones. It then wires the window and the
  // dialogs back to this object; those callbacks capture this, so they are valid only while this
  // object lives at this address.
  DesktopApp(std::string executable, std::unique_ptr<DesktopWindow> window,
             std::unique_ptr<SingleInstanceServer> instance, bool deviceFonts)
      : executable_(std::move(executable)),
        window_(std::move(window)),
        instance_(std::move(instance)),
        ini_(IniFile::Load(IniFile::DefaultPath())),
        history_(ini_) {
    player_ = std::make_unique<CorePlayer>(*window_, window_->clock());
    player_->display_stage().SetFontService(&fonts_);
    player_->display_stage().SetDeviceFonts(deviceFonts);
    loading_ = std::make_unique<NetworkLoading>(*player_);
    scripting_ = std::make_unique<PlayerScripting>(*player_, PlatformServices{&readings_, &codePage_});
    scriptedLoading_ = std::make_unique<ScriptedLoading>(*player_, *scripting_, loading_->loader());
    // SetScreen is called only when the desktop reports a screen mode.
    if (std::optional<ScreenMode> mode = DesktopScreenMode())
      scripting_->SetScreen(mode->width, mode->height, mode->bitsPerPixel);
    window_->set_player(player_.get());
    window_->set_painter(MakeStagePainter(*player_));
    window_->set_executable_dir(FolderOf(executable_));
    window_->set_question_handler([this] { return AskSlowScript(); });
    dialogs_.appTitle = kAppTitle;
    dialogs_.shortAppTitle = kShortAppTitle;
    dialogs_.history = [this] { return history_.Entries(); };
    // The address enters the history before loading, so it is recorded even if the load fails.
    dialogs_.onOpen = [this](const std::string& url) {
      history_.Add(url);
      OpenMovie(url);
    };
    dialogs_.onCreateProjector = [this](const std::string& target) { return CreateProjector(target); };
  }

  // Loading is reset before scripting here, the reverse of the order that member declaration alone
  // would give. The shell, dialogs and window are destroyed after all four.
  ~DesktopApp() override {
    scriptedLoading_.reset();
    loading_.reset();  // joins every transfer before the player goes
    scripting_.reset();
    player_.reset();
  }

  int Run(const StartMovie& start, const std::string& quality, std::ostream& err);

 private:
  // DesktopInputSink
  void PointerPressed(PointerButton button, bool touch, int x, int y) override;
  void PointerReleased(int x, int y) override;
  void PointerMoved(int x, int y, bool overUi) override;
  void PointerLeftWindow() override;
  void FocusChanged(bool lost) override;
  void KeyChanged(const DesktopKey& key) override;
  void TextEntered(const std::string& utf8) override;

  void PenDown(int x, int y);
  void PenUp(int x, int y);
  void CheckLongPress();
  void DoCommand(int id);
  void ApplyViewState(const ViewState& s);
  ViewState CurrentViewState() const { return ViewState{player_->view_rect(), player_->scale_mode()}; }
  PlayerMenuState MenuState();
  void OpenMovie(const std::string& url);
  Status CreateProjector(const std::string& target);
  bool AskSlowScript();
  bool UiActive() const { return shell_ && shell_->ui_active(); }
  void Render();

  // Path of the running program; it is written into projectors, and its folder is handed to the
  // window.
  std::string executable_;
  PosixSystemReadings readings_;
  IconvCodePage codePage_;
  FontconfigFontService fonts_;  // outlives the player, which draws with it
  std::unique_ptr<DesktopWindow> window_;
  std::unique_ptr<SingleInstanceServer> instance_;
  std::unique_ptr<CorePlayer> player_;
  std::unique_ptr<NetworkLoading> loading_;
  std::unique_ptr<PlayerScripting> scripting_;  // goes before the player
  std::unique_ptr<ScriptedLoading> scriptedLoading_;  // goes before scripting and loading
  IniFile ini_;
  UrlHistory history_;
  DesktopDialogs dialogs_;
  std::unique_ptr<DesktopShell> shell_;  // goes before the window and the dialogs
  // True only while the movie came appended to this executable. Close then quits the program
  // instead of resetting the player.
  bool projector_ = false;
  // The last address loaded; it names the suggested projector file.
  std::string currentUrl_;

  // Pointer state in client pixels.
  bool pressed_ = false;
  // Set while a press on empty space drags a zoomed view. panX_ and panY_ hold the last pointer
  // position, so each move pans by the difference.
  bool panning_ = false;
  int panX_ = 0, panY_ = 0;
  // Whether the player was last told the pointer is over the stage; this keeps PointerLeave to one
  // call per exit.
  bool pointerInside_ = false;
  bool holdPending_ = false;  // a touch press waiting to become a press or a hold
  int holdX_ = 0, holdY_ = 0;
  Tick holdStart_ = 0;

  // Where the context menu was opened; Zoom In At Point zooms around this spot.
  ClientPoint contextPoint_;
};

// Creates the shell, applies the quality, loads the start movie, sizes the window to it and loops
// until a quit is requested. Returns 1 when the start movie cannot be loaded and 0 after the loop
// ends.
int DesktopApp::Run(const StartMovie& start, const std::string& quality, std::ostream& err) {
  // Menus and dialogs draw with a real face; ImGui's own bitmap font only when neither is
  // installed.
  std::string uiFace = fonts_.FacePath("Liberation Sans");
  if (uiFace.empty()) uiFace = fonts_.FacePath("DejaVu Sans");
  shell_ = std::make_unique<DesktopShell>(*window_, dialogs_, uiFace);
  DiagTrace("UI font %s\n", shell_->ui_font_path().c_str());
  shell_->StartTextInput();
  if (!quality.empty()) player_->SetQualityByName(quality);
  // Only a movie appended to the executable counts as a projector; the demo and addresses do not.
  projector_ = start.kind == StartMovie::Kind::Appended;
  if (start.kind == StartMovie::Kind::Url) currentUrl_ = start.url;
  DiagTrace("LoadFile %s\n", start.kind == StartMovie::Kind::Url ? start.url.c_str()
                             : projector_ ? executable_.c_str() : "demo");
  if (Status loaded = LoadStartMovie(*player_, *loading_, start); !loaded.ok()) {
    err << "vesper: " << loaded.error().what << "\n";
    return 1;
  }
  const LoadedMovie& movie = player_->level0();
  // The window follows the movie's frame size only if the header has already been read; otherwise
  // it keeps the 550 by 400 default.
  if (movie.header_parsed()) {
    window_->SetClientSize(movie.frame_rect().WidthPixels(), movie.frame_rect().HeightPixels());
  }

  while (!window_->quit_requested()) {
    int wait = window_->MillisUntilNextTimer();
    // Example: a timer due in 250 ms gives a wait of 100 ms, so handover requests are still seen.
    // No timer at all (a negative value) also waits 100 ms, and an open menu or a pending hold
    // caps the wait at 16 ms.
    if (wait < 0 || wait > kIdleWaitMs) wait = kIdleWaitMs;
    if (UiActive() || holdPending_) wait = std::min(wait, kUiFrameMs);
    bool events = shell_->DispatchEvents(wait, *this);
    if (instance_) {
      // Each handover raises the window. An empty request only raises it, because the sending
      // process had no movie to pass.
      for (const std::string& request : instance_->TakeRequests()) {
        shell_->RaiseWindow();
        if (!request.empty()) OpenMovie(request);
        events = true;
      }
    }
    ReapChildren();
    // Checked on every pass, so a hold with no movement still opens the menu; the 16 ms wait cap
    // keeps the delay close to 600 ms.
    CheckLongPress();
    // Stream data arrives before the player starts, when no frame timer runs yet.
    loading_->BeforeTick(0);
    // If the pointer has left the client area since the last frame, PointerLeave is sent here,
    // before the tick.
    if (window_->TakeFrameTimer()) {
      bool inside = shell_->PointerInClient();
      if (!inside && pointerInside_) player_->PointerLeave();
      pointerInside_ = inside;
      player_->Tick(true);
    }
    if (window_->TakeCaretTimer()) player_->BlinkCaret();
    // The menus are drawn after any event, after a redraw request, and on every pass while a menu
    // or dialog is open.
    if (events || window_->TakeRedrawNeeded() || UiActive()) Render();
  }
  return 0;
}

// ---- Input ----

void DesktopApp::PointerPressed(PointerButton button, bool touch, int x, int y) {
  // A right press opens the context menu at that point; the pointer is moved there first. A touch
  // press waits for the hold rules, and any other press goes straight to PenDown.
  if (button == PointerButton::Right) {
    contextPoint_ = {x, y};
    player_->PointerMove(x, y);
    shell_->OpenContextMenu();
  } else if (touch) {
    holdPending_ = true;
    holdX_ = x;
    holdY_ = y;
    holdStart_ = window_->clock().Now();
  } else {
    PenDown(x, y);
  }
}

void DesktopApp::PointerReleased(int x, int y) {
  if (holdPending_) {  // a tap: the press happens now
    holdPending_ = false;
    PenDown(holdX_, holdY_);
  }
  PenUp(x, y);
}

void DesktopApp::PointerMoved(int x, int y, bool overUi) {
  if (holdPending_) {
    // Movement within 6 pixels each way keeps the hold. A larger move turns it into a real press
    // at the original point, and the move is then handled as a drag.
    if (std::abs(x - holdX_) <= kLongPressSlop && std::abs(y - holdY_) <= kLongPressSlop) return;
    holdPending_ = false;
    PenDown(holdX_, holdY_);
  }
  // Pans by the distance from the previous move event and then stores this position; the player
  // receives no pointer move while panning.
  if (panning_) {
    ApplyViewState(PanView(player_->CurrentViewParams(), CurrentViewState(),
                           player_->level0().frame_rect(), x - panX_, y - panY_));
    panX_ = x;
    panY_ = y;
    return;
  }
  // Moves over the menu or above the client area (negative y) are dropped unless a press is in
  // progress, so a drag that started on the stage keeps reaching the player.
  if ((overUi && !pressed_) || (y < 0 && !pressed_)) return;
  pointerInside_ = y >= 0;
  player_->PointerMove(x, y);
}

void DesktopApp::PointerLeftWindow() {
  // The player hears of the exit only if it thought the pointer was inside and no press holds the
  // pointer captured.
  if (pointerInside_ && !pressed_) player_->PointerLeave();
  pointerInside_ = false;
}

// Losing focus in the middle of a press cancels it with PointerCaptureLost instead of a release,
// and ends any pan. Regaining focus only updates the flag.
void DesktopApp::FocusChanged(bool lost) {
  player_->set_focus_lost(lost);
  if (!lost) return;
  if (pressed_) {
    pressed_ = false;
    player_->PointerCaptureLost();
  }
  panning_ = false;
}

void DesktopApp::TextEntered(const std::string& utf8) {
  // The UTF-8 text is converted to the system code page first, and each resulting byte goes to the
  // player as a character of its own.
  for (unsigned char c : codePage_.FromUtf8(utf8)) {
    DiagTrace("CharInput %d\n", c);
    player_->CharInput(c);
  }
}

void DesktopApp::KeyChanged(const DesktopKey& key) {
  // An accelerator is taken before the movie sees the key unless the window traps all keys. The
  // leave-full-screen command is taken only while full screen; otherwise the key goes on to the
  // movie.
  if (key.down && !window_->trap_all_keys() && key.accel) {
    int command = AcceleratorCommand(*key.accel, key.control);
    if (command != 0 && !(command == kCmdLeaveFullScreen && !window_->full_screen())) {
      DoCommand(command);
      return;
    }
  }
  // Keys without a virtual key code stop here, and the translation may also yield no event.
  if (key.virtualKey == 0) return;
  ModifierState mods{key.shift, key.control, key.capsLock, key.numLock};
  if (std::optional<KeyEvent> event = TranslateVirtualKey(key.virtualKey, key.down, mods)) {
    DiagTrace("KeyInput %s code %d flags %d script %d\n", key.down ? "down" : "up", event->code,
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
  // Capture keeps move and release events coming while the pointer is outside the window. The move
  // sets the player's pointer position to the press point before the down.
  pressed_ = true;
  shell_->CapturePointer(true);
  player_->PointerMove(x, y);
  player_->PointerDown(x, y);
}

void DesktopApp::PenUp(int x, int y) {
  // A pan ends without any player call. A release with no press recorded, for example after lost
  // focus cancelled it, does nothing.
  if (panning_) {
    panning_ = false;
    return;
  }
  if (!pressed_) return;
  pressed_ = false;
  shell_->CapturePointer(false);
  player_->PointerUp(x, y);
  // Rollovers end when the pen leaves the screen.
  player_->PointerMove(-1, -1);
}

void DesktopApp::CheckLongPress() {
  // Fires once 600 ms of clock time have passed since the touch press with no release and no large
  // move. The menu then opens at the hold point.
  if (!holdPending_ || TickDiff(window_->clock().Now(), holdStart_) < kLongPressMs) return;
  holdPending_ = false;
  contextPoint_ = {holdX_, holdY_};
  player_->PointerMove(holdX_, holdY_);
  shell_->OpenContextMenu();
}

// ---- Commands ----

void DesktopApp::ApplyViewState(const ViewState& s) {
  player_->set_view_rect(s.viewRect);
  player_->set_scale_mode(s.scaleMode);
  // Both parts are set before ApplyView, so it works from the new rectangle and the new scale mode
  // together.
  player_->ApplyView(1);
}

PlayerMenuState DesktopApp::MenuState() {
  const LoadedMovie& movie = player_->level0();
  PlayerMenuState s;
  s.projector = projector_;
  // A movie whose header was read but which carries a nonzero error code counts as not loaded.
  s.movieLoaded = movie.header_parsed() && movie.error() == 0;
  s.level0Complete = s.movieLoaded && movie.complete();
  s.frameCount = movie.frame_count();
  s.currentFrame = player_->level0_current_frame();
  // True on the last frame of a complete movie: with 10 frames, frame 9 sets it.
  s.endTagRead = s.level0Complete && s.currentFrame >= s.frameCount - 1;
  s.playing = player_->level0_playing();
  s.looping = player_->level0_looping();
  s.zoomed = CurrentViewState().zoomed();
  // Only the low four bits of the scale mode are compared with kNoScale.
  s.noScale = (player_->scale_mode() & 0x0F) == kNoScale;
  s.quality = player_->quality();
  s.deviceFonts = player_->display_stage().device_fonts();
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
      // Close quits a projector; otherwise it resets the player and fills the window with white.
      if (projector_) {
        window_->RequestQuit();
      } else {
        player_->ResetAll();
        window_->FillWindow(RGBA{255, 255, 255, 255});
      }
      break;
    case kCmdCreateProjector: {
      // The suggested name is the last path part of the current address without its extension,
      // plus -projector. 'dir/game.qmv' gives 'game-projector', made absolute against the working
      // folder. A name that starts with its only dot, such as '.qmv', keeps it.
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
    case kCmdDeviceFonts: {
      DisplayStage& display = player_->display_stage();
      display.SetDeviceFonts(!display.device_fonts());
      DiagTrace("DeviceFonts %d\n", display.device_fonts() ? 1 : 0);
      break;
    }
    case kCmdPlay:
      // One command toggles between stopping and playing, according to the player's current state.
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

// Clears projector mode and the weak background before loading. currentUrl_ takes the new address
// even if the load fails; a failure is logged and shown in a message box.
void DesktopApp::OpenMovie(const std::string& url) {
  DiagTrace("LoadFile %s\n", url.c_str());
  player_->display_stage().stage().ForgetWeakBackground();
  currentUrl_ = url;
  projector_ = false;
  StartMovie start;
  start.kind = StartMovie::Kind::Url;
  start.url = url;
  if (Status loaded = LoadStartMovie(*player_, *loading_, start); !loaded.ok()) {
    DiagTrace("%s\n", loaded.error().what.c_str());
    dialogs_.ShowMessage(loaded.error().what);
  }
  window_->InvalidateWindow();
}

Status DesktopApp::CreateProjector(const std::string& target) {
  const LoadedMovie& movie = player_->level0();
  // Only a fully loaded movie can be written into a projector.
  if (!movie.complete()) return Error{"the movie is not completely loaded"};
  // The buffer holds the whole movie uncompressed: file-length bytes.
  return WriteProjector(executable_, movie.buffer().data(), static_cast<size_t>(movie.file_length()),
                        target);
}

// ---- Drawing the menus and dialogs ----

void DesktopApp::Render() {
  PlayerMenuState state = MenuState();
  shell_->Render(PresentMainMenu(state), PresentContextMenu(state),
                 [this](int command) { DoCommand(command); });
}

// Returns true when the script should stop: either the user answered yes, or no shell exists yet
// to ask.
bool DesktopApp::AskSlowScript() {
  static const char kQuestion[] =
      "A script in this movie has been running for a long time,\n"
      "and the player cannot respond while it runs.\n\n"
      "Stop the script?";
  // The question can come before the shell exists (a script of the first movie).
  if (!shell_) return true;
  return shell_->AskYesNo(kAppTitle, kQuestion);
}

}  // namespace

// A display counts as available only when DISPLAY or WAYLAND_DISPLAY is set to a non-empty value.
bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Returns nothing when there is no display or no window can be opened, so the caller can run
// another way. Returns 2 when the log file cannot be written, 0 when a running player took the
// movie, and otherwise the result of Run.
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
  // The handover is tried before this process listens. When a running player accepts it, this
  // process exits with 0 and never creates a window.
  if (SendToRunningInstance(socketPath, AbsoluteMovieAddress(cl.movie))) return 0;
  // If no server is returned, Run skips the handover checks.
  std::unique_ptr<SingleInstanceServer> instance = SingleInstanceServer::Listen(socketPath);

  Result<std::unique_ptr<DesktopWindow>> window =
      DesktopWindow::Create(title, kDefaultClientW, kDefaultClientH);
  if (!window.ok()) {
    err << "vesper: cannot open a window (" << window.error().what << "); playing without one\n";
    return std::nullopt;
  }
  DesktopApp app(executable, std::move(window.value()), std::move(instance), cl.deviceFonts);
  return app.Run(start, cl.quality, err);
}

}  // namespace vesper
