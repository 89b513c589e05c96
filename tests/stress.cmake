# Stress tests, included from tests/CMakeLists.txt: heap allocations counted
# over whole sessions, and the terminal's settings restored on every way out
# of the real binary in a pseudo-terminal.
zorvik_test(alloc_test SOURCES alloc_test.cpp LIBS dialogue keyboard console util)

if(ZORVIK_TESTS)
  # Preloaded into the program by one job-control test to hold it right after
  # it finds itself in the background. Built without the sanitizers and the
  # C++ runtime, so it loads into every build of the program.
  set(shim_argument "")
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(slow_foreground_check MODULE slow_foreground_check.cpp)
    set_property(TARGET slow_foreground_check PROPERTY COMPILE_OPTIONS
                 -Wall -Wextra -Werror -fno-exceptions -fno-rtti)
    set_property(TARGET slow_foreground_check PROPERTY LINK_OPTIONS -nodefaultlibs)
    target_link_libraries(slow_foreground_check PRIVATE c ${CMAKE_DL_LIBS})
    set(shim_argument $<TARGET_FILE:slow_foreground_check>)
  endif()
  add_test(NAME signals_test
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/signals_test.py
                   $<TARGET_FILE:zorvik> ${shim_argument})
  set_tests_properties(signals_test PROPERTIES TIMEOUT 300)
endif()
