/*
 * Runs one player session from a parsed command line. `RunPlayer` first handles file-type
 * registration, then tries the desktop player, and falls back to `RunHeadless` when `RunDesktop`
 * returns no status. `RunHeadless` sets up the log, trace, scripted events, host, player,
 * scripting and loading in dependency order, then loads the start movie. If no width was given, it
 * sizes the client from the movie header. It then ticks a counted number of frames on the host's
 * virtual clock, delivering scripted events before each tick and writing a PNG for each frame that
 * drew. Failures of the start movie or of registration return 1; log, event, PNG and snapshot
 * failures return 2.
 */
#include "app/player_app.h"

#include <fstream>
#include <memory>
#include <ostream>


#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/desktop_app.h"
#include "app/input_script.h"
#include "app/key_translation.h"
#include "app/log_file.h"
#include "app/network_loading.h"
#include "app/stage_painter.h"
#include "app/start_movie.h"
#include "base/diagnostics.h"
#include "core/core_player.h"
#include "core/display_stage.h"
#include "core/player_scripting.h"
#include "core/scripted_loading.h"
#include "movie/display_tree_dump.h"
#include "platform/freetype/fontconfig_font_service.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/png_file.h"
#include "platform/posix/code_page.h"
#include "platform/posix/file_types.h"
#include "platform/posix/folders.h"
#include "platform/posix/projector.h"
#include "platform/posix/system_readings.h"
#include "script/script_trace.h"

namespace vesper {

namespace {

// Delivers the scripted events of frame `frame`; returns the index of the first event of
// a later frame.
size_t DeliverEvents(CorePlayer& player, const std::vector<ScriptedEvent>& events, size_t next,
                     int frame, ModifierState& mods) {
  // Every event whose frame is at or before `frame` is delivered, including late ones. A single
  // forward pass works only because `RunHeadless` sorts events by frame first.
  for (; next < events.size() && events[next].frame <= frame; ++next) {
    const ScriptedEvent& e = events[next];
    switch (e.kind) {
      case ScriptedEvent::Kind::Down: player.PointerDown(e.x, e.y); break;
      case ScriptedEvent::Kind::Move: player.PointerMove(e.x, e.y); break;
      case ScriptedEvent::Kind::Up: player.PointerUp(e.x, e.y); break;
      case ScriptedEvent::Kind::Leave: player.PointerLeave(); break;
      case ScriptedEvent::Kind::KeyDown:
      case ScriptedEvent::Kind::KeyUp: {
        bool down = e.kind == ScriptedEvent::Kind::KeyDown;
        // Shift and Control are tracked from the scripted keys themselves. A key that
        // `TranslateVirtualKey` does not map sends no key event but still updates these modifiers.
        if (e.virtualKey == kVkShift) mods.shift = down;
        if (e.virtualKey == kVkControl) mods.control = down;
        if (std::optional<KeyEvent> key = TranslateVirtualKey(e.virtualKey, down, mods)) {
          player.KeyInput(*key);
        }
        break;
      }
      case ScriptedEvent::Kind::Char:
        // Each byte of the text is a separate character input. The bytes are read as unsigned char
        // so that values above 127 do not turn negative.
        for (unsigned char c : e.text) player.CharInput(c);
        break;
    }
  }
  return next;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // A path with no slash gives "."; a path directly under the root, such as "/vesper", gives an
  // empty string.
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// With --trace, every script trace text is one line on standard output.
class TraceOutput {
 public:
  // Installs a global trace sink that holds `out` by reference. The destructor removes it so it is
  // not left installed after `RunHeadless` returns.
  TraceOutput(bool enabled, std::ostream& out) : enabled_(enabled) {
    if (!enabled_) return;
    SetScriptTraceSink([&out](std::string_view text) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.put('\n');
      out.flush();
    });
  }
  ~TraceOutput() {
    if (enabled_) SetScriptTraceSink({});
  }

 private:
  bool enabled_;
};

}  // namespace

int RunHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  LogFile log(cl.logPath);
  TraceOutput traceOutput(cl.trace, out);
  if (log.failed(cl.logPath)) {
    err << "vesper: cannot write the log file '" << cl.logPath << "'\n";
    return 2;
  }
  std::vector<ScriptedEvent> events;
  if (!cl.eventsPath.empty()) {
    std::ifstream in(cl.eventsPath, std::ios::binary);
    if (!in) {
      err << "vesper: cannot read the events file '" << cl.eventsPath << "'\n";
      return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Result<std::vector<ScriptedEvent>> parsed = ParseInputScript(text);
    if (!parsed.ok()) {
      err << "vesper: " << parsed.error().what << "\n";
      return 2;
    }
    events = std::move(parsed.value());
    // A stable sort keeps events of the same frame in file order, so a scripted down before an up
    // on one frame stays in that order.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
  }
  if (!cl.pngDir.empty()) MakeFolder(cl.pngDir);

  const std::string executable = RunningExecutablePath();
  ClientSize client{cl.width.value_or(0), cl.height.value_or(0)};
  // Outlives the player, which draws with it.
  std::unique_ptr<FontconfigFontService> fonts;
  if (cl.deviceFonts) fonts = std::make_unique<FontconfigFontService>();
  HeadlessHost host(client, cl.pixelFormat);
  CorePlayer player(host, host.clock());
  PosixSystemReadings readings;
  IconvCodePage codePage;
  PlayerScripting scripting(player, PlatformServices{&readings, &codePage});
  if (fonts) {
    player.display_stage().SetFontService(fonts.get());
    player.display_stage().SetDeviceFonts(true);
  }
  host.set_player(&player);
  host.set_painter(MakeStagePainter(player));
  host.set_slow_script_answer(!cl.slowScriptContinue);
  host.set_executable_dir(FolderOf(executable));
  if (!cl.quality.empty()) player.SetQualityByName(cl.quality);
  NetworkLoading loading(player);
  ScriptedLoading scriptedLoading(player, scripting, loading.loader());

  if (Status loaded = LoadStartMovie(player, loading, ChooseStartMovie(cl.movie, executable));
      !loaded.ok()) {
    err << "vesper: " << loaded.error().what << "\n";
    return 1;
  }
  LoadedMovie& movie = player.level0();
  // Without an explicit width, the client takes the movie's frame size in pixels, or 0 x 0 when
  // the header did not parse, and the view is applied again.
  if (!cl.width) {
    int w = movie.header_parsed() ? movie.frame_rect().WidthPixels() : 0;
    int h = movie.header_parsed() ? movie.frame_rect().HeightPixels() : 0;
    host.set_client_size(ClientSize{w, h});
    player.ApplyView(2);
  }
  // Without --frames a headless run plays the movie's frames once.
  int frames = cl.frames.value_or(std::max(1, movie.frame_count()));
  ModifierState mods;
  size_t nextEvent = 0;
  for (int i = 0; i < frames && !host.quit_requested(); ++i) {
    nextEvent = DeliverEvents(player, events, nextEvent, i, mods);
    int drawsBefore = host.draws();
    // While data is still arriving, `BeforeTick` waits up to one frame interval of real time. The
    // virtual clock then advances by the same interval, so frame i runs at virtual time i times
    // the interval.
    loading.BeforeTick(movie.frame_interval_ms());
    player.Tick(true);
    host.clock().Advance(movie.frame_interval_ms());
    // A PNG is written only when this tick drew. The name carries the frame index, so frame 7
    // becomes "frame-00007.png", and gaps in the numbering mark frames that did not redraw.
    if (!cl.pngDir.empty() && host.draws() != drawsBefore && host.buffer()) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%05d.png", i);
      std::string error;
      if (!WritePng(cl.pngDir + name, *host.buffer(), host.GetClientSize().width,
                    host.GetClientSize().height, error)) {
        err << "vesper: " << error << "\n";
        return 2;
      }
    }
  }
  // The snapshot and the tree dump show the state after the last frame played.
  if (!cl.snapshotPath.empty()) {
    if (Status written = host.WriteSnapshot(cl.snapshotPath); !written.ok()) {
      err << "vesper: " << written.error().what << "\n";
      return 2;
    }
  }
  if (cl.dumpTree) DumpDisplayTree(player.display_stage().stage(), out);
  return 0;
}

int RunPlayer(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  if (cl.registerFileTypes) {
    if (Status registered = RegisterFileTypes(RunningExecutablePath()); !registered.ok()) {
      err << "vesper: " << registered.error().what << "\n";
      return 1;
    }
    out << "registered .qmv and .nmb for this user\n";
    return 0;
  }
  if (!cl.headless) {
    // An empty result means the desktop player did not run, so the headless player runs instead.
    std::optional<int> status = RunDesktop(cl, out, err);
    if (status) return *status;
  }
  return RunHeadless(cl, out, err);
}

}  // namespace vesper
