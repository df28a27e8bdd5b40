/*
 * Groups loaded movies into security domains and checks cross-domain access and outgoing requests.
 * SecurityManager owns every domain and origin. OriginFor looks up or creates an origin, matching
 * its URL to a domain by EntryMatchesDomain. Origins and domains are reference counted, and a
 * count reaching zero calls Forget, which unlinks and deletes the object. Deleting an origin
 * releases its domain, so an unheld domain follows it. DomainAdmits and CheckRequest apply the
 * domain strings from DomainOf, comparing them without regard to case.
 */
#include "script/security.h"

#include <algorithm>

#include "base/ascii.h"

namespace vesper {

namespace {

// Host text of a URL with a listed scheme. It ends at the first "/" and also at "?", "#"
// and "\", and drops user information before "@", so that text which is not the host the
// request goes to ("http://127.0.0.1#.example.com/") cannot pose as another domain.
std::string_view HostOfListed(std::string_view url) {
  std::string_view rest = url.substr(url.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  // The last colon is taken and removed only when all that follows it is digits; an empty port, as
  // in "host:", also counts and is dropped.
  size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos) {
    std::string_view port = rest.substr(colon + 1);
    if (std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      rest = rest.substr(0, colon);
  }
  return rest;
}

std::string DomainOfHost(std::string_view host, bool fullHost) {
  size_t dots = std::count(host.begin(), host.end(), '.');
  bool letter = std::any_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  bool percent = host.find('%') != std::string_view::npos;
  if (dots >= 2 && letter && !percent && !fullHost) return std::string(host.substr(host.find('.') + 1));
  return std::string(host);
}

}  // namespace

bool IsReservedAddress(std::string_view url) { return AsciiStartsWithIgnoreCase(url, kSettingsAddress); }

std::string DomainOf(const UrlParts& url, bool fullHost) {
  // A network path compares by its host, a listed scheme by the host text found in its URL, and
  // any other URL only by its full text.
  if (url.kind == UrlType::NetworkPath) return DomainOfHost(url.host, fullHost);
  if (HasListedScheme(url.full)) return DomainOfHost(HostOfListed(url.full), fullHost);
  return url.full;
}

std::string DomainOf(std::string_view url, bool fullHost) { return DomainOf(SplitUrl(url), fullHost); }

bool SameDomain(const UrlParts& a, const UrlParts& b) {
  return AsciiEqualsIgnoreCase(DomainOf(a), DomainOf(b));
}

bool EntryMatchesDomain(const UrlParts& entry, const SecurityDomain& d) {
  bool entryIsSettings = IsReservedAddress(entry.full);
  // The settings domain and settings entries match only each other, so no allowDomain entry can
  // open a normal domain to the privileged one, or the reverse.
  if (d.privileged || entryIsSettings) return d.privileged && entryIsSettings;
  if (d.url.kind != UrlType::File) {
    // Entries must be network URLs, either with a listed scheme or as a network path; a file or
    // unknown-scheme entry never matches a network domain.
    if (!HasListedScheme(entry.full) && entry.kind != UrlType::NetworkPath) return false;
    return SameDomain(entry, d.url);
  }
  // All local movies share one domain.
  return entry.kind == UrlType::File;
}

bool DomainAdmits(const SecurityDomain* current, const SecurityDomain* other) {
  // The same pointer, including two nulls, is always admitted before the null checks below run.
  if (current == other) return true;
  if (!other || !current) return false;
  // Only privileged code may touch the privileged domain. Local-file code may touch any other
  // domain. Otherwise the other domain must have listed the current one through allowDomain.
  if (other->privileged) return current->privileged;
  if (current->url.kind == UrlType::File) return true;
  for (const UrlParts& entry : other->allowed)
    if (EntryMatchesDomain(entry, *current)) return true;
  return false;
}

void SecurityDomain::Release() {
  if (--refs_ == 0 && manager_) manager_->Forget(this);
}

void SecurityOrigin::Release() {
  if (--refs_ == 0 && manager_) manager_->Forget(this);
}

SecurityManager::~SecurityManager() {
  // Set first, so that releases made during teardown reach Forget and return at once instead of
  // erasing from the vectors being walked here.
  tearingDown_ = true;
  for (SecurityOrigin* o : origins_) {
    if (o->domain) o->domain->Release();
    delete o;
  }
  // Domains are freed after all origins, and onDomainFreed still runs for each one so the runtime
  // can drop its global object.
  for (SecurityDomain* d : domains_) {
    if (onDomainFreed) onDomainFreed(*d);
    delete d;
  }
}

void SecurityManager::Forget(SecurityOrigin* o) {
  if (tearingDown_) return;
  origins_.erase(std::remove(origins_.begin(), origins_.end(), o), origins_.end());
  // The domain pointer is read before the origin is deleted, then released last, since that
  // release may free the domain through the other Forget.
  SecurityDomain* d = o->domain;
  delete o;
  if (d) d->Release();
}

void SecurityManager::Forget(SecurityDomain* d) {
  if (tearingDown_) return;
  domains_.erase(std::remove(domains_.begin(), domains_.end(), d), domains_.end());
  if (onDomainFreed) onDomainFreed(*d);
  delete d;
}

SecurityOrigin* SecurityManager::MakeOrigin(const UrlParts& url, SecurityDomain* domain, int version) {
  auto* o = new SecurityOrigin;
  o->manager_ = this;
  o->url = url;
  o->domain = domain;
  o->version = version;
  // The new origin holds one count on its domain but starts with none of its own; a caller that
  // never retains it leaves it in the list until teardown.
  domain->Retain();
  origins_.push_back(o);
  return o;
}

SecurityOrigin* SecurityManager::SettingsOrigin(int version) {
  if (!settingsOrigin_) {
    auto* d = new SecurityDomain;
    d->manager_ = this;
    d->url = SplitUrl(kSettingsAddress);
    d->privileged = true;
    domains_.push_back(d);
    settingsOrigin_ = MakeOrigin(d->url, d, version);
    // The origin's extra count, together with the count it holds on its domain, keeps both alive
    // until the destructor, so Forget is never reached for them.
    settingsOrigin_->Retain();  // lives as long as the manager
  }
  return settingsOrigin_;
}

SecurityOrigin* SecurityManager::OriginFor(std::string_view text, int version) {
  if (IsReservedAddress(text)) return SettingsOrigin(version);
  for (SecurityOrigin* o : origins_)
    if (!o->neutral && o->url.full == text) return o;
  UrlParts url = SplitUrl(text);
  SecurityDomain* domain = nullptr;
  // The first domain, in creation order, whose URL matches decides; when none matches, the URL
  // starts a new domain of its own.
  for (SecurityDomain* d : domains_)
    if (EntryMatchesDomain(url, *d)) { domain = d; break; }
  if (!domain) {
    domain = new SecurityDomain;
    domain->manager_ = this;
    domain->url = url;
    domains_.push_back(domain);
  }
  return MakeOrigin(url, domain, version);
}

SecurityOrigin* SecurityManager::NeutralOriginFor(std::string_view text, int version) {
  for (SecurityOrigin* o : origins_)
    if (o->neutral && o->url.full == text) return o;
  SecurityOrigin* base = OriginFor(text, version);
  // The neutral origin copies the base origin's URL and domain and takes its own count on the
  // domain, which keeps the domain alive if the base origin goes.
  SecurityOrigin* o = MakeOrigin(base->url, base->domain, version);
  o->neutral = true;
  // When OriginFor has just created the base origin, nothing holds it; the retain-and-release pair
  // brings its count to zero, so Forget deletes it and releases its domain once.
  if (base->refs() == 0) {
    base->Retain();
    base->Release();  // an origin nobody holds goes again
  }
  return o;
}

bool SecurityManager::AllowDomain(SecurityDomain* domain, const std::vector<std::string>& entries) {
  if (!domain) return false;
  bool added = false;
  for (const std::string& e : entries) {
    std::string text = e.find(':') == std::string::npos ? "http://" + e : e;
    domain->allowed.push_back(SplitUrl(text));
    added = true;
  }
  // False for a null domain or an empty list; entries are never checked or deduplicated.
  return added;
}

namespace {

// Makes a relative URL absolute against a base URL: "/x" keeps the base's scheme and host,
// anything else replaces the base's last path segment.
std::string ResolveAgainst(std::string_view base, std::string_view rel) {
  if (base.empty()) return std::string(rel);
  size_t schemeEnd = base.find("://");
  if (!rel.empty() && rel[0] == '/' && schemeEnd != std::string_view::npos) {
    size_t hostEnd = base.find('/', schemeEnd + 3);
    return std::string(base.substr(0, hostEnd)) + std::string(rel);
  }
  size_t cut = base.find_first_of("?#");
  std::string_view path = base.substr(0, cut);
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos || (schemeEnd != std::string_view::npos && slash < schemeEnd + 3))
    return std::string(path) + "/" + std::string(rel);
  return std::string(path.substr(0, slash + 1)) + std::string(rel);
}

// A URL is absolute when a scheme ends before its path, query or fragment starts: a
// relative "next?to=http://x/" carries a ':' in its query and is still relative.
bool StartsWithScheme(std::string_view url) {
  size_t stop = url.find_first_of(":/?#");
  return stop != std::string_view::npos && stop > 0 && url[stop] == ':';
}

}  // namespace

bool CheckRequest(std::string_view url, const SecurityOrigin* origin, bool enforce,
                  std::string_view base, const std::function<void(const std::string&)>& trace) {
  // Requests are allowed without a check when enforcement is off, no origin is given, or the
  // origin is a local file.
  if (!enforce || !origin || origin->url.kind == UrlType::File) return true;
  std::string absolute(url);
  if (!StartsWithScheme(absolute)) {
    absolute = ResolveAgainst(base, url);
    // A URL that is still relative after resolving, for instance because the base is empty, is let
    // through.
    if (!StartsWithScheme(absolute)) return true;
  }
  UrlParts target = SplitUrl(absolute);
  if (HasListedScheme(absolute) && SameDomain(target, origin->url)) return true;
  if (trace)
    trace("[security] Blocking insecure request for " + absolute + " requested by " +
          origin->url.full + "\n");
  return false;
}

bool ScriptAccessAllowed(ScriptAccessMode mode, const std::function<EmbeddingPageAnswer()>& askHost,
                         std::string_view level0Url) {
  switch (mode) {
    case ScriptAccessMode::Always: return true;
    case ScriptAccessMode::Never: return false;
    case ScriptAccessMode::AskHost: {
      // Without a host callback, the AskHost mode refuses.
      if (!askHost) return false;
      EmbeddingPageAnswer answer = askHost();
      // An address from the embedding page is compared by domain with the level-0 movie's URL; a
      // plain yes without an address allows, and a refusal denies.
      if (answer.kind == EmbeddingPageAnswer::Address)
        return SameDomain(SplitUrl(answer.address), SplitUrl(level0Url));
      return answer.kind == EmbeddingPageAnswer::AllowedNoAddress;
    }
  }
  return false;
}

std::string HostCommandTrace(bool permitted, std::string_view command) {
  return std::string(permitted ? "[Security] HQCommand permitted: " : "[Security] HQCommand halted: ") +
         std::string(command) + "\n";
}

std::string ScriptUrlTrace(bool permitted, std::string_view url) {
  return std::string(permitted ? "[Security] Script URL permitted: " : "[Security] Script URL halted: ") +
         std::string(url) + "\n";
}

}  // namespace vesper
