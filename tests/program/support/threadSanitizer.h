// Cases whose threads race on purpose (a game writing a view while it is
// copied, as another process does) cannot run under ThreadSanitizer, which
// would rightly call that a race: SKIP_UNDER_TSAN(why) skips them there.
#pragma once

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TACHGLOW_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TACHGLOW_UNDER_TSAN 1
#endif

#ifdef TACHGLOW_UNDER_TSAN
#define SKIP_UNDER_TSAN(why) GTEST_SKIP() << why
#else
#define SKIP_UNDER_TSAN(why) (void)0
#endif
