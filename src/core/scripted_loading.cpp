/*
 * Wires script-driven URL loading into one player. The constructor installs this object as the
 * loader's script hooks, its clip loading helper as the clip hooks, a sink for the bridge's URL
 * requests and the stage's network library loader; the destructor removes them after detaching any
 * load targets still alive. Script requests become GetUrlRequests stamped with the running movie's
 * version and URL as requester. The loader's request and redirect checks, and library loads, all
 * go through Check, which applies the sandbox request check; asfunction calls and loaded text
 * conversion run here too.
 */
#include "core/scripted_loading.h"

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "core/core_player.h"
#include "core/display_stage.h"
#include "core/script_load_target.h"
#include "core/player_scripting.h"
#include "core/url_loader.h"
#include "script/action_interpreter.h"
#include "script/action_opcodes.h"
#include "script/clip/display_script_bridge.h"
#include "script/loaded_variables.h"
#include "script/native_table.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

void TraceText(const std::string& text) { DiagTrace("%s", text.c_str()); }

}  // namespace

ScriptedLoading::ScriptedLoading(CorePlayer& player, PlayerScripting& scripting, UrlLoader& loader)
    : player_(player),
      rt_(scripting.runtime()),
      interpreter_(scripting.interpreter()),
      scripting_(scripting),
      loader_(loader),
      clips_(scripting.bridge().player(), scripting.bridge(), scripting.runtime()),
      dataLoads_(scripting.runtime(), *this) {
  // Installs a trace sink only when none is set, so an existing one is kept.
  if (!rt_.trace) rt_.trace = TraceText;
  loader_.set_clip_hooks(&clips_);
  loader_.set_script_hooks(this);
  scripting_.bridge().set_url_request_sink([this](UrlRequest r) { Enqueue(r); });
  player_.display_stage().set_network_library_loader([this](int slot, const std::string& url, LoadedMovie& importer) {
    return LoadLibrary(slot, url, importer);
  });
}

ScriptedLoading::~ScriptedLoading() {
  // Targets still held by pending loads let go of their script objects now, while the runtime
  // exists; expired ones are skipped.
  for (const std::weak_ptr<ScriptLoadTarget>& weak : loadTargets_)
    if (std::shared_ptr<ScriptLoadTarget> target = weak.lock()) target->Detach();
  player_.display_stage().set_network_library_loader({});
  scripting_.bridge().set_url_request_sink({});
  loader_.set_script_hooks(nullptr);
  loader_.set_clip_hooks(nullptr);
}

void ScriptedLoading::Enqueue(const UrlRequest& request) {
  GetUrlRequest r;
  r.url = request.url;
  r.targetName = request.window;
  r.flags = request.flags;
  // Only method value 2 with a non-empty body carries post data.
  if ((request.flags & kGetUrl2MethodMask) == 2 && !request.body.empty()) {
    r.postData = std::vector<uint8_t>(request.body.begin(), request.body.end());
  }
  // With no running origin the requester falls back to the runtime's version and level 0's URL.
  const SecurityOrigin* origin = rt_.currentOrigin();
  r.requester.version = origin ? origin->version : rt_.RunningVersion();
  r.requester.movieUrl = origin ? origin->url.full : loader_.LevelUrl(0);
  loader_.QueueURL(std::move(r));
}

bool ScriptedLoading::LoadLibrary(int slot, const std::string& url, LoadedMovie& importer) {
  // The importing movie, not the running script, is the requester.
  UrlRequester requester{importer.version(), importer.url()};
  if (!Check(url, kStreamLibrary, requester)) return false;
  // A zero from LoadFile counts as failure.
  return loader_.LoadFile(url, UrlTarget::Level(slot), std::nullopt, std::nullopt, kStreamLibrary,
                          requester) != 0;
}

bool ScriptedLoading::HostCommandsPermitted(const std::string& url, const UrlRequester& requester) {
  // Permission depends only on the access mode and level 0's URL; url and requester only choose
  // the trace line.
  bool permitted = ScriptAccessAllowed(scriptAccess_, {}, loader_.LevelUrl(0));
  // A case-insensitive "HQCommand:" prefix of 10 characters is traced as a host command with the
  // prefix stripped; any other URL is traced as a script URL.
  if (url.size() >= 10 && AsciiEqualsIgnoreCase(std::string_view(url).substr(0, 10), "HQCommand:")) {
    TraceText(HostCommandTrace(permitted, std::string_view(url).substr(10)));
  } else {
    TraceText(ScriptUrlTrace(permitted, url));
  }
  return permitted;
}

bool ScriptedLoading::Check(const std::string& url, uint32_t flags, const UrlRequester& requester) {
  // The settings pages' address never comes from outside.
  if (IsReservedAddress(url)) return false;
  // An empty requester URL skips the sandbox check entirely.
  if (requester.movieUrl.empty()) return true;  // the player's own start movie
  // Only the origin's address and kind matter to the check: a record of our own keeps
  // the security manager's registry free of requesters that are no movie.
  SecurityOrigin origin;
  origin.url = SplitUrl(requester.movieUrl);
  origin.version = requester.version;
  std::string base = loader_.LevelUrl(0);
  // When level 0 has no URL, the requester's own URL is the base.
  if (base.empty()) base = requester.movieUrl;
  // Variable loads, and imports of movies of version 6 and up, keep to the requester's
  // domain (also after a redirect); movie and sound loads go anywhere.
  const bool import = (flags & kStreamLibrary) && !(flags & kStreamSound) && requester.version >= 6;
  const bool enforce = (flags & kStreamVariables) || import;
  return CheckRequest(url, &origin, enforce, base, TraceText);
}

bool ScriptedLoading::AllowRequest(const std::string& url, uint32_t flags, const UrlRequester& requester) {
  return Check(url, flags, requester);
}

bool ScriptedLoading::AllowFinalUrl(const std::string& finalUrl, uint32_t flags,
                                    const UrlRequester& requester) {
  // The URL after redirects gets the same rules as the first request.
  return Check(finalUrl, flags, requester);
}

void ScriptedLoading::CallAsFunction(const std::string& name, const std::string& argument,
                                     const UrlRequester& requester) {
  DisplayScriptBridge& bridge = scripting_.bridge();
  ScriptClip* root = bridge.LevelRoot(0);
  // Without a level 0 root object there is nothing to call on.
  if (!root || !root->Object()) return;
  bridge.EnterScript();
  {
    // The function is looked up as the requesting movie would see it from level 0.
    SecurityOrigin* origin = requester.movieUrl.empty()
                                 ? root->Origin()
                                 : rt_.security().OriginFor(requester.movieUrl, requester.version);
    // Retained before the scope opens and released after it closes, so the origin outlives the
    // call.
    if (origin) origin->Retain();
    {
      ScriptRuntime::OriginScope scope(rt_, origin);
      ScriptValue function;
      // Only an object value found under the name is called, with level 0's root as this and the
      // argument as one string.
      if (interpreter_.LookupVariable(root, name, function) && function.IsObject()) {
        ScriptValue arg = ScriptValue::String(argument);
        ScriptValue result;
        rt_.CallFunction(function, rt_.ClipValue(root->Object()), {&arg, 1}, result);
      }
    }
    if (origin) origin->Release();
  }
  bridge.LeaveScript();
}

std::string ScriptedLoading::ConvertLoadedText(const std::string& text, int requesterVersion) {
  // Requesters below version 6 get the text unchanged.
  if (requesterVersion < 6) return text;
  return vesper::ConvertLoadedText(text, UseCodepage(rt_));
}

void ScriptedLoading::DeliverLevelVariables(LoadedMovie& level, const std::string& text) {
  clips_.DeliverLevelVariables(level, text);
}

bool ScriptedLoading::AllowObjectLoad(const std::string& url, const SecurityOrigin* origin) {
  // Refused without an origin; otherwise the domain rule is always enforced.
  if (!origin) return false;
  if (IsReservedAddress(url)) return false;
  std::string base = loader_.LevelUrl(0);
  if (base.empty()) base = origin->url.full;
  return CheckRequest(url, origin, true, base, TraceText);
}

void ScriptedLoading::QueueDataRequest(DataRequest request) {
  GetUrlRequest r;
  r.url = std::move(request.url);
  r.targetName = std::move(request.window);
  r.flags = request.flags;
  // Only a post carries the body, content type and header lines, each header written as "name:
  // value".
  if (request.post) {
    r.postData = std::vector<uint8_t>(request.body.begin(), request.body.end());
    r.contentType = request.headers.contentType;
    for (const HeaderLine& h : request.headers.lines) r.headerLines.push_back(h.name + ": " + h.value);
  }
  if (request.target.IsObject()) {
    auto target = std::make_shared<ScriptLoadTarget>(rt_, scripting_.bridge(), std::move(request.target));
    // Expired entries are pruned on each new object load, so the list does not grow with finished
    // loads.
    std::erase_if(loadTargets_, [](const std::weak_ptr<ScriptLoadTarget>& w) { return w.expired(); });
    loadTargets_.push_back(target);
    r.targetObject = std::move(target);
  } else if (request.discardResponse) {
    r.targetObject = std::make_shared<DiscardLoadTarget>();
    r.flags |= kStreamVariables;
  }
  // The requester is chosen the same way as in Enqueue.
  const SecurityOrigin* origin = rt_.currentOrigin();
  r.requester.version = origin ? origin->version : rt_.RunningVersion();
  r.requester.movieUrl = origin ? origin->url.full : loader_.LevelUrl(0);
  loader_.QueueURL(std::move(r));
}

}  // namespace vesper
