# Run after a test program is linked: lists its test suites and writes the CTest tests that run them.
# Starting a sanitized test program costs most of a second, so light suites share a process: up to
# PACK_CASES cases of consecutive suites run as one test. Suites that drive real programs, displays
# or servers (their names match ALONE) run alone, first and two slots each, so the slow ones start
# early without all running at once, and a failure names them.
#   -D PROGRAM=<name> -D EXECUTABLE=<path> -D OUTPUT=<file> -D WORKING_DIRECTORY=<dir> -D TIMEOUT=<seconds>
#   -D PACK_CASES=<count, 0 for one test per suite> -D ALONE=<regular expression>
#   -D RUNNER=<script that starts the program, run-test-program.sh>
foreach(required PROGRAM EXECUTABLE OUTPUT WORKING_DIRECTORY TIMEOUT PACK_CASES ALONE RUNNER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "RegisterTestSuites.cmake needs -D ${required}=...")
  endif()
endforeach()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines start in the first column and end with a dot, perhaps followed by a "# TypeParam" note;
# their test names are indented below them. Semicolons and brackets (only in those notes) would
# upset CMake's lists.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} 0)
  elseif(line MATCHES "^ " AND DEFINED suite)
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()

set(script "# Written by RegisterTestSuites.cmake after ${PROGRAM} was linked.\n")
set(count 0)
function(add_ctest name filter cost processors)
  string(APPEND script
    "add_test([==[${name}]==] [==[${RUNNER}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]\n"
    "  TIMEOUT ${TIMEOUT}\n"
    "  COST ${cost}\n"
    "  PROCESSORS ${processors}\n"
    "  ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(pack "")
set(pack_cases 0)
macro(close_pack)
  list(LENGTH pack pack_length)
  if(pack_length GREATER 0)
    list(GET pack 0 first)
    set(name "${PROGRAM}:${first}")
    if(pack_length GREATER 1)
      list(GET pack -1 last)
      set(name "${name}..${last}")
    endif()
    list(TRANSFORM pack APPEND ".*")
    string(REPLACE ";" ":" filter "${pack}")
    add_ctest("${name}" "${filter}" ${pack_cases} 1)
    math(EXPR count "${count} + 1")
  endif()
  set(pack "")
  set(pack_cases 0)
endmacro()

foreach(suite IN LISTS suites)
  if(suite MATCHES "^DISABLED_")
    set(name "${PROGRAM}:${suite}")
    add_ctest("${name}" "${suite}.*" 0 1)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  elseif(PACK_CASES EQUAL 0 OR suite MATCHES "${ALONE}")
    # Without timings from an earlier run, CTest starts the tests of highest cost first. Each runs
    # the app, a terminal server or an agent beside the test: it counts as two of CTest's slots, so
    # they do not all start at once and starve one another's timing.
    math(EXPR cost "1000 + ${cases_${suite}}")
    add_ctest("${PROGRAM}:${suite}" "${suite}.*" ${cost} 2)
    math(EXPR count "${count} + 1")
  else()
    list(APPEND pack "${suite}")
    math(EXPR pack_cases "${pack_cases} + ${cases_${suite}}")
    if(NOT pack_cases LESS PACK_CASES)
      close_pack()
    endif()
  endif()
endforeach()
close_pack()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests named no test suite:\n${listing}")
endif()

# Written beside and renamed, so a CTest run never includes half a file.
file(WRITE "${OUTPUT}.new" "${script}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
