// The script side of URL loading for one player: requests that GetURL and GetURL2 make
// go to the loader's pending queue with their requester, and the loader asks back here
// for permissions (host commands, the request check of the sandbox), "asfunction:"
// calls, loaded text and where clip and level loads land in the display tree.
// Made after the player's scripting and loading and destroyed before either.
#pragma once

#include <memory>
#include <vector>

#include "core/url_load_hooks.h"
#include "script/action_stage.h"
#include "script/data_requests.h"
#include "script/clip/display_clip_loading.h"
#include "script/security.h"

namespace vesper {

class ActionInterpreter;
class CorePlayer;
class PlayerScripting;
class ScriptRuntime;
class UrlLoader;

class ScriptLoadTarget;

class ScriptedLoading final : public ScriptLoadHooks, public DataRequestSink {
 public:
  ScriptedLoading(CorePlayer& player, PlayerScripting& scripting, UrlLoader& loader);
  ~ScriptedLoading() override;
  ScriptedLoading(const ScriptedLoading&) = delete;
  ScriptedLoading& operator=(const ScriptedLoading&) = delete;

  // A request of the running script, queued with the running movie as its requester.
  void Enqueue(const UrlRequest& request);

  // ScriptLoadHooks
  bool HostCommandsPermitted(const std::string& url, const UrlRequester& requester) override;
  bool AllowRequest(const std::string& url, uint32_t flags, const UrlRequester& requester) override;
  bool AllowFinalUrl(const std::string& finalUrl, uint32_t flags, const UrlRequester& requester) override;
  void CallAsFunction(const std::string& name, const std::string& argument,
                      const UrlRequester& requester) override;
  std::string ConvertLoadedText(const std::string& text, int requesterVersion) override;
  void DeliverLevelVariables(LoadedMovie& level, const std::string& text) override;

  // DataRequestSink: LoadVars and XML requests.
  bool AllowObjectLoad(const std::string& url, const SecurityOrigin* origin) override;
  void QueueDataRequest(DataRequest request) override;

 private:
  bool Check(const std::string& url, uint32_t flags, const UrlRequester& requester);
  // An import from the network: library `slot` loads from `url`.
  bool LoadLibrary(int slot, const std::string& url, LoadedMovie& importer);

  CorePlayer& player_;
  ScriptRuntime& rt_;
  ActionInterpreter& interpreter_;
  PlayerScripting& scripting_;
  UrlLoader& loader_;
  DisplayClipLoading clips_;
  // This player never leaves mode 0 (always allowed); the other modes are there for a
  // host that embeds the player in a page.
  ScriptAccessMode scriptAccess_ = ScriptAccessMode::Always;
  // Object loads still under way; their objects are let go before the runtime closes.
  std::vector<std::weak_ptr<ScriptLoadTarget>> loadTargets_;
  DataLoadClasses dataLoads_;
};

}  // namespace vesper
