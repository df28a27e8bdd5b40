// What URL loading needs from the display tree and the script runtime. The loader does
// the fetching, ordering, sniffing and level work itself; these interfaces are where it
// hands results to clips and script objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/clip/clip_load_hooks.h"

namespace vesper {

class LoadedMovie;

// Who asked for a load: the movie whose actions made the request.
struct UrlRequester {
  int version = 0;
  std::string movieUrl;  // the requesting movie's URL; its domain is the security context
};

// A script object that receives a load (LoadVars, XML, a Sound object, ...).
class StreamTargetObject {
 public:
  virtual ~StreamTargetObject() = default;
  // The status line of an HTTP response, before any data.
  virtual void OnHttpStatus(int status) {}
  // "_bytesLoaded" and "_bytesTotal".
  virtual void SetBytesLoaded(int64_t bytes) {}
  virtual void SetBytesTotal(int64_t bytes) {}
  // "onData": the loaded text, or nullptr for undefined (the load failed).
  virtual void OnData(const std::string* text) = 0;
  // A Sound object: its library slot number, and "onLoad" with success or failure.
  virtual bool IsSound() const { return false; }
  virtual int SoundSlot() const { return -1; }
  virtual void OnSoundLoad(bool success) {}
};

// The remoting call whose response a remoting stream (flag 0x200) carries.
class RemotingCall {
 public:
  virtual ~RemotingCall() = default;
  virtual void OnResponseBytes(const uint8_t* data, size_t size) = 0;
  virtual void OnResponseComplete() = 0;
  // "HTTP: Status 404" or "HTTP: Failed".
  virtual void OnFailed(const std::string& description) = 0;
};

// The pending companion-product download object.
class ProductDownloadTarget {
 public:
  virtual ~ProductDownloadTarget() = default;
  virtual void SetData(std::vector<uint8_t> bytes) = 0;
  virtual void SetPosition(int64_t bytes) = 0;
  virtual void SetLength(int64_t bytes) = 0;
};

// The script runtime's part: permissions, security, function calls and variables.
class ScriptLoadHooks {
 public:
  virtual ~ScriptLoadHooks() = default;
  // "HQCommand:" requests and "...script:" browser URLs (`url` is the request's).
  virtual bool HostCommandsPermitted(const std::string& url, const UrlRequester& requester) {
    return true;
  }
  // The sandbox check a queued request must pass; `flags` are the request's stream flags
  // (variable loads are held to the requester's domain, movie loads are not).
  virtual bool AllowRequest(const std::string& url, uint32_t flags, const UrlRequester& requester) {
    return true;
  }
  // A redirected stream's final URL, checked against the requester's security context.
  virtual bool AllowFinalUrl(const std::string& finalUrl, uint32_t flags, const UrlRequester& requester) {
    return true;
  }
  // "asfunction:name,argument".
  virtual void CallAsFunction(const std::string& name, const std::string& argument,
                              const UrlRequester& requester) {}
  // Text for requesters of version 6 and up (code page handling).
  virtual std::string ConvertLoadedText(const std::string& text, int requesterVersion) {
    return text;
  }
  // Variables loaded into a level's root timeline.
  virtual void DeliverLevelVariables(LoadedMovie& level, const std::string& text) {}
  // The base for relative addresses set by the host ("" when none; "." means the
  // requesting movie's own URL).
  virtual std::string BaseUrl() { return {}; }
  virtual ProductDownloadTarget* ProductDownload() { return nullptr; }
};

}  // namespace vesper
