// For the unit tests built for WebAssembly, included before each test file:
// WebAssembly has no processes, so GoogleTest has no death tests there and
// the tests of the program's exits cannot run. Each EXPECT_EXIT instead logs
// that its statement was not checked and the rest of its test goes on; the
// native build runs them all.
#ifndef ZORVIK_WEB_WASM_WITHOUT_DEATH_TESTS_H_
#define ZORVIK_WEB_WASM_WITHOUT_DEATH_TESTS_H_

#include <gtest/gtest.h>

#if !GTEST_HAS_DEATH_TEST
#undef EXPECT_EXIT
#define EXPECT_EXIT(statement, predicate, matcher) \
  GTEST_UNSUPPORTED_DEATH_TEST(statement, matcher, )
#endif

#endif  // ZORVIK_WEB_WASM_WITHOUT_DEATH_TESTS_H_
