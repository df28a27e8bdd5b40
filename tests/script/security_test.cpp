// Domains, origins, the object sandbox, allowDomain and the request check.

#include <gtest/gtest.h>

#include "fake_clips.h"
#include "script/allow_domain.h"
#include "script/conversions.h"
#include "script/security.h"
#include "script_test_support.h"

namespace vesper {
namespace {

using testing::MakeNative;
using testing::MakeObject;

// DomainOf drops the first label of a name with three or more labels, but keeps dotted-quad
// addresses, percent-encoded hosts and two-label names whole. Text without a known scheme, or with
// schemes such as rtmpt and file, is returned as given. Passing true returns the full host
// instead.
TEST(DomainOf, TakesTheServerPartOfAUrl) {
  struct Case {
    const char* url;
    const char* domain;
    const char* fullHost;
  };
  const Case cases[] = {
      {"http://a.b.c/movie.qmv", "b.c", "a.b.c"},
      {"http://a.b.c:8080/movie.qmv", "b.c", "a.b.c"},
      {"http://b.c/movie.qmv", "b.c", "b.c"},
      {"HTTPS://WWW.Example.COM", "Example.COM", "WWW.Example.COM"},
      {"http://a.b.c.d/", "b.c.d", "a.b.c.d"},
      {"http://10.0.0.1/x", "10.0.0.1", "10.0.0.1"},
      {"http://10.1.2.3:80/", "10.1.2.3", "10.1.2.3"},
      {"http://a%2eb.c.d/", "a%2eb.c.d", "a%2eb.c.d"},
      {"ftp://ftp.gnu.org/pub", "gnu.org", "ftp.gnu.org"},
      {"rtmp://media.site.org:1935/app", "site.org", "media.site.org"},
      {"localhost", "localhost", "localhost"},
      {"rtmpt://media.site.org/app", "rtmpt://media.site.org/app", "rtmpt://media.site.org/app"},
      {"file:///C|/movies/a.qmv", "file:///C|/movies/a.qmv", "file:///C|/movies/a.qmv"},
      {"movies/a.qmv", "movies/a.qmv", "movies/a.qmv"},
      {"\\\\files.corp.example\\share\\a.qmv", "corp.example", "files.corp.example"},
      {"//files.corp.example/share/a.qmv", "corp.example", "files.corp.example"},
      {"\\\\192.168.1.2\\share\\a.qmv", "\\\\192.168.1.2\\share\\a.qmv", "\\\\192.168.1.2\\share\\a.qmv"},
      // Text that is not the host the request reaches cannot pose as another domain.
      {"http://localhost:8080#.good.com/", "localhost", "localhost"},
      {"http://evil?.good.com/", "evil", "evil"},
      {"http://evil\\.good.com/", "evil", "evil"},
      {"http://x@a.good.com/", "good.com", "a.good.com"},
      {"http://a.good.com@evil.org/", "evil.org", "evil.org"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DomainOf(c.url), c.domain) << c.url;
    EXPECT_EQ(DomainOf(c.url, true), c.fullHost) << c.url;
  }
  // SameDomain ignores case and port: a.b.c and B.C:81 both reduce to b.c.
  EXPECT_TRUE(SameDomain(SplitUrl("http://a.b.c/"), SplitUrl("http://B.C:81/x")));
  EXPECT_FALSE(SameDomain(SplitUrl("http://b.c/"), SplitUrl("http://d.e/")));
}

TEST(SecurityManager, OriginsAndDomainsAreSharedByUrlAndDomain) {
  SecurityManager m;
  // The second argument is the movie's version (5, 6 and 7 appear in these tests).
  SecurityOrigin* a = m.OriginFor("http://a.b.c/one.qmv", 6);
  EXPECT_EQ(m.OriginFor("http://a.b.c/one.qmv", 6), a) << "same URL, same origin";
  SecurityOrigin* b = m.OriginFor("http://b.c/two.qmv", 6);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->domain, b->domain) << "a.b.c and b.c share the domain b.c";
  SecurityOrigin* c = m.OriginFor("http://d.e/three.qmv", 6);
  EXPECT_NE(c->domain, a->domain);
  SecurityOrigin* f1 = m.OriginFor("file:///C|/one.qmv", 6);
  SecurityOrigin* f2 = m.OriginFor("file:///D|/two.qmv", 6);
  EXPECT_EQ(f1->domain, f2->domain) << "all local movies share one domain";
  // The three domains are b.c, d.e and the one shared by local files.
  EXPECT_EQ(m.domains().size(), 3u);

  // Only an address starting with kSettingsAddress reaches the privileged domain, and
  // SettingsOrigin returns that same origin.
  SecurityOrigin* settings = m.OriginFor(std::string(kSettingsAddress) + "manager.qmv", 6);
  EXPECT_TRUE(settings->domain->privileged);
  EXPECT_EQ(m.SettingsOrigin(), settings);
  // No address a server can serve reaches the privileged domain.
  EXPECT_FALSE(m.OriginFor("http://settings/manager.qmv", 6)->domain->privileged);
  EXPECT_FALSE(m.OriginFor("file:///vesper-internal:settings/x.qmv", 6)->domain->privileged);
  // The reserved-address check ignores case.
  EXPECT_TRUE(IsReservedAddress("VESPER-INTERNAL:settings/x"));

  // Counted lifetimes: an origin goes with its last holder, a domain with its last origin.
  size_t origins = m.origins().size(), domains = m.domains().size();
  // Retain then Release of an origin nothing else holds removes the origin and its new domain, so
  // both counts return to their earlier values.
  SecurityOrigin* lone = m.OriginFor("http://lonely.example.net/x.qmv", 7);
  lone->Retain();
  EXPECT_EQ(m.domains().size(), domains + 1);
  lone->Release();
  EXPECT_EQ(m.origins().size(), origins);
  EXPECT_EQ(m.domains().size(), domains);
}

TEST(SecurityManager, AllowDomainEntriesMatchByDomain) {
  SecurityManager m;
  SecurityDomain* bc = m.OriginFor("http://www.b.c/m.qmv", 6)->domain;
  SecurityDomain* de = m.OriginFor("http://www.d.e/m.qmv", 6)->domain;
  SecurityDomain* local = m.OriginFor("file:///C|/m.qmv", 6)->domain;
  SecurityDomain* priv = m.SettingsOrigin()->domain;
  // The first argument is the domain that wants access and the second is the domain being reached;
  // a null target is never admitted.
  EXPECT_FALSE(DomainAdmits(de, bc));
  EXPECT_TRUE(DomainAdmits(local, bc)) << "local movies may touch any domain";
  EXPECT_FALSE(DomainAdmits(bc, local));
  EXPECT_FALSE(DomainAdmits(bc, priv));
  EXPECT_TRUE(DomainAdmits(priv, priv));
  EXPECT_FALSE(DomainAdmits(local, priv)) << "not even local movies reach the settings";
  EXPECT_FALSE(DomainAdmits(bc, nullptr));

  // An empty list grants nothing and returns false.
  EXPECT_FALSE(m.AllowDomain(bc, {}));
  EXPECT_TRUE(m.AllowDomain(bc, {"d.e"}));
  EXPECT_EQ(bc->allowed.back().full, "http://d.e");
  EXPECT_TRUE(DomainAdmits(de, bc));
  EXPECT_FALSE(DomainAdmits(bc, de)) << "the grant goes one way";

  // Entries for local files admit local movies; scheme-less text becomes http.
  EXPECT_TRUE(m.AllowDomain(de, {"file:///anything"}));
  EXPECT_TRUE(DomainAdmits(local, de));
  EXPECT_TRUE(m.AllowDomain(de, {std::string(kSettingsAddress)}));
  EXPECT_TRUE(DomainAdmits(priv, de));
  // A mailto entry matches no domain, while a UNC entry matches by its server's domain (srv.b.c
  // gives b.c).
  EXPECT_FALSE(EntryMatchesDomain(SplitUrl("mailto:x@b.c"), *bc));
  EXPECT_TRUE(EntryMatchesDomain(SplitUrl("\\\\srv.b.c\\share"), *bc));
}

// The arguments are the requested URL, the requesting origin, whether to enforce the check, the
// base URL and a trace sink. Relative URLs (a ':' only after '?' or '#') pass. Absolute ones pass
// only for the same domain or a local origin, and the last case shows that '#' text cannot pose as
// the movie's domain.
TEST(CheckRequest, NetworkMoviesLoadDataOnlyFromTheirDomain) {
  SecurityManager m;
  SecurityOrigin* net = m.OriginFor("http://www.b.c/dir/m.qmv", 6);
  SecurityOrigin* local = m.OriginFor("file:///C|/m.qmv", 6);
  std::string traced;
  auto trace = [&traced](const std::string& s) { traced += s; };
  struct Case {
    const char* url;
    SecurityOrigin* origin;
    bool enforce;
    bool allowed;
  };
  const Case cases[] = {
      {"http://data.b.c/vars.txt", net, true, true},
      {"http://other.org/vars.txt", net, true, false},
      {"http://other.org/vars.txt", net, false, true},  // movie loads are not checked
      {"http://other.org/vars.txt", local, true, true},
      {"vars.txt", net, true, true},                     // relative to the movie
      {"/next?to=http://other.org/", net, true, true},   // relative, ':' only in the query
      {"vars.txt#a:b", net, true, true},
      {"mailto:x@other.org", net, true, false},          // a scheme, unlisted
      {"file:///etc/passwd", net, true, false},          // unlisted scheme
      {"http://127.0.0.1#.b.c/", net, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckRequest(c.url, c.origin, c.enforce, c.origin->url.full, trace), c.allowed) << c.url;
  EXPECT_NE(traced.find("[security] Blocking insecure request for http://other.org/vars.txt requested by "
                        "http://www.b.c/dir/m.qmv\n"),
            std::string::npos);
}

TEST(ScriptAccess, ModesAndTraceTexts) {
  // answer wraps a fixed EmbeddingPageAnswer in a callable that returns it.
  auto answer = [](EmbeddingPageAnswer a) { return [a] { return a; }; };
  EmbeddingPageAnswer same{EmbeddingPageAnswer::Address, "http://www.b.c/page.html"};
  EmbeddingPageAnswer other{EmbeddingPageAnswer::Address, "http://d.e/page.html"};
  EmbeddingPageAnswer yes{EmbeddingPageAnswer::AllowedNoAddress, ""};
  EmbeddingPageAnswer no{EmbeddingPageAnswer::Refused, ""};
  const char* level0 = "http://movies.b.c/m.qmv";
  // Always grants without consulting the host, so a null callback is passed; Never refuses even
  // when the host would allow.
  EXPECT_TRUE(ScriptAccessAllowed(ScriptAccessMode::Always, nullptr, level0));
  EXPECT_FALSE(ScriptAccessAllowed(ScriptAccessMode::Never, answer(yes), level0));
  EXPECT_TRUE(ScriptAccessAllowed(ScriptAccessMode::AskHost, answer(same), level0));
  EXPECT_FALSE(ScriptAccessAllowed(ScriptAccessMode::AskHost, answer(other), level0));
  EXPECT_TRUE(ScriptAccessAllowed(ScriptAccessMode::AskHost, answer(yes), level0));
  EXPECT_FALSE(ScriptAccessAllowed(ScriptAccessMode::AskHost, answer(no), level0));
  EXPECT_EQ(HostCommandTrace(true, "quit"), "[Security] HQCommand permitted: quit\n");
  EXPECT_EQ(HostCommandTrace(false, "quit"), "[Security] HQCommand halted: quit\n");
  EXPECT_EQ(ScriptUrlTrace(true, "javascript:x"), "[Security] Script URL permitted: javascript:x\n");
  EXPECT_EQ(ScriptUrlTrace(false, "javascript:x"), "[Security] Script URL halted: javascript:x\n");
}

// ---------------------------------------------------------------- the object sandbox

class SandboxTest : public ::testing::Test {
 protected:
  SandboxTest() {
    // Every trace line the runtime emits is appended to traced, and code runs as version 6 unless
    // a test changes it.
    rt.trace = [this](const std::string& s) { traced += s; };
    rt.SetRunningVersion(6);
  }
  // Origins are retained here and released in the destructor, so they outlive every object made
  // for them.
  SecurityOrigin* Origin(const char* url, int version) {
    SecurityOrigin* o = rt.security().OriginFor(url, version);
    o->Retain();
    held.push_back(o);
    return o;
  }
  ~SandboxTest() override {
    // The objects are dropped before the origins retained by Origin() are released.
    values.clear();
    for (SecurityOrigin* o : held) o->Release();
  }
  // An object made by code of `origin`, holding x = 1.
  ScriptObject* ObjectOf(SecurityOrigin* origin) {
    // The object is made while origin is current, so it belongs to that origin.
    ScriptRuntime::OriginScope scope(rt, origin);
    values.push_back(MakeObject(rt));
    rt.SetNumber(values.back().object(), "x", 1);
    return values.back().object();
  }
  bool Reads(SecurityOrigin* current, ScriptObject* object) {
    // Reads tries to read "x" while current is the running origin, and reports only whether the
    // read succeeded.
    ScriptRuntime::OriginScope scope(rt, current);
    ScriptValue out;
    return rt.GetMember(object, "x", out);
  }

  ScriptRuntime rt;
  std::string traced;
  std::vector<SecurityOrigin*> held;
  std::vector<ScriptValue> values;
};

TEST_F(SandboxTest, CanAccessAcrossOrigins) {
  SecurityOrigin* abc6 = Origin("http://a.b.c/m.qmv", 6);
  SecurityOrigin* bc6 = Origin("http://b.c/m.qmv", 6);
  SecurityOrigin* de6 = Origin("http://d.e/m.qmv", 6);
  SecurityOrigin* bc5 = Origin("http://b.c/old.qmv", 5);
  SecurityOrigin* de5 = Origin("http://d.e/old.qmv", 5);
  SecurityOrigin* local = Origin("file:///C|/m.qmv", 6);
  // Neutral origins do not come from Origin(), so this one is retained and queued for release by
  // hand.
  SecurityOrigin* jpeg = rt.security().NeutralOriginFor("http://d.e/photo.jpg", 6);
  jpeg->Retain();
  held.push_back(jpeg);
  SecurityOrigin* settings = rt.security().SettingsOrigin();

  ScriptObject* ofBC = ObjectOf(bc6);
  EXPECT_TRUE(Reads(abc6, ofBC)) << "a.b.c and b.c are one domain";
  EXPECT_FALSE(Reads(de6, ofBC));
  // The single refusal so far has left exactly one trace line.
  EXPECT_EQ(traced, "SECURITY: access to x denied\n");
  EXPECT_TRUE(Reads(local, ofBC));
  EXPECT_TRUE(Reads(nullptr, ofBC)) << "no code running";
  // Two version-5 movies may read each other's objects, but version-5 code cannot read a version-6
  // object from another domain.
  EXPECT_TRUE(Reads(bc5, ObjectOf(de5))) << "two version-5 movies";
  EXPECT_FALSE(Reads(bc5, ObjectOf(de6)));
  EXPECT_TRUE(Reads(de6, ObjectOf(jpeg))) << "objects of a JPEG movie are open";
  // The settings domain is closed to local movies, and its own code also needs a grant to read
  // other domains.
  EXPECT_FALSE(Reads(local, ObjectOf(settings)));
  EXPECT_FALSE(Reads(settings, ofBC)) << "the settings domain too needs a grant";

  // Writes and deletes are refused alike and leave the object unchanged.
  {
    ScriptRuntime::OriginScope scope(rt, de6);
    EXPECT_EQ(rt.SetMember(ofBC, "x", ScriptValue::Number(2)), nullptr);
    EXPECT_FALSE(rt.DeleteMember(ofBC, "x"));
    // Internal access is still granted where reads, writes and deletes are refused.
    EXPECT_TRUE(rt.CanAccess(ofBC, AccessMode::Internal));
  }
  EXPECT_EQ(testing::Get(rt, ScriptValue::Object(ofBC), "x").number(), 1);

  // Objects without an origin are closed to version-6 code of any origin.
  ScriptValue orphan = MakeObject(rt);
  {
    // The orphan was made with no origin current.
    ScriptRuntime::OriginScope scope(rt, bc6);
    EXPECT_FALSE(rt.CanAccess(orphan.object(), AccessMode::ReadWrite));
  }
}

TEST_F(SandboxTest, AllowDomainOpensADomainToAnother) {
  SecurityOrigin* bc = Origin("http://b.c/m.qmv", 6);
  SecurityOrigin* de = Origin("http://d.e/m.qmv", 6);
  ScriptObject* secret = ObjectOf(bc);
  EXPECT_FALSE(Reads(de, secret));

  // System.security of b.c's movie calls allowDomain("d.e").
  ScriptObject* security = ObjectOf(bc);
  // AllowDomainNative grants the domain of the receiver's origin, here bc's, to the named domain.
  ScriptValue allow = MakeNative(rt, AllowDomainNative, 0);
  ScriptValue result;
  ScriptValue arg = ScriptValue::String("d.e");
  {
    ScriptRuntime::OriginScope scope(rt, bc);
    ASSERT_TRUE(rt.CallFunction(allow, ScriptValue::Object(security), std::span<const ScriptValue>(&arg, 1), result));
  }
  EXPECT_TRUE(result.boolean());
  EXPECT_TRUE(Reads(de, secret));
  // The grant runs one way: bc still cannot read d.e's objects.
  EXPECT_FALSE(Reads(bc, ObjectOf(de)));

  // No arguments, or a receiver without an origin: false.
  rt.CallFunction(allow, ScriptValue::Object(security), {}, result);
  EXPECT_FALSE(result.boolean());
  ScriptValue orphan = MakeObject(rt);
  // A receiver without an origin has no domain to grant from, so the call returns false.
  rt.CallFunction(allow, orphan, std::span<const ScriptValue>(&arg, 1), result);
  EXPECT_FALSE(result.boolean());
}

TEST_F(SandboxTest, ClipRulesForOldMoviesAndMovieRoots) {
  testing::FakeHost host;
  rt.SetHost(&host);
  SecurityOrigin* bc5 = Origin("http://b.c/old.qmv", 5);
  SecurityOrigin* de6 = Origin("http://d.e/m.qmv", 6);
  host.levels[0] = std::make_unique<testing::FakeClip>(rt, nullptr, "", 0, 5, bc5);
  testing::FakeClip* root = host.levels[0].get();
  testing::FakeClip* child = root->AddChild("inner");
  // The root clip's object takes the movie's origin bc5, and the child clip belongs to that same
  // old movie.
  EXPECT_EQ(root->Object()->origin, bc5) << "a clip's object belongs to its movie";

  ScriptRuntime::OriginScope scope(rt, de6);
  rt.SetRunningVersion(6);
  // Version-6 code from d.e may neither read nor reference the old movie's inner clip, and may
  // only reference its root.
  EXPECT_FALSE(rt.CanAccess(child->Object(), AccessMode::ReadWrite));
  EXPECT_FALSE(rt.CanAccess(child->Object(), AccessMode::Reference));
  EXPECT_TRUE(rt.CanAccess(root->Object(), AccessMode::Reference)) << "a movie's root may be referenced";
  EXPECT_FALSE(rt.CanAccess(root->Object(), AccessMode::ReadWrite));
  rt.SetRunningVersion(5);
  EXPECT_TRUE(rt.CanAccess(child->Object(), AccessMode::ReadWrite)) << "old code, clip of an old movie";
  // The clips are destroyed here, while the runtime and the retained origins still exist.
  host.levels.clear();
}

TEST_F(SandboxTest, CodeRunsUnderTheOriginOfItsDefiningMovie) {
  SecurityOrigin* bc = Origin("http://b.c/m.qmv", 6);
  SecurityOrigin* de = Origin("http://d.e/m.qmv", 6);
  // The callback captures nothing, so it reports through statics that persist across runs.
  static SecurityOrigin* seen = nullptr;
  static ScriptValue made;
  ScriptValue fn;
  {
    ScriptRuntime::OriginScope scope(rt, bc);
    // The function is made while bc is current, so calls to it run under bc.
    fn = MakeNative(rt, [](NativeCall& c) {
      seen = c.runtime->currentOrigin();
      made = ScriptValue::Object(c.runtime->NewObject());
    });
  }
  ScriptValue result;
  {
    ScriptRuntime::OriginScope scope(rt, de);
    // The call runs under bc even though de is current, and an object made inside it takes bc.
    rt.CallFunction(fn, ScriptValue(), {}, result);
    EXPECT_EQ(rt.currentOrigin(), de) << "restored after the call";
  }
  EXPECT_EQ(seen, bc);
  EXPECT_EQ(made.object()->origin, bc);
  made.Clear();

  // With no origin current, objects take the origin of the code that makes them.
  ScriptValue byLoader = ScriptValue::Object(rt.NewObject(de));
  EXPECT_EQ(byLoader.object()->origin, de);
  {
    ScriptRuntime::OriginScope scope(rt, bc);
    ScriptValue byScript = ScriptValue::Object(rt.NewObject(de));
    EXPECT_EQ(byScript.object()->origin, bc);
  }

  // A neutral origin entered while another is current keeps the current one.
  SecurityOrigin* jpeg = rt.security().NeutralOriginFor("http://x.org/p.jpg", 6);
  {
    ScriptRuntime::OriginScope outer(rt, bc);
    ScriptRuntime::OriginScope inner(rt, jpeg);
    EXPECT_EQ(rt.currentOrigin(), bc);
  }
  {
    ScriptRuntime::OriginScope only(rt, jpeg);
    EXPECT_EQ(rt.currentOrigin(), jpeg);
  }
}

TEST_F(SandboxTest, EachDomainHasItsOwnGlobalObject) {
  SecurityOrigin* bc = Origin("http://b.c/m.qmv", 6);
  SecurityOrigin* abc = Origin("http://a.b.c/m.qmv", 6);
  SecurityOrigin* de = Origin("http://d.e/m.qmv", 6);
  // The counter is static because the initializer captures nothing, so it is reset here for each
  // run.
  static int initialised = 0;
  initialised = 0;
  // The initializer runs once for each newly created global object and stamps it with the running
  // count.
  rt.globalsInitializer = [](ScriptRuntime& r, SecurityDomain*, ScriptObject& g) {
    ++initialised;
    r.SetNumber(&g, "stamp", initialised);
  };
  ScriptObject* g1;
  ScriptObject* g2;
  ScriptObject* g3;
  {
    ScriptRuntime::OriginScope s(rt, bc);
    g1 = rt.GlobalObject();
  }
  {
    ScriptRuntime::OriginScope s(rt, abc);
    g2 = rt.GlobalObject();
  }
  {
    ScriptRuntime::OriginScope s(rt, de);
    g3 = rt.GlobalObject();
  }
  // a.b.c and b.c share the domain b.c and so one global; only b.c and d.e created globals, so the
  // initializer ran twice.
  EXPECT_EQ(g1, g2);
  EXPECT_NE(g1, g3);
  EXPECT_EQ(initialised, 2);
  EXPECT_EQ(g1->origin->domain, bc->domain);
  // After a collection with no scope open, the b.c global is still registered because its domain
  // holds it.
  rt.Collect();
  EXPECT_TRUE(rt.registry().count(g1)) << "a domain keeps its global object";
}

}  // namespace
}  // namespace vesper
