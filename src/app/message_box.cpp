/*
 * Routes framework messages and questions to modal Qt boxes titled "Quorvane" over the active
 * window.
 */
#include "app/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "framework/messages.h"

namespace app {

void install_message_boxes() {
    framework::set_message_handler([](const std::string& text) {
        QMessageBox box(QMessageBox::NoIcon, "Quorvane", QString::fromStdString(text),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    });
    framework::set_question_handler([](const std::string& text) {
        const auto answer = QMessageBox::question(QApplication::activeWindow(), "Quorvane", QString::fromStdString(text),
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // Yes and No map directly; any other answer, such as Cancel, becomes cancel.
        return answer == QMessageBox::Yes ? framework::Answer::yes
               : answer == QMessageBox::No ? framework::Answer::no
                                           : framework::Answer::cancel;
    });
}

}  // namespace app
