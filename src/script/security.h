#pragma once
// Security domains and origins. Every loaded movie has an origin (its URL and version);
// origins are grouped into domains (the server part of the URL); each domain has its own
// global object, class registry and allowDomain list.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/url_components.h"
#include "script/script_value.h"

namespace vesper {

class ScriptObject;
class ScriptRuntime;
class SecurityManager;

// The address of the player's own settings pages. It has no scheme any fetcher knows, and
// the loader refuses it (IsReservedAddress), so no load from outside can make a movie of
// the privileged domain.
inline constexpr std::string_view kSettingsAddress = "vesper-internal:settings/";

bool IsReservedAddress(std::string_view url);

// Domain string of a URL: the host of a listed scheme without its first label when it
// has two dots or more, a letter and no "%"; a network path as http://host/; any other
// URL is its own domain.
std::string DomainOf(const UrlParts& url, bool fullHost = false);
std::string DomainOf(std::string_view url, bool fullHost = false);
bool SameDomain(const UrlParts& a, const UrlParts& b);

class SecurityDomain {
 public:
  UrlParts url;  // of the first URL that made the domain
  bool privileged = false;
  ScriptObject* globalObject = nullptr;  // held by an other-reference
  // Object.registerClass: export name -> constructor; made on first use. A collector root.
  std::unique_ptr<std::unordered_map<std::string, ScriptValue>> classRegistry;
  std::vector<UrlParts> allowed;  // System.security.allowDomain entries, in call order

  void Retain() { ++refs_; }
  void Release();
  uint32_t refs() const { return refs_; }

 private:
  friend class SecurityManager;
  SecurityManager* manager_ = nullptr;
  uint32_t refs_ = 0;
};

class SecurityOrigin {
 public:
  UrlParts url;
  SecurityDomain* domain = nullptr;  // counted
  int version = 0;
  bool neutral = false;  // JPEG and sound movies: open to all, running them keeps the origin

  void Retain() { ++refs_; }
  void Release();
  uint32_t refs() const { return refs_; }

 private:
  friend class SecurityManager;
  SecurityManager* manager_ = nullptr;
  uint32_t refs_ = 0;
};

// Does allowed entry `entry` match domain `d`?
bool EntryMatchesDomain(const UrlParts& entry, const SecurityDomain& d);
// May code of domain `current` touch objects of domain `other`?
bool DomainAdmits(const SecurityDomain* current, const SecurityDomain* other);

class SecurityManager {
 public:
  SecurityManager() = default;
  ~SecurityManager();
  SecurityManager(const SecurityManager&) = delete;
  SecurityManager& operator=(const SecurityManager&) = delete;

  // The origin for a movie URL, returned with no reference added (holders retain it).
  SecurityOrigin* OriginFor(std::string_view url, int version);
  // A neutral origin for a movie made from JPEG or sound data.
  SecurityOrigin* NeutralOriginFor(std::string_view url, int version);
  SecurityOrigin* SettingsOrigin(int version = 6);

  // allowDomain: appends each entry (with "http://" put in front when it holds no ":").
  // True when at least one entry was added.
  bool AllowDomain(SecurityDomain* domain, const std::vector<std::string>& entries);

  const std::vector<SecurityDomain*>& domains() const { return domains_; }
  const std::vector<SecurityOrigin*>& origins() const { return origins_; }

  // Called before a domain is freed, so the runtime can release its global object.
  std::function<void(SecurityDomain&)> onDomainFreed;

 private:
  friend class SecurityDomain;
  friend class SecurityOrigin;
  void Forget(SecurityDomain* d);
  void Forget(SecurityOrigin* o);
  SecurityOrigin* MakeOrigin(const UrlParts& url, SecurityDomain* domain, int version);

  std::vector<SecurityDomain*> domains_;  // creation order
  std::vector<SecurityOrigin*> origins_;
  SecurityOrigin* settingsOrigin_ = nullptr;  // held for the manager's life
  bool tearingDown_ = false;
};

// Request check for loads of variables, XML, sockets and imports. `base` makes a relative
// URL absolute. `trace` receives the refusal text.
bool CheckRequest(std::string_view url, const SecurityOrigin* origin, bool enforce,
                  std::string_view base, const std::function<void(const std::string&)>& trace);

// Permission for host commands and script URLs.
enum class ScriptAccessMode { Always = 0, Never = 1, AskHost = 2 };
struct EmbeddingPageAnswer {
  enum Kind { Refused, AllowedNoAddress, Address } kind = Refused;
  std::string address;
};
bool ScriptAccessAllowed(ScriptAccessMode mode, const std::function<EmbeddingPageAnswer()>& askHost,
                         std::string_view level0Url);
std::string HostCommandTrace(bool permitted, std::string_view command);
std::string ScriptUrlTrace(bool permitted, std::string_view url);

}  // namespace vesper
