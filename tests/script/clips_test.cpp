// Clip objects: special names, child clips, weak references that re-resolve their path,
// variable binding paths.

#include <gtest/gtest.h>

#include "fake_clips.h"
#include "script/conversions.h"
#include "script_test_support.h"

namespace vesper {
namespace {

using testing::FakeClip;
using testing::FakeHost;
using testing::Get;
using testing::MakeObject;

class ClipsTest : public ::testing::Test {
 protected:
  // Levels 0 and 2 exist and level 1 does not, so `_level2` resolves and `_level7` fails. Menu is
  // a clip child of the level-0 root, and button1 is a button inside it.
  ClipsTest() {
    rt.SetHost(&host);
    host.levels[0] = std::make_unique<FakeClip>(rt, nullptr, "", 0);
    host.levels[2] = std::make_unique<FakeClip>(rt, nullptr, "", 2);
    root = host.levels[0].get();
    menu = root->AddChild("Menu");
    button = menu->AddChild("button1", ClipKind::Button);
  }
  // A clip reference, unlike ScriptValue::Object, holds the clip's path and re-resolves it on each
  // use.
  ScriptValue Ref(FakeClip* clip) { return rt.ClipValue(clip->Object()); }

  ScriptRuntime rt;
  FakeHost host;
  FakeClip* root;
  FakeClip* menu;
  FakeClip* button;
};

TEST_F(ClipsTest, SpecialNamesReachRelatedClips) {
  ScriptValue m = ScriptValue::Object(menu->Object());
  EXPECT_EQ(testing::Str(rt, Get(rt, m, "_parent")), "_level0");
  EXPECT_EQ(testing::Str(rt, Get(rt, m, "_root")), "_level0");
  EXPECT_EQ(testing::Str(rt, Get(rt, m, "_level2")), "_level2");
  // Member names match regardless of case: BUTTON1 finds button1, and _X finds the _x property.
  EXPECT_EQ(testing::Str(rt, Get(rt, m, "BUTTON1")), "_level0.Menu.button1");
  EXPECT_EQ(Get(rt, m, "_X").number(), 12.5);
  ScriptValue out;
  EXPECT_FALSE(rt.GetMember(menu->Object(), "_level7", out)) << "no such level";
  // A level root answers `_parent` with undefined, whereas an unknown level makes the lookup fail.
  EXPECT_TRUE(rt.GetMember(root->Object(), "_parent", out));
  EXPECT_TRUE(out.IsUndefined()) << "a level root has no parent";

  // `_global` is visible from version 6 only.
  rt.SetRunningVersion(6);
  EXPECT_EQ(Get(rt, m, "_global").object(), rt.GlobalObject());
  rt.SetRunningVersion(5);
  EXPECT_FALSE(rt.GetMember(menu->Object(), "_global", out));
  // Version-4 scripts see only the clip's own variables.
  rt.SetRunningVersion(4);
  EXPECT_FALSE(rt.GetMember(menu->Object(), "button1", out));

  // typeof gives movieclip for a sprite clip but object for a button.
  EXPECT_STREQ(TypeOf(rt, Ref(menu)), "movieclip");
  EXPECT_STREQ(TypeOf(rt, Ref(button)), "object");
}

TEST_F(ClipsTest, ClipObjectsGetTheMovieClipPrototypeOnFirstLookup) {
  ScriptObject* global = rt.GlobalObject();
  ScriptValue movieClip = MakeObject(rt);
  ScriptValue proto = MakeObject(rt);
  rt.SetString(proto.object(), "kind", "clip method");
  rt.SetMember(movieClip.object(), "prototype", proto);
  rt.SetMember(global, "MovieClip", movieClip);
  // The prototype is fetched from the global MovieClip when the clip's object is first looked up,
  // so one installed after the clips were created still applies.
  EXPECT_EQ(Get(rt, ScriptValue::Object(menu->Object()), "kind").text(), "clip method");
  EXPECT_EQ(rt.GetPrototype(menu->Object()), proto.object());
}

TEST_F(ClipsTest, WeakReferenceFindsANewClipOfTheSamePath) {
  ScriptValue ref = Ref(button);
  rt.SetString(button->Object(), "label", "old");
  EXPECT_EQ(rt.ResolveHandle(ref.clip()), button->Object());

  // Removing the clip leaves the reference dangling. A new child with the same name at the same
  // path brings it back, now pointing at the new object and its variables.
  menu->RemoveChild(button);
  EXPECT_EQ(rt.ResolveHandle(ref.clip()), nullptr);
  EXPECT_EQ(ToString(rt, ref), "") << "a dead reference prints empty";

  FakeClip* again = menu->AddChild("button1");
  rt.SetString(again->Object(), "label", "new");
  ScriptObject* found = rt.ResolveHandle(ref.clip());
  ASSERT_EQ(found, again->Object());
  EXPECT_EQ(Get(rt, ScriptValue::Object(found), "label").text(), "new");
  EXPECT_EQ(ToString(rt, ref), "_level0.Menu.button1");
  EXPECT_TRUE(AbstractEquals(rt, ref, Ref(again)));
  EXPECT_EQ(ToObject(rt, ref).object(), again->Object());
}

TEST_F(ClipsTest, ObjectValuesOutlivingTheirClipStaySafe) {
  ScriptValue held = ScriptValue::Object(button->Object());
  rt.SetNumber(button->Object(), "n", 1);
  // A direct object value is not re-resolved: removal strips it of its clip and its variables, yet
  // it stays usable as an ordinary object.
  menu->RemoveChild(button);
  // The object is now a plain, empty object: no clip, no variables.
  EXPECT_EQ(held.object()->clip, nullptr);
  EXPECT_TRUE(Get(rt, held, "n").IsUndefined());
  rt.SetNumber(held.object(), "m", 2);
  EXPECT_EQ(Get(rt, held, "m").number(), 2);
}

TEST_F(ClipsTest, ClipVariablesRecordTheirBindingPaths) {
  // The fourth argument marks the variable bound and gives it a binding path. Both sets are queued
  // as changes in order, and taking them empties the queue.
  rt.SetMember(menu->Object(), "score", ScriptValue::Number(3), true);
  rt.SetMember(menu->Object(), "other", ScriptValue::Number(4), false);
  PropertyRecord* r = menu->Object()->properties.Find("score");
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->bindingPath);
  EXPECT_EQ(*r->bindingPath, "_level0.Menu.score");
  EXPECT_TRUE(r->flags & BoundVariable);
  auto changed = rt.TakeChangedVariables();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].path, "_level0.Menu.score");
  EXPECT_TRUE(changed[0].bind);
  EXPECT_FALSE(changed[1].bind);
  EXPECT_TRUE(rt.TakeChangedVariables().empty());

  rt.SetNumber(menu->Object(), "score", 5);
  // Deleting a bound variable drops its pending change and reports its path to the host as
  // cleared.
  EXPECT_TRUE(rt.DeleteMember(menu->Object(), "score"));
  EXPECT_TRUE(rt.TakeChangedVariables().empty()) << "deleting drops the pending change";
  ASSERT_EQ(host.cleared.size(), 1u);
  EXPECT_EQ(host.cleared[0], "_level0.Menu.score");
}

TEST_F(ClipsTest, TextFieldHoldersAnswerScrollFromTheirField) {
  ScriptValue holder = MakeObject(rt);
  EXPECT_TRUE(Get(rt, holder, "scroll").IsUndefined());
  // scroll and MaxScroll are answered only once the holder names a bound variable.
  holder.object()->boundVariable = "_level0.Menu.text";
  EXPECT_EQ(Get(rt, holder, "scroll").number(), 3);
  EXPECT_EQ(Get(rt, holder, "MaxScroll").number(), 9);
}

}  // namespace
}  // namespace vesper
