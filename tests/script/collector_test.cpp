// Reference counts and the mark-and-sweep collector.

#include <gtest/gtest.h>

#include "script/script_runtime.h"
#include "script_test_support.h"

namespace vesper {
namespace {

using testing::Get;
using testing::MakeNative;
using testing::MakeObject;

class ValueRoots : public RootProvider {
 public:
  void CollectRoots(std::vector<const ScriptValue*>& out) override {
    for (const ScriptValue& v : values) out.push_back(&v);
  }
  std::vector<ScriptValue> values;
};

TEST(Collector, CountsFreeAcyclicObjectsAtOnce) {
  ScriptRuntime rt;
  ScriptValue a = MakeObject(rt);
  rt.SetMember(a.object(), "child", MakeObject(rt));
  EXPECT_EQ(rt.ObjectCount(), 2u);
  a.Clear();
  EXPECT_EQ(rt.ObjectCount(), 0u);
}

TEST(Collector, FreesCyclesAndKeepsWhatIsReachable) {
  ScriptRuntime rt;
  ValueRoots roots;
  rt.AddRootProvider(&roots);
  {
    // Garbage: a two-object cycle and a self-reference.
    ScriptValue a = MakeObject(rt), b = MakeObject(rt), self = MakeObject(rt);
    rt.SetMember(a.object(), "b", b);
    rt.SetMember(b.object(), "a", a);
    rt.SetMember(self.object(), "me", self);
  }
  // Live: reachable from a root provider, from an other-reference, and from a value that
  // C++ code holds without registering it; each through properties, accessors, watches,
  // scope chains and native payloads.
  roots.values.push_back(MakeObject(rt));
  ScriptObject* rooted = roots.values.back().object();
  rt.SetMember(rooted, "cycle", ScriptValue::Object(rooted));
  ScriptValue viaWatch = MakeObject(rt);
  ScriptValue fn = MakeNative(rt, [](NativeCall&) {});
  rt.Watch(rooted, "x", fn, viaWatch);
  ScriptObject* watchData = viaWatch.object();
  viaWatch.Clear();

  ScriptObject* frame = rt.NewObject();
  frame->AddOtherRef();
  ScriptValue scoped = MakeObject(rt);
  frame->scope.push_back(scoped);
  ScriptObject* scopeTarget = scoped.object();
  scoped.Clear();

  ScriptValue held = MakeObject(rt);
  ScriptValue boxedInner = MakeObject(rt);
  held.object()->nativeData = std::make_unique<BoxedPrimitive>(boxedInner);
  rt.SetMember(boxedInner.object(), "back", held);  // a cycle held from outside
  ScriptObject* inner = boxedInner.object();
  boxedInner.Clear();
  fn.Clear();

  size_t live = 7;  // rooted, watch function and data, frame, scope target, held, inner
  EXPECT_EQ(rt.ObjectCount(), live + 3);
  rt.Collect();
  EXPECT_EQ(rt.ObjectCount(), live);
  for (ScriptObject* o : {rooted, watchData, frame, scopeTarget, held.object(), inner})
    EXPECT_TRUE(rt.registry().count(o));
  EXPECT_EQ(Get(rt, ScriptValue::Object(inner), "back").object(), held.object());

  frame->ReleaseOtherRef();
  EXPECT_EQ(rt.ObjectCount(), live - 2);
  rt.RemoveRootProvider(&roots);
  roots.values.clear();
  rt.Collect();
  EXPECT_EQ(rt.ObjectCount(), 2u);  // held and inner
  held.Clear();
  rt.Collect();
  EXPECT_EQ(rt.ObjectCount(), 0u);
}

TEST(Collector, LongChainsAreFreedWithoutDeepRecursion) {
  ScriptRuntime rt;
  constexpr int kLength = 200000;
  {
    ScriptValue head = MakeObject(rt);
    ScriptValue cur = head;
    for (int i = 0; i < kLength; ++i) {
      ScriptValue next = MakeObject(rt);
      rt.SetMember(cur.object(), "next", next);
      cur = next;
    }
    // Close the chain into a ring so counting alone cannot free it.
    rt.SetMember(cur.object(), "next", head);
  }
  EXPECT_EQ(rt.ObjectCount(), size_t(kLength) + 1);
  rt.Collect();
  EXPECT_EQ(rt.ObjectCount(), 0u);

  // A plain chain dropped at its head goes at once.
  {
    ScriptValue head = MakeObject(rt);
    ScriptValue cur = head;
    for (int i = 0; i < kLength; ++i) {
      ScriptValue next = MakeObject(rt);
      rt.SetMember(cur.object(), "next", next);
      cur = next;
    }
  }
  EXPECT_EQ(rt.ObjectCount(), 0u);
}

TEST(Collector, RunsWhenDueByTimeOrSize) {
  ScriptRuntime rt;
  auto makeCycle = [&rt] {
    ScriptValue a = MakeObject(rt);
    rt.SetMember(a.object(), "me", a);
  };
  makeCycle();
  rt.MaybeCollect(1000);  // first call starts the clock
  EXPECT_EQ(rt.ObjectCount(), 1u);
  rt.MaybeCollect(61000);  // exactly 60 s: not yet
  EXPECT_EQ(rt.ObjectCount(), 1u);
  rt.MaybeCollect(61001);
  EXPECT_EQ(rt.ObjectCount(), 0u);
  EXPECT_EQ(rt.collectThreshold(), 0u);

  // Threshold: five quarters of what survived the last collection.
  ScriptValue keep[8];
  for (auto& k : keep) k = MakeObject(rt);
  rt.Collect();
  EXPECT_EQ(rt.collectThreshold(), 10u);
  makeCycle();
  makeCycle();
  rt.MaybeCollect(62000);
  EXPECT_EQ(rt.ObjectCount(), 10u) << "10 objects are not above the threshold";
  makeCycle();
  rt.MaybeCollect(62001);
  EXPECT_EQ(rt.ObjectCount(), 8u);
}

TEST(Collector, TeardownFreesEverythingLeftAtExit) {
  // LeakSanitizer reports anything this leaves behind.
  auto rt = std::make_unique<ScriptRuntime>();
  ScriptValue a = MakeObject(*rt), b = MakeObject(*rt);
  rt->SetMember(a.object(), "b", b);
  rt->SetMember(b.object(), "a", a);
  ScriptObject* frame = rt->NewObject();
  frame->AddOtherRef();
  rt->SetMember(frame, "a", a);
  rt->AddProperty(a.object(), "acc", MakeNative(*rt, [](NativeCall&) {}), ScriptValue::Null());
  rt->GlobalObject();
  a.Clear();
  b.Clear();
  rt.reset();
}

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

TEST(Collector, RegisteredClassesAreRoots) {
  auto rt = std::make_unique<ScriptRuntime>();
  SecurityOrigin* origin = rt->security().OriginFor("http://b.c/m.qmv", 6);
  origin->Retain();
  SecurityDomain* domain = origin->domain;
  domain->classRegistry = std::make_unique<std::unordered_map<std::string, ScriptValue>>();
  ScriptValue ctor = testing::MakeNative(*rt, [](NativeCall&) {});
  rt->SetMember(ctor.object(), "self", ctor);
  (*domain->classRegistry)["Ball"] = ctor;
  ScriptObject* kept = ctor.object();
  ctor.Clear();
  rt->Collect();
  EXPECT_TRUE(rt->registry().count(kept));
  origin->Release();
  rt.reset();  // the registry's values go with the objects, without a fault or a leak
}

}  // namespace
}  // namespace vesper
