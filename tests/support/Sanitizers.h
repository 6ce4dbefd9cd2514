// Which sanitizer a test is built with, for the few tests that cannot run
// under one: AddressSanitizer and ThreadSanitizer reserve terabytes of
// address space at start, so no address-space limit (RLIMIT_AS) a test sets
// leaves them room.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELK_SANITIZER_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELK_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif
#endif

// ThreadSanitizer keeps shadow memory and access histories for the memory a
// program touches, so resident memory grows with every allocation even when
// everything is freed: tests that measure resident memory cannot hold there.
#if defined(__SANITIZE_THREAD__)
#define VELK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELK_THREAD_SANITIZER 1
#endif
#endif
