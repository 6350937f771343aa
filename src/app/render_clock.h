#pragma once
// Elapsed and remaining time of a render, from the percentages the render reports. Times are
// whole seconds of the system clock.

#include <QString>

namespace app {

class RenderClock {
public:
    // Starts timing now.
    void start(long long now);
    // A new percentage at time now; the clock stops once it reaches 100.
    void progress(int percentage, long long now);

    bool running() const { return running_; }
    long long elapsed() const { return last_ - start_; }
    // Estimated seconds still to go: 0 while nothing is done and once the clock stopped.
    long long remaining() const;

    // "h:mm:ss"; a negative value shows as 0:00:00.
    static QString format(long long seconds);
    static long long now();

private:
    bool running_ = false;
    long long start_ = 0;
    long long last_ = 0;
    int last_percentage_ = 0;
};

}  // namespace app
