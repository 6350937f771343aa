/*
 * Tracks a render's start time, the time of its latest report and its clamped percentage, and
 * turns them into a remaining-time estimate and an h:mm:ss string.
 */
#include "app/render_clock.h"

#include <algorithm>
#include <chrono>

namespace app {

void RenderClock::start(long long now) {
    running_ = true;
    start_ = last_ = now;
    last_percentage_ = 0;
}

void RenderClock::progress(int percentage, long long now) {
    if (!running_) return;
    last_ = now;
    last_percentage_ = std::clamp(percentage, 0, 100);
    if (last_percentage_ >= 100) running_ = false;
}

long long RenderClock::remaining() const {
    if (!running_ || last_percentage_ <= 0) return 0;
    const double e = double(elapsed());
    // Scales the elapsed time up to the whole job and subtracts what has passed: 60 s at 25% gives
    // 60*4-60 = 180 s left.
    return static_cast<long long>(e * (100.0 / last_percentage_) - e);
}

QString RenderClock::format(long long seconds) {
    if (seconds < 0) seconds = 0;
    return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

long long RenderClock::now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace app
