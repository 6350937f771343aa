/*
 * Keeps the installed message handler and question handler in function-local statics, both guarded
 * by one mutex. Each call copies its handler under the lock and runs the copy after releasing it,
 * so a handler may show messages or install another handler without deadlock. ScopedMessageCapture
 * installs a recording handler when it is built and reinstalls the one it replaced when it is
 * destroyed.
 */
#include "framework/messages.h"

#include <cstdio>
#include <mutex>

namespace framework {

namespace {

std::mutex& handler_mutex() {
    static std::mutex mutex;
    return mutex;
}

MessageHandler& current_handler() {
    static MessageHandler handler;
    return handler;
}

}  // namespace

void show_message(const std::string& text) {
    MessageHandler handler;
    {
        std::lock_guard lock(handler_mutex());
        handler = current_handler();
    }
    // Called outside the lock: a modal box may run for a long time and show further messages.
    if (handler) {
        handler(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

MessageHandler set_message_handler(MessageHandler handler) {
    std::lock_guard lock(handler_mutex());
    MessageHandler previous = std::move(current_handler());
    current_handler() = std::move(handler);
    return previous;
}

namespace {
QuestionHandler& current_question_handler() {
    static QuestionHandler handler;
    return handler;
}
}  // namespace

Answer ask_question(const std::string& text) {
    QuestionHandler handler;
    {
        std::lock_guard lock(handler_mutex());
        handler = current_question_handler();
    }
    return handler ? handler(text) : Answer::cancel;
}

QuestionHandler set_question_handler(QuestionHandler handler) {
    std::lock_guard lock(handler_mutex());
    QuestionHandler previous = std::move(current_question_handler());
    current_question_handler() = std::move(handler);
    return previous;
}

// The handler captures this, so nested captures must end in the reverse order of their creation;
// otherwise the restored handler would point at a capture already destroyed.
ScopedMessageCapture::ScopedMessageCapture()
    : previous_(
          set_message_handler([this](const std::string& text) { messages_.push_back(text); })) {}

ScopedMessageCapture::~ScopedMessageCapture() {
    set_message_handler(std::move(previous_));
}

}  // namespace framework
