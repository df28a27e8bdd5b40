// Every opcode group run by the real player: `vesper --headless --trace` plays a fixture
// movie per group (tests/movies/ops_*.qmvs, written with our assembler and compiler) and
// must print exactly the expected lines. Groups whose behaviour switches with the movie
// version have a fixture per version. Then the order of the action queues as the player
// fills them, and the limits that stop runaway scripts while the player goes on.
#include <gtest/gtest.h>

#include <string>

#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;

struct GroupCase {
  const char* fixture;
  int frames;
  const char* expected;
};

std::string TraceRun(const GroupCase& c, const std::string& extra = "") {
  auto r = RunProgram("vesper", "--headless --trace --frames " + std::to_string(c.frames) + " " + extra +
                                    FixtureMoviePath(c.fixture));
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

class OpcodeGroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OpcodeGroupTest, TracesTheExpectedLines) {
  EXPECT_EQ(TraceRun(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, OpcodeGroupTest,
    ::testing::Values(
        // Gotos run the target frame's actions after the running block; Call runs them
        // at once without moving the playhead; a missing SetTarget target makes frame
        // opcodes and variable writes go nowhere; GotoFrame2 adds its bias to a label.
        GroupCase{"ops_timeline", 12,
                  "1: total 8 loaded 8\n1: now 2\n2: at 2\n2: now 5\n5: at 5\n4: at 4\n4: now 6\n"
                  "6: at 6\n6: last frame loaded\n6: frame eight loaded\n6: a missing clip skips nothing\n"
                  "8: at 6\n8: second block\n6: after call at 6\nkid: frame 1\n6: kid target 3\n"
                  "6: back at 6 lost undefined\nkid: frame 3\n7: playing 7\n8: at 8\n8: now 3\n"
                  "8: second block\n3: at 3\n3: label one 1\n1: again at 1\n"},
        // The first two frames run at the same tick, so frames 1 to 3 are 100 ms apart.
        GroupCase{"ops_arithmetic", 4,
                  "add 3 0.75 12 1 2\nsub mul -2 42 42 NaN\n"
                  "div 3.5 Infinity -Infinity NaN -Infinity NaN\nmod 1 -1 1.5 NaN 1\n"
                  "inc dec 6 4 NaN\nint 16777216 -3 12 0 2147483648\nv4 forms 3 true false true\n"
                  "bits 48 252 204 -1 1\nshifts -2147483648 2 -1 -4 4294967295 15\n"
                  "random true 0 0 0\ntime 100\n"},
        // Version 4: #ERROR# for any zero divisor, lenient string numbers, 1 and 0.
        GroupCase{"ops_arithmetic_v4", 1,
                  "#ERROR#\n#ERROR#\n3.5\n3\n24\n5\n-1\n1\n1\n0\n-7\nNaN\n"},
        // NaN comparisons give undefined (typeof), test false, and `<=` (Greater then
        // Not) turns them true.
        GroupCase{"ops_comparison", 1,
                  "less true true false true true\ngreater true true false false\n"
                  "nan undefined undefined true true\nnan tests false\n"
                  "equals true true false true true false\nstrict true false false false true false\n"
                  "objects false true 2\ndate add string number\n"},
        // Version 5: Equals2 and Add2 convert objects with the number hint.
        GroupCase{"ops_comparison_v5", 1,
                  "objects true true 2\ndate add number number\ngreater true true undefined\n"
                  "equals true true true\n"},
        // Strings convert to booleans through numbers, so "a" && "b" is "a".
        GroupCase{"ops_logic", 1,
                  "and true false false true\nor false true false true\n"
                  "not true true true true true false\nshort b a 0 0\nfused 01n3n4n\n"},
        GroupCase{"ops_logic_v4", 1, "2\n0\n0\n0\n"},
        // Version 6: characters, UTF-16 order (U+1F600 before U+FF61).
        GroupCase{"ops_string", 1,
                  "length 5 5 0 1\nextract ell he lo||\xC3\xA9l|o\nord 65 233 233 0 65377\n"
                  "chr AB true true 1\ncompare true false true true true\nadd a1 truenull \n"},
        // Version 5: bytes (the code page is single-byte), byte order.
        GroupCase{"ops_string_v5", 1,
                  "length 6 6 4\nextract ell llo llo\nord 195 195 239\nchr 1 65 2 AB 1\n"
                  "compare false true true\n"},
        GroupCase{"ops_stack", 1,
                  "end,,null,false,true,true,-7,1,0.5,push\npool onezero|\nr5\nfused 21\ndupdupba\n"
                  "13 34\ntarget _level0.kid undefined\nno pool undefined\n"
                  "registers are per run undefined\n"
                  "typeof number string boolean null undefined object object function movieclip "
                  "movieclip\n"},
        // for-in pops the names pushed last first: the prototype's, then own ones from
        // the newest; a clip enumerates its named children.
        GroupCase{"ops_object", 1,
                  "vars inner inner level level |\nlocals number undefined number undefined undefined\n"
                  "delete true false undefined true undefined\ninit 3 two 3 deep 1\n"
                  "members changed 7 |[type Function]|3\ninstanceof true true false false\n"
                  "for in first own2 own1 \nchildren kid\nwith member\nafter with timeline written\n"
                  "with missing skipped\n"},
        GroupCase{"ops_function", 1,
                  "call 5 a undefined undefined\narguments 4:3:true 0::true\nclosure 3 1\n"
                  "method 7 3 true true\nnew returns object 1\nnew method 3 true\nsuper 6 1\n"
                  "super3 10 1 3 4\n"
                  "recursion 3628800\ncalled itself\nnested xyz\nnot early\nreturn early undefined\n"},
        // Version 5: no captured scope, so the inner function reads the timeline's n.
        GroupCase{"ops_function_v5", 1,
                  "call 5 ab\nno closure timeline\nmethod 7\nrecursion 720\n"},
        GroupCase{"ops_clip", 1,
                  "root 1 1 |1\nkid 4 kid 1 undefined\npaths _level0.kid _level0 _level0.kid undefined\n"
                  "remove refused movieclip 4\nmarker\nmarker\nkid parent true true true undefined\n"},
        // What each request carries is checked in-process (the fake stage records it);
        // here the opcodes run in the player and leave the stack as they found it.
        GroupCase{"ops_url", 1, "marker 1\nmarker 2\nurl block done 1 two words\n"}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.fixture); });

// Init actions (DoInitAction, initialize events) before frame actions; a goto's init
// actions preempt the running block between two actions while its frame actions wait
// for the block to end; closures, With and registers nest inside one call.
TEST(ActionQueueOrder, InitPreemptsAndFrameActionsKeepTheirOrder) {
  EXPECT_EQ(TraceRun({"script_queue_order", 4, ""}),
            "init sprite 1\ninitialize event\nframe 1 first block\nload event\nsprite 1 frame\n"
            "frame 1 last block\nframe 2 before goto\ninit sprite 2\nframe 2 after goto\n"
            "frame 3 block\nnested with 3\n");
  // A duplicate's initialize event preempts the block that made it.
  EXPECT_EQ(TraceRun({"script_clone_order", 2, ""}),
            "initialize src\nload src\nbefore\ninitialize copy\nafter movieclip\nload copy\n");
  // Actions queued for a clip that a later goto of the same block removes never run.
  EXPECT_EQ(TraceRun({"script_goto_removal", 3, ""}),
            "block done at 3 undefined\nframe 2 actions\nframe 3 actions\n");
}

// Runaway scripts stop at the documented limits, nothing of theirs runs afterwards, and
// the player keeps playing: the recursion fixture's second frame still places its clip.
TEST(ScriptLimits, RunawayScriptsStopAtTheLimits) {
  // 256 contexts: the frame's own and 255 calls, or 255 calls of call(frame).
  EXPECT_EQ(TraceRun({"script_deep_recursion", 3, ""}, "--dump-tree "),
            "depth 64\ndepth 128\ndepth 192\ndepth 251\ndepth 252\ndepth 253\ndepth 254\n"
            "depth 255\n"
            "depth=0 id=65534 kind=level name=- matrix=65536,0,0,65536,0,0 cxform=0 clip=0 ratio=0\n"
            "  depth=1 id=1 kind=sprite name=later matrix=65536,0,0,65536,0,0 cxform=0 clip=0 ratio=0\n");
  EXPECT_EQ(TraceRun({"script_call_recursion", 2, ""}),
            "call 64\ncall 128\ncall 192\ncall 254\ncall 255\ncall 256\n");
  // Run depth 256 aborts: the outermost run and 254 nested conversions.
  EXPECT_EQ(TraceRun({"script_nested_runs", 3, ""}), "run 64\nrun 128\nrun 192\nrun 252\nrun 253\nrun 254\n");
}

}  // namespace
}  // namespace vesper
