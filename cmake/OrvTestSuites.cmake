# Registers the cases of a GoogleTest program with ctest, one ctest test per
# test suite: the cases of a suite share one process, which saves a process
# start (and the sanitizer run-time's start) per case. A failing case is
# named in the program's output ("[  FAILED  ] Suite.Case"), which ctest
# shows with --output-on-failure.
#
#   orv_register_test_suites(TARGET
#                            [WORKING_DIRECTORY dir]
#                            [ENVIRONMENT var=value...]
#                            [ISOLATE suite...])
#
# The suites named after ISOLATE keep one process per case, for cases that
# need a process of their own (state that a process sets up only once).
#
# The cases are listed when ctest runs and the program is newer than the last
# list (as gtest_discover_tests' PRE_TEST mode does), so the build does not
# run the test programs. A program that cannot list its cases becomes one
# failing test named <target>.list. ctest lists the programs one after
# another before it starts a test; run as a script (cmake -P), the include
# file this writes only brings its list up to date, so that a runner can list
# the programs side by side first (scripts/test.sh does).
#
# ORV_TEST_PREFIX, when set, goes before every test name ("rel:Clock"), so
# that the tests of two builds run by one ctest keep apart.
#
# Run as a script (cmake -P) by the ctest include file this writes; the
# variables ORV_EXE, ORV_OUT, ORV_TARGET, ORV_WORKDIR, ORV_ENV, ORV_ISOLATE
# and ORV_PREFIX are its arguments.

if(CMAKE_SCRIPT_MODE_FILE OR ORV_EXE)
  # -------------------------------------------------------------- listing
  cmake_policy(VERSION 3.25)
  # Arguments of a test as ctest's own file quotes them.
  function(orv_quote out value)
    set(${out} "[==[${value}]==]" PARENT_SCOPE)
  endfunction()

  orv_quote(q_exe "${ORV_EXE}")
  orv_quote(q_dir "${ORV_WORKDIR}")
  set(properties "WORKING_DIRECTORY ${q_dir}")
  if(ORV_ENV)
    orv_quote(q_env "${ORV_ENV}")
    string(APPEND properties " ENVIRONMENT ${q_env}")
  endif()

  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ORV_ENV} "${ORV_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${ORV_WORKDIR}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
  set(script "")
  if(NOT rc EQUAL 0)
    orv_quote(q_name "${ORV_PREFIX}${ORV_TARGET}.list")
    string(APPEND script "add_test(${q_name} ${q_exe} --gtest_list_tests)\n"
                         "set_tests_properties(${q_name} PROPERTIES ${properties})\n")
    file(WRITE "${ORV_OUT}" "${script}")
    return()
  endif()

  # Parameter comments ("  # GetParam() = ...") may hold any character.
  string(REGEX REPLACE "[ \t]+#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      set(cases_${suite} "")
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      set(case "${CMAKE_MATCH_1}")
      if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        if(NOT suite IN_LIST suites)
          list(APPEND suites "${suite}")
        endif()
        list(APPEND cases_${suite} "${case}")
      endif()
    endif()
  endforeach()

  foreach(suite IN LISTS suites)
    # A parameterised suite ("Prefix/Suite") or a typed one ("Suite/0") is
    # named in full or by the suite's own name.
    string(REGEX REPLACE "^.*/" "" last "${suite}")
    string(REGEX REPLACE "/.*$" "" first "${suite}")
    if(suite IN_LIST ORV_ISOLATE OR last IN_LIST ORV_ISOLATE OR first IN_LIST ORV_ISOLATE)
      foreach(case IN LISTS cases_${suite})
        orv_quote(q_name "${ORV_PREFIX}${suite}.${case}")
        string(APPEND script "add_test(${q_name} ${q_exe} [==[--gtest_filter=${suite}.${case}]==])\n"
                             "set_tests_properties(${q_name} PROPERTIES ${properties}"
                             " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
      endforeach()
    else()
      orv_quote(q_name "${ORV_PREFIX}${suite}")
      string(APPEND script "add_test(${q_name} ${q_exe} [==[--gtest_filter=${suite}.*]==])\n"
                           "set_tests_properties(${q_name} PROPERTIES ${properties})\n")
    endif()
  endforeach()
  file(WRITE "${ORV_OUT}" "${script}")
  return()
endif()

# ---------------------------------------------------------------- registering
set(ORV_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(orv_register_test_suites target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "ENVIRONMENT;ISOLATE" ${ARGN})
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(tests_file "${base}_suites.cmake")
  file(GENERATE OUTPUT "${base}_suites_include.cmake" CONTENT
"if(NOT EXISTS [==[${tests_file}]==] OR
   NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
   NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
    [==[-DORV_EXE=$<TARGET_FILE:${target}>]==]
    [==[-DORV_OUT=${tests_file}]==]
    [==[-DORV_TARGET=${target}]==]
    [==[-DORV_WORKDIR=${ARG_WORKING_DIRECTORY}]==]
    [==[-DORV_ENV=${ARG_ENVIRONMENT}]==]
    [==[-DORV_ISOLATE=${ARG_ISOLATE}]==]
    [==[-DORV_PREFIX=${ORV_TEST_PREFIX}]==]
    -P [==[${ORV_TEST_SUITES_SCRIPT}]==])
endif()
if(EXISTS [==[${tests_file}]==] AND NOT CMAKE_SCRIPT_MODE_FILE)
  include([==[${tests_file}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()
