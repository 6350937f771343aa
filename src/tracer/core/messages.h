#pragma once
// Every text leaving the tracer goes through these streams; fatal errors end the render.

#include <cstdarg>

namespace tracer {

// Message kinds (streams).
enum MessageKind : int {
    kStatusStream = 1,   // status text, per-line progress
    kDebugStream = 2,    // debug text
    kFatalStream = 3,    // fatal errors
    kRenderStream = 4,   // render notices
    kWarningStream = 6,  // warnings and possible errors
};

// Stages of a render, which name the phase a fatal error or possible error arose in.
enum RenderStage : int {
    kStageFatalInit = 0,
    kStageStartup = 1,
    kStageBanner = 2,
    kStageInit = 3,
    kStageEnvironment = 4,
    kStageCommandLine = 5,
    kStageFileInit = 6,
    kStageContinueTrace = 8,
    kStageRendering = 9,
    kStageShutdown = 10,
    kStageIniFile = 11,
    kStageCleanupParse = 12,
    kStageSlabBuilding = 13,
    kStageParserInit = 14,
    kStageParse = 15,
    kStageParse2 = 16,
};

// Name of a stage as printed before fatal errors; empty for a stage without a name.
const char* stage_name(int stage);

// The one exception type of the tracer: thrown by the abort path and caught by run_render.
struct RenderAbort {};

// Where the streams' default callbacks write (standard output unless a test or the
// application replaces it). The text arrives exactly as the stream callback received it.
using MessageOutput = void (*)(int kind, const char* text, void* context);
void set_message_output(MessageOutput output, void* context);
void write_to_stdout(int kind, const char* text, void* context);

// Per-kind callbacks, reset to the default writer at the start of every render.
using StreamCallback = void (*)(int kind, const char* text);
void reset_message_streams();
void set_stream_callback(int kind, StreamCallback callback);

// While several threads trace one pass, only the pass's first fatal error is reported: the
// others are the same failure met again by another worker before all of them stopped.
void begin_parallel_fatal_reports();
void end_parallel_fatal_reports();

void message(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vmessage(int kind, const char* format, va_list args);
void status_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void notice_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Printed when the warning level lets it through: "Warning: " and the text.
void warning(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "Possible <stage name>: " and the text; the render goes on.
void possible_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<stage name>: " and the text, then the render ends through the abort path.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tracer
