/*
 * Formats text and hands it to per-kind stream callbacks, which by default forward to a single
 * output function (standard output unless replaced). message and vmessage format into a fixed
 * buffer, then send delivers the text under a recursive lock. Warnings, possible errors and fatal
 * errors hold that lock across their prefix, text and line ending, so another thread's message
 * cannot land between the pieces. fatal_error reports the error, then always calls
 * User_Abort_Command; during a parallel pass only the first report is printed.
 */
#include "tracer/core/messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "tracer/render/options.h"
#include "tracer/render/render.h"

namespace tracer {

namespace {

struct StageName {
    int stage;
    const char* name;
};

// Stage 7 has no entry, so stage_name(7) falls through to the empty name.
constexpr StageName kStageNames[] = {
    {0, "Fatal Init Error"},
    {1, "Startup Error"},
    {2, "Banner Error"},
    {3, "Init Error"},
    {4, "Environment Error"},
    {5, "Command Line Error"},
    {6, "File Init Error"},
    {8, "Continue Trace Error"},
    {9, "Rendering Error"},
    {10, "Shutdown Error"},
    {11, "INI File Error"},
    {12, "Cleanup Parse Error"},
    {13, "Slab Building Error"},
    {14, "Scene File Parser Initialization Error"},
    {15, "Parse Error"},
    {16, "Parse Error"},
};

// Sizes g_streams to seven slots, kinds 0 to 6; send and set_stream_callback ignore any other
// kind.
constexpr int kMaxStreamKind = 6;
constexpr int kMessageBufferSize = 1024;

MessageOutput g_output = write_to_stdout;
void* g_output_context = nullptr;

void default_stream_callback(int kind, const char* text) { g_output(kind, text, g_output_context); }

StreamCallback g_streams[kMaxStreamKind + 1] = {
    default_stream_callback, default_stream_callback, default_stream_callback, default_stream_callback,
    default_stream_callback, default_stream_callback, default_stream_callback,
};

// Workers and the render thread may speak at once (a worker's fatal error beside the render
// thread's status line): one message at a time reaches the outputs, its pieces together.
std::recursive_mutex g_message_lock;

// Kinds out of range, or whose callback was set to null, are dropped without output.
void send(int kind, const char* text) {
    const std::lock_guard lock(g_message_lock);
    if (kind >= 0 && kind <= kMaxStreamKind && g_streams[kind] != nullptr) g_streams[kind](kind, text);
}

// The text, then a newline and form feed as a second write: the form of every
// warning, possible error and fatal error.
void send_line_ended(int kind, const char* format, va_list args) {
    vmessage(kind, format, args);
    send(kind, "\n\f");
}

}  // namespace

const char* stage_name(int stage) {
    for (const auto& entry : kStageNames)
        if (entry.stage == stage) return entry.name;
    return "";
}

void write_to_stdout(int, const char* text, void*) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void set_message_output(MessageOutput output, void* context) {
    // A null output restores the stdout writer and also clears the context, so a context meant for
    // the old output is never passed on.
    g_output = output != nullptr ? output : write_to_stdout;
    g_output_context = output != nullptr ? context : nullptr;
}

void reset_message_streams() {
    for (auto& stream : g_streams) stream = default_stream_callback;
}

void set_stream_callback(int kind, StreamCallback callback) {
    if (kind >= 0 && kind <= kMaxStreamKind) g_streams[kind] = callback;
}

void vmessage(int kind, const char* format, va_list args) {
    char buffer[kMessageBufferSize];
    // Texts longer than 1023 characters are cut short; the buffer always ends in a terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    send(kind, buffer);
}

void message(int kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vmessage(kind, format, args);
    va_end(args);
}

#define TRACER_FORWARD_MESSAGE(kind)  \
    va_list args;                     \
    va_start(args, format);           \
    vmessage(kind, format, args);     \
    va_end(args)

void status_message(const char* format, ...) { TRACER_FORWARD_MESSAGE(kStatusStream); }
void debug_message(const char* format, ...) { TRACER_FORWARD_MESSAGE(kDebugStream); }
void notice_message(const char* format, ...) { TRACER_FORWARD_MESSAGE(kRenderStream); }

#undef TRACER_FORWARD_MESSAGE

void warning(int level, const char* format, ...) {
    const RenderOptions& opts = g_options;
    // Passes only when warning_level exceeds 4, level 0 additionally needs warning_level above 9,
    // and level must be below compatibility_version. For example, warning_level 5 with level 0 is
    // dropped, while level 3 with compatibility_version 4 is printed.
    if (!(opts.warning_level > 4 && (opts.warning_level > 9 || level != 0) &&
          level < opts.compatibility_version))
        return;
    // The lock is recursive because send locks it again for each piece.
    const std::lock_guard lock(g_message_lock);
    send(kWarningStream, "Warning: ");
    va_list args;
    va_start(args, format);
    send_line_ended(kWarningStream, format, args);
    va_end(args);
}

void possible_error(const char* format, ...) {
    if (g_options.warning_level == 0) return;
    const std::lock_guard lock(g_message_lock);
    message(kWarningStream, "Possible %s: ", stage_name(g_options.stage));
    va_list args;
    va_start(args, format);
    send_line_ended(kWarningStream, format, args);
    va_end(args);
}

namespace {
std::atomic<bool> g_parallel_pass{false};
std::atomic<bool> g_fatal_reported{false};
}  // namespace

void begin_parallel_fatal_reports() {
    // Clears the flag before the pass starts, so a report from an earlier pass cannot hide this
    // pass's first one.
    g_fatal_reported = false;
    g_parallel_pass = true;
}

void end_parallel_fatal_reports() { g_parallel_pass = false; }

void fatal_error(const char* format, ...) {
    // exchange lets exactly one thread print during a parallel pass; the others skip the report
    // but still abort.
    if (!(g_parallel_pass && g_fatal_reported.exchange(true))) {
        const std::lock_guard lock(g_message_lock);
        message(kFatalStream, "%s: ", stage_name(g_options.stage));
        va_list args;
        va_start(args, format);
        send_line_ended(kFatalStream, format, args);
        va_end(args);
    }
    User_Abort_Command();
}

}  // namespace tracer
