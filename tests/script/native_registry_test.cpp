// Per-class native registration: a subsystem's routine answers the natives of its
// major, whatever the minor, until it is removed; the engine's own majors and unknown
// ones cannot be taken over.

#include <gtest/gtest.h>

#include <vector>

#include "script/native_table.h"
#include "script/script_runtime.h"

namespace vesper {
namespace {

struct Registered {
  uint32_t major;
  uint32_t minor;
};

class NativeRegistryTest : public ::testing::Test {
 protected:
  NativeRegistryTest() { rt.natives = &env; }

  ScriptValue Call(uint32_t major, uint32_t minor) {
    ScriptValue fn = MakeNative(rt, major, minor);
    EXPECT_TRUE(fn.IsObject()) << major;
    ScriptValue result;
    rt.CallFunction(fn, ScriptValue(), std::vector<ScriptValue>{}, result);
    return result;
  }
  NativeMethod Recorder() {
    return [this](NativeCall& call) {
      calls.push_back({call.major, call.minor});
      call.result = ScriptValue::Number(call.major * 1000 + call.minor);
    };
  }

  static double NumberOr(const ScriptValue& v, double otherwise) {
    return v.IsNumber() ? v.number() : otherwise;
  }

  ScriptRuntime rt;
  NativeEnvironment env;
  std::vector<Registered> calls;
};

TEST_F(NativeRegistryTest, RegisteredRoutineAnswersEveryMinorOfItsMajorOnly) {
  ASSERT_TRUE(rt.nativeRegistry.Register(900, Recorder()));
  EXPECT_EQ(NumberOr(Call(900, 0), -1), 900000);
  EXPECT_EQ(NumberOr(Call(900, 21), -1), 900021);
  // Another major the table routes to the registry stays unanswered.
  EXPECT_TRUE(Call(700, 3).IsUndefined());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].minor, 21u);
}

TEST_F(NativeRegistryTest, RemovedOrReplacedRoutinesNoLongerAnswer) {
  ASSERT_TRUE(rt.nativeRegistry.Register(700, Recorder()));
  ScriptValue made = MakeNative(rt, 700, 1);  // made while registered, called after
  ASSERT_TRUE(rt.nativeRegistry.Register(700, {}));
  ScriptValue result;
  rt.CallFunction(made, ScriptValue(), std::vector<ScriptValue>{}, result);
  EXPECT_TRUE(result.IsUndefined());
  ASSERT_TRUE(rt.nativeRegistry.Register(700, [](NativeCall& call) { call.result = ScriptValue::Number(7); }));
  rt.CallFunction(made, ScriptValue(), std::vector<ScriptValue>{}, result);
  EXPECT_EQ(NumberOr(result, -1), 7);
  EXPECT_TRUE(calls.empty());
}

TEST_F(NativeRegistryTest, EngineAndUnknownMajorsCannotBeRegistered) {
  for (uint32_t major : {1u, 100u, 101u, 251u, 252u, 800u, 2201u, 0u, 6u, 9999u})
    EXPECT_FALSE(rt.nativeRegistry.Register(major, Recorder())) << major;
  EXPECT_TRUE(Call(252, 0).IsObject());  // Array still builds arrays
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace vesper
