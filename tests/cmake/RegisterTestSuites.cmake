# Run after a test program is linked: lists its test suites and writes one CTest test per suite, so
# a test run starts one process per suite rather than one per test case.
#   -D PROGRAM=<name> -D EXECUTABLE=<path> -D OUTPUT=<file> -D WORKING_DIRECTORY=<dir> -D TIMEOUT=<seconds>
foreach(required PROGRAM EXECUTABLE OUTPUT WORKING_DIRECTORY TIMEOUT)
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
foreach(suite IN LISTS suites)
  set(test_name "${PROGRAM}:${suite}")
  # Without timings from an earlier run, CTest starts the suites with the most cases first.
  string(APPEND script
    "add_test([==[${test_name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test_name}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]\n"
    "  TIMEOUT ${TIMEOUT}\n"
    "  COST ${cases_${suite}}\n"
    "  ENVIRONMENT QT_QPA_PLATFORM=offscreen)\n")
  if(suite MATCHES "^DISABLED_")
    string(APPEND script "set_tests_properties([==[${test_name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests named no test suite:\n${listing}")
endif()

# Written beside and renamed, so a CTest run never includes half a file.
file(WRITE "${OUTPUT}.new" "${script}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
