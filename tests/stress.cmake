# Stress tests, included from tests/CMakeLists.txt: heap allocations counted
# over whole sessions, and the terminal's settings restored on every way out
# of the real binaries in pseudo-terminals.
zorvik_test(alloc_test SOURCES alloc_test.cpp LIBS dialogue keyboard console util)

# Each suite class is one test: the ways out and job control, for the program
# and for the console's demo.
if(ZORVIK_TESTS)
  foreach(suite WaysOutZorvik JobControlZorvik WaysOutConsoleDemo JobControlConsoleDemo)
    add_test(NAME signals_test.${suite}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/signals_test.py
                     $<TARGET_FILE:zorvik> $<TARGET_FILE:console_demo> ${suite})
    set_tests_properties(signals_test.${suite} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
