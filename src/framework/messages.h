#pragma once
// The one entry for messages to the user. The application installs a handler that shows a
// modal box with an OK button; tests install one that records the texts.

#include <functional>
#include <string>
#include <vector>

namespace framework {

using MessageHandler = std::function<void(const std::string& text)>;

// Shows text through the current handler (standard error when none is installed).
void show_message(const std::string& text);

// Installs a handler and answers the previous one; an empty handler restores the default.
MessageHandler set_message_handler(MessageHandler handler);

// A question with the answers Yes, No and Cancel, through a replaceable handler like the
// messages; without a handler the answer is Cancel, so nothing is given up unasked.
enum class Answer { yes, no, cancel };
using QuestionHandler = std::function<Answer(const std::string& text)>;
Answer ask_question(const std::string& text);
QuestionHandler set_question_handler(QuestionHandler handler);

// Records every message shown while it lives, then puts the previous handler back.
class ScopedMessageCapture {
public:
    ScopedMessageCapture();
    ~ScopedMessageCapture();
    ScopedMessageCapture(const ScopedMessageCapture&) = delete;
    ScopedMessageCapture& operator=(const ScopedMessageCapture&) = delete;

    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
    MessageHandler previous_;
};

}  // namespace framework
