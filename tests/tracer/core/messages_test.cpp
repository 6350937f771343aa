/*
 * Checks the message layer: stage names, warnings filtered by g_options.warning_level, possible
 * and fatal errors prefixed with the current stage's name, the cap on formatted length and
 * per-kind stream callbacks. MessageRecorder captures each write as a pair of stream kind and
 * text. The fixture resets the global options and the streams before each test, and the options
 * again after it, because the tests change both.
 */
#include "tracer/core/messages.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tracer/render/options.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        g_options = RenderOptions{};
        reset_message_streams();
    }
    void TearDown() override { g_options = RenderOptions{}; }
};

TEST_F(Messages, StageNamesFollowTheTableAndStageSevenHasNone) {
    const std::pair<int, const char*> cases[] = {
        {0, "Fatal Init Error"}, {1, "Startup Error"}, {2, "Banner Error"},
        {3, "Init Error"},       {4, "Environment Error"}, {5, "Command Line Error"},
        {6, "File Init Error"},  {7, ""},                  {8, "Continue Trace Error"},
        {9, "Rendering Error"},  {10, "Shutdown Error"},   {11, "INI File Error"},
        {12, "Cleanup Parse Error"}, {13, "Slab Building Error"},
        {14, "Scene File Parser Initialization Error"}, {15, "Parse Error"}, {16, "Parse Error"},
    };
    // Stages 15 and 16 share "Parse Error", and stage 7 maps to an empty string.
    for (const auto& [stage, name] : cases) EXPECT_STREQ(stage_name(stage), name) << stage;
}

TEST_F(Messages, WarningIsPrefixedAndLineEndedOnTheWarningStream) {
    MessageRecorder recorder;
    // Level 150 passes the default warning level, and the warning arrives as three writes on kind
    // 6: the prefix, the text, then a newline and a form feed.
    warning(150, "No pigment type given.");
    ASSERT_EQ(recorder.entries.size(), 3u);
    EXPECT_EQ(recorder.entries[0], std::make_pair(6, std::string("Warning: ")));
    EXPECT_EQ(recorder.entries[1], std::make_pair(6, std::string("No pigment type given.")));
    EXPECT_EQ(recorder.entries[2], std::make_pair(6, std::string("\n\f")));
}

TEST_F(Messages, WarningLevelRules) {
    struct Case {
        int warning_level, level;
        bool printed;
    };
    // Read as rows: level 10 prints levels up to 349 but not 350; level 7 prints 100 but not 0;
    // levels 4 and 0 drop 100.
    const Case cases[] = {
        {10, 0, true}, {10, 150, true}, {10, 349, true}, {10, 350, false},
        {7, 0, false}, {7, 100, true},  {4, 100, false}, {0, 100, false},
    };
    for (const Case& c : cases) {
        MessageRecorder recorder;
        g_options.warning_level = c.warning_level;
        warning(c.level, "w");
        EXPECT_EQ(recorder.contains("Warning: w"), c.printed) << c.warning_level << " / " << c.level;
    }
}

TEST_F(Messages, PossibleErrorNamesTheStage) {
    MessageRecorder recorder;
    g_options.stage = kStageRendering;
    possible_error("Could not find file '%s'", "x");
    // The text is formatted printf-style and prefixed with "Possible ", the stage name and a
    // colon.
    EXPECT_EQ(recorder.of_kind(6), "Possible Rendering Error: Could not find file 'x'\n\f");
    g_options.warning_level = 0;
    possible_error("silent");
    EXPECT_FALSE(recorder.contains("silent"));
}

TEST_F(Messages, FatalErrorPrintsStageThenAborts) {
    struct Case {
        int stage;
        const char* expected;
    };
    const Case cases[] = {
        {kStageRendering, "Rendering Error: boom 7\n\f"},
        {kStageFileInit, "File Init Error: boom 7\n\f"},
    };
    for (const Case& c : cases) {
        MessageRecorder recorder;
        g_options.stage = c.stage;
        EXPECT_THROW(fatal_error("boom %d", 7), RenderAbort);
        // Fatal errors go to kind 3, not kind 6 like warnings, and the text is written before the
        // throw.
        EXPECT_EQ(recorder.of_kind(3), c.expected);
    }
}

TEST_F(Messages, LongMessagesAreCutToTheBuffer) {
    MessageRecorder recorder;
    const std::string longText(3000, 'a');
    message(kStatusStream, "%s", longText.c_str());
    ASSERT_EQ(recorder.entries.size(), 1u);
    // The 3000 characters come out as a single write of 1023.
    EXPECT_EQ(recorder.entries[0].second.size(), 1023u);
}

TEST_F(Messages, StreamCallbacksCanBeReplacedPerKind) {
    static std::string captured;
    captured.clear();
    // Only the debug kind is replaced. The lambda can capture nothing, hence the static string,
    // and status text still reaches the recorder.
    set_stream_callback(kDebugStream, [](int, const char* text) { captured += text; });
    MessageRecorder recorder;
    debug_message("Reallocing Finite to %d\n", 12);
    status_message("status");
    EXPECT_EQ(captured, "Reallocing Finite to 12\n");
    EXPECT_EQ(recorder.all(), "status");
    reset_message_streams();
}

}  // namespace
}  // namespace tracer
