// The whole player on arbitrary bytes: they load as the level-0 movie of a headless
// player with its scripting, the player runs a few frame ticks (timelines, scripts, the
// renderer drawing into the window buffer) and is then torn down. URL loads that scripts
// ask for reach a fetcher that refuses everything, so no input touches files or the
// network.
#include <cstddef>
#include <cstdint>

#include "app/stage_painter.h"
#include "core/core_player.h"
#include "core/player_scripting.h"
#include "core/scripted_loading.h"
#include "core/stream_message_queue.h"
#include "core/url_loader.h"
#include "movie/loaded_movie.h"
#include "platform/headless/headless_host.h"
#include "platform/url_fetcher.h"

namespace {

class RefusingFetcher final : public vesper::UrlFetcher {
 public:
  bool Start(int, const vesper::FetchRequest&, vesper::StreamEvents&) override { return false; }
};

// A headless host whose scripts reach the slow-script question (answered "abort") after a
// few hundred thousand actions instead of 26 million, so endless loops cost an input
// little time.
class FuzzHost final : public vesper::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  int ScriptSliceMs() const override { return 5000; }
};

constexpr int kFrames = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesper;
  // A small fixed window keeps drawing cheap whatever frame size the movie declares.
  FuzzHost host(ClientSize{64, 48});
  CorePlayer player(host, host.clock());
  PlayerScripting scripting(player);
  host.set_player(&player);
  host.set_painter(MakeStagePainter(player));
  host.set_slow_script_answer(true);
  StreamMessageQueue queue;
  RefusingFetcher files, network;
  {
    UrlLoader loader(player, files, network, queue);
    ScriptedLoading loading(player, scripting, loader);
    player.GetLevel(0, false);
    player.PushLevelData(0, data, size);
    player.FinishLevelData(0);
    for (int i = 0; i < kFrames && !host.quit_requested(); ++i) {
      player.Tick(true);
      int interval = player.level0().frame_interval_ms();
      host.clock().Advance(interval > 0 ? interval : 1);
    }
  }
  return 0;
}
