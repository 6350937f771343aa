#pragma once
// Runs an action once, as soon as its condition holds, from whichever event loop is running
// then (a modal dialog's, usually): how a test answers a dialog its own action opens.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace app_test {

// The timer is owned by owner and listed in watchers, for the test's clean-up to delete.
inline void watch_until(QObject* owner, std::vector<QTimer*>& watchers, std::function<bool()> ready,
                        std::function<void()> act) {
    auto* timer = new QTimer(owner);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, ready, act] {
        if (!ready()) return;
        timer->stop();
        act();
    });
    watchers.push_back(timer);
    timer->start();
}

// Runs an action once, on the first widget of type W shown from now on, as it is shown: a
// dialog that opens and closes between two looks of a timer (a short render's progress
// dialog) is still caught. The filter is owned by owner.
template <class W>
void when_shown(QObject* owner, std::function<void(W*)> act) {
    class Filter : public QObject {
    public:
        Filter(QObject* parent, std::function<void(W*)> a) : QObject(parent), act_(std::move(a)) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && !done_) {
                if (W* widget = dynamic_cast<W*>(watched)) {
                    done_ = true;
                    act_(widget);
                }
            }
            return false;
        }

    private:
        std::function<void(W*)> act_;
        bool done_ = false;
    };
    qApp->installEventFilter(new Filter(owner, std::move(act)));
}

}  // namespace app_test
