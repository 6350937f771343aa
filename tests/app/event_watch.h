#pragma once
// Runs an action once, as soon as its condition holds, from whichever event loop is running
// then (a modal dialog's, usually): how a test answers a dialog its own action opens.

#include <QObject>
#include <QTimer>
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

}  // namespace app_test
