# Run by CPack on the installed files before it packs them: static libraries
# lose their debug information, and they and the program the compiler's
# .comment and .note sections, as Debian's own packaging tools leave them.
find_program(ZORVIK_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE archives "${CPACK_TEMPORARY_DIRECTORY}/*.a")
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(file IN LISTS archives programs)
  set(how --remove-section=.comment --remove-section=.note)
  if(file MATCHES "\\.a$")
    list(APPEND how --strip-debug)
  endif()
  execute_process(COMMAND "${ZORVIK_STRIP}" ${how} "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${file} failed")
  endif()
endforeach()
