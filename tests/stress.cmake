# Stress tests, included from tests/CMakeLists.txt: heap allocations counted
# over whole sessions, and the terminal's settings restored on every way out
# of the real binary in a pseudo-terminal.
if(ZORVIK_TESTS)
  zorvik_test(alloc_test alloc_test.cpp)
  target_link_libraries(alloc_test PRIVATE dialogue keyboard console util)
endif()
