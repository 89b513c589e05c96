# What the two cross builds of the pure modules (web/wasm with emscripten,
# windows/mingw with mingw-w64) share in place of the top level's
# functions, so that the modules' own CMakeLists.txt build there unchanged.
# The including project sets, before including this file:
#   ZORVIK_CROSS_TESTS  whether its unit tests are built (its option)
#   ZORVIK_CROSS_OPT    the optimisation of its module libraries (-Os, -O2)
# and then:
#   ZORVIK_CROSS_UNIT_TESTS  the names of the tests it runs
#   zorvik_cross_test_finish(name)  how a test program is built and run
#                                   there (its options, its ctest entry)
# It sets top to the repository's root and includes from there.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
set(ZORVIK_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources, built here for the tests")
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include_directories(${top})

# The module libraries, each built without exceptions.
function(zorvik_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${ZORVIK_CROSS_OPT} -fno-exceptions)
endfunction()

# Nothing is installed from a cross build, and the Python suites run
# natively.
function(zorvik_install_library)
endfunction()
function(zorvik_python_test)
endfunction()

# Test-only libraries (the testing/ folders), for the unit tests.
function(zorvik_test_library name)
  if(NOT ZORVIK_CROSS_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -O1)
  target_link_libraries(${name} PUBLIC ${arg_LIBS})
endfunction()

# The modules' tests are built where ZORVIK_TESTS is on; the names each
# platform runs are in web/wasm/unit_tests.cmake (ZORVIK_WASM_TESTS).
set(ZORVIK_TESTS ${ZORVIK_CROSS_TESTS})
include(${CMAKE_CURRENT_LIST_DIR}/../web/wasm/unit_tests.cmake)

# GoogleTest from its sources (ZORVIK_GTEST_SOURCE), built small.
if(ZORVIK_CROSS_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZORVIK_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(gtest PRIVATE -O1)
  target_compile_options(gtest_main PRIVATE -O1)
endif()

# zorvik_test(name SOURCES file... [LIBS library...]), as natively, for the
# names in ZORVIK_CROSS_UNIT_TESTS: one program in tests/, which
# zorvik_cross_test_finish makes a test of the platform's kind.
function(zorvik_test name)
  if(NOT ZORVIK_CROSS_TESTS OR NOT name IN_LIST ZORVIK_CROSS_UNIT_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZORVIK_VERSION="${PROJECT_VERSION}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  zorvik_cross_test_finish(${name})
endfunction()
