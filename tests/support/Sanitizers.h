// Which sanitizer a test is built under, for the tests that cannot run
// under one (an address-space limit, a count of the heap): defines
// VELK_ADDRESS_SANITIZER and VELK_THREAD_SANITIZER, as GCC (__SANITIZE_*__)
// or clang (__has_feature) tells it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define VELK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELK_THREAD_SANITIZER 1
#endif
#endif

// Both reserve terabytes of address space at start, so no address-space
// limit (RLIMIT_AS) a test sets leaves them room.
#if defined(VELK_ADDRESS_SANITIZER) || defined(VELK_THREAD_SANITIZER)
#define VELK_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif
