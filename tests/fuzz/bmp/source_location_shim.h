#pragma once
// Forced into every file of the fuzz build: clang 14 with this system's standard library has
// no std::source_location (the library needs a compiler builtin clang 14 lacks), while the
// tracer's allocation wrappers take one. The stand-in records file and line at the call site
// the same way, through the older builtins both compilers have.

#include <cstdint>
#include <source_location>

#ifndef __cpp_lib_source_location
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             int line = __builtin_LINE(),
                                             const char* function = __builtin_FUNCTION()) noexcept {
        source_location site;
        site.file_ = file;
        site.line_ = std::uint_least32_t(line);
        site.function_ = function;
        return site;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return 0; }

private:
    const char* file_ = "";
    const char* function_ = "";
    std::uint_least32_t line_ = 0;
};
}  // namespace std
#endif
