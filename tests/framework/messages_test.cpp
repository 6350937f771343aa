/*
 * Tests the global message hook. set_message_handler swaps the handler that show_message calls and
 * returns the old one, which each test restores. ScopedMessageCapture records messages for its
 * lifetime and then puts the previous handler back.
 */
#include "framework/messages.h"

#include <gtest/gtest.h>

namespace framework {
namespace {

TEST(Messages, CaptureRecordsTextsAndRestoresThePreviousHandler) {
    std::vector<std::string> outer;
    MessageHandler before =
        set_message_handler([&](const std::string& text) { outer.push_back(text); });
    {
        ScopedMessageCapture capture;
        show_message("first");
        show_message("second");
        EXPECT_EQ(capture.messages(), (std::vector<std::string>{"first", "second"}));
    }
    show_message("after");
    EXPECT_EQ(outer, (std::vector<std::string>{"after"}));
    set_message_handler(std::move(before));
}

TEST(Messages, HandlerMayShowFurtherMessages) {
    std::vector<std::string> seen;
    MessageHandler before = set_message_handler([&](const std::string& text) {
        seen.push_back(text);
        // A show_message call from inside the handler must reach the handler again, so seen holds
        // outer and then inner.
        if (text == "outer") show_message("inner");
    });
    show_message("outer");
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
    set_message_handler(std::move(before));
}

}  // namespace
}  // namespace framework
