#pragma once
// Test support: whether the build runs under ThreadSanitizer, whose own
// checks stop some misuse before the code under test can report it.

namespace kovo_test {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool THREAD_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool THREAD_SANITIZER = true;
#else
inline constexpr bool THREAD_SANITIZER = false;
#endif
#else
inline constexpr bool THREAD_SANITIZER = false;
#endif

}  // namespace kovo_test
