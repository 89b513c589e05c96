# Stress tests, included from tests/CMakeLists.txt: heap allocations counted
# over whole sessions, and the terminal's settings restored on every way out
# of the real binary in a pseudo-terminal.
if(ZORVIK_TESTS)
  zorvik_test(alloc_test alloc_test.cpp)
  target_link_libraries(alloc_test PRIVATE dialogue keyboard console util)
endif()

if(ZORVIK_TESTS)
  add_test(NAME signals_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/signals_test.py
                   $<TARGET_FILE:zorvik>)
  set_tests_properties(signals_test PROPERTIES TIMEOUT 300)
endif()
