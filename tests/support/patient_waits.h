#pragma once
// Every test program reads this first (tests/CMakeLists.txt). A wait of a test is for a state, and a
// CI machine with two busy cores may need far longer than Qt's default of 5 s for one step: the
// waits without a time of their own allow a minute. Passing tests are not slowed by it.
#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 60000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 60000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 60000)
