# Stress tests, included from tests/CMakeLists.txt: heap allocations counted
# over whole sessions, and the terminal's settings restored on every way out
# of the real binaries in pseudo-terminals.
zorvik_test(alloc_test SOURCES alloc_test.cpp LIBS dialogue terminal keyboard console util)

# Each suite class is one test: the ways out, job control and every ending
# signal, for the program and for the console's demo.
if(ZORVIK_TESTS)
  # Preloaded into the binaries by two job-control tests to hold them right
  # after they find themselves in the background. Built without the
  # sanitizers and the C++ runtime, so it loads into every build.
  set(shim_environment "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(slow_foreground_check MODULE slow_foreground_check.cpp)
    set_property(TARGET slow_foreground_check PROPERTY COMPILE_OPTIONS
                 -Wall -Wextra -Werror -fno-exceptions -fno-rtti)
    set_property(TARGET slow_foreground_check PROPERTY LINK_OPTIONS -nodefaultlibs)
    target_link_libraries(slow_foreground_check PRIVATE c ${CMAKE_DL_LIBS})
    set(shim_environment "ZORVIK_TEST_SHIM=$<TARGET_FILE:slow_foreground_check>")
  endif()
  foreach(suite WaysOutZorvik JobControlZorvik EverySignalZorvik WaysOutConsoleDemo
                JobControlConsoleDemo EverySignalConsoleDemo)
    add_test(NAME signals_test.${suite}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/signals_test.py
                     $<TARGET_FILE:zorvik> $<TARGET_FILE:console_demo> ${suite})
    set_tests_properties(signals_test.${suite} PROPERTIES TIMEOUT 120
                         ENVIRONMENT "${shim_environment}")
  endforeach()
endif()
