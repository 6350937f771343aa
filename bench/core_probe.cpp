// What this machine gives two threads right now: a fixed amount of arithmetic, cut into small
// pieces handed out one at a time to N threads as a render hands out its lines, with nothing
// shared but the counter of pieces and no memory to wait on. On a machine with N idle cores of
// one speed it runs N times as fast on N threads as on one; on a virtual machine whose host
// is busy it does not, and a render's own ratio can be no better. `bench/side_by_side.sh` times
// it as a whole process, alongside the renders.
//
//   core_probe [--threads N]   (default 1; about a tenth of a second of work on one thread)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kPieces = 512;
constexpr long kStepsPerPiece = 100000;

// A chain of dependent multiply-adds: its time is the core's, not the memory's.
double piece(long steps, double seed) {
    double x = 1.0 + seed * 1e-9, y = 0.0;
    for (long i = 0; i < steps; ++i) {
        y += x * 1.0000001;
        x = x * 0.9999999 + 1e-9;
    }
    return y;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--threads N]\n", argv[0]);
            return 2;
        }
    }
    if (threads < 1 || threads > 256) {
        std::fprintf(stderr, "core_probe: --threads takes 1 to 256\n");
        return 2;
    }
    std::atomic<int> next{0};
    std::vector<double> sums(std::size_t(threads), 0.0);
    auto work = [&](int who) {
        double sum = 0.0;
        for (int p; (p = next.fetch_add(1, std::memory_order_relaxed)) < kPieces;)
            sum += piece(kStepsPerPiece, p);
        sums[std::size_t(who)] = sum;
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work, t);
    work(0);
    for (std::thread& helper : helpers) helper.join();
    double total = 0.0;
    for (const double s : sums) total += s;
    // Printed so that the compiler keeps the work.
    std::printf("%.3f\n", total);
    return 0;
}
