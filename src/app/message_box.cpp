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
}

}  // namespace app
