# A test that passes only when its program exits with status 0 and prints its pass line.
#
# ctest's PASS_REGULAR_EXPRESSION alone ignores the exit status: a program that crashed after its
# pass line (in its destructors, or in Wine's teardown of the process) would pass. The exit
# status alone is not enough either: a Windows program that ended before its main ran (its wine
# server gone under it) ends with status 0 and prints nothing.
#
# Included, it defines
#   quorbel_add_judged_test(NAME <name> PASS <regex> COMMAND <program> [<argument>...])
# which adds a test running this file as a script around the command. Run as a script
#   cmake -DPASS=<regex> -P TestVerdict.cmake -- <program> [<argument>...]
# it runs the command, shows its output as it comes, and fails, saying why, unless the command
# exited with status 0 and its output matched <regex>.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(quorbel_test_verdict_script ${CMAKE_CURRENT_LIST_FILE})
  function(quorbel_add_judged_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;PASS" "COMMAND")
    add_test(NAME ${arg_NAME}
      COMMAND ${CMAKE_COMMAND} "-DPASS=${arg_PASS}" -P ${quorbel_test_verdict_script} --
              ${arg_COMMAND})
  endfunction()
  return()
endif()

set(command)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()
if(NOT command OR NOT DEFINED PASS)
  message(FATAL_ERROR "usage: cmake -DPASS=<regex> -P TestVerdict.cmake -- <program> [<argument>...]")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "test verdict: the program ended with status ${status}, not 0")
endif()
if(NOT output MATCHES "${PASS}")
  message(FATAL_ERROR "test verdict: the program exited 0 but its output has no pass line")
endif()
