# Stress tests, included from tests/CMakeLists.txt: heap allocations counted
# over whole sessions, and the terminal's settings restored on every way out
# of the real binary in a pseudo-terminal.
zorvik_test(alloc_test SOURCES alloc_test.cpp LIBS dialogue keyboard console util)

if(ZORVIK_TESTS)
  add_test(NAME signals_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/signals_test.py
                   $<TARGET_FILE:zorvik>)
  set_tests_properties(signals_test PROPERTIES TIMEOUT 300)
endif()
