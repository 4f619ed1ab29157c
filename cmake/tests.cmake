# Registering the core suite with CTest: every GoogleTest case its own test,
# named Suite.Case, found by listing the built executable.
include(GoogleTest)

# karawaku_core_cases(TARGET FILTER gtest-filter LABELS label... [ENVIRONMENT var=value...]
#                     [FIXTURES fixture...] [DISCOVERY PRE_TEST|POST_BUILD]
#                     [LONG regex seconds] [IN_MEMORY regex])
# LONG: the cases whose name the regex finds take about that many seconds;
# ctest starts the costliest first, so that no long case is left to run alone
# at the end (COST, used until ctest has measured the cases itself).
# IN_MEMORY: the cases whose name the regex finds make their test folders in
# /dev/shm, a memory file system, where the machine has it.
# The properties are set from a CTest include file: gtest_discover_tests
# passes its PROPERTIES on as one flat list, which splits list values.
function(karawaku_core_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER;DISCOVERY" "LABELS;ENVIRONMENT;FIXTURES;LONG;IN_MEMORY")
  if(NOT arg_DISCOVERY)
    set(arg_DISCOVERY POST_BUILD)
  endif()
  gtest_discover_tests(${target} TEST_FILTER "${arg_FILTER}" TEST_LIST ${target}_cases
                       DISCOVERY_MODE ${arg_DISCOVERY} DISCOVERY_TIMEOUT 300)
  # A bracket argument keeps a list's ";" inside one value.
  set(script "if(${target}_cases)\n  set_tests_properties(\${${target}_cases} PROPERTIES LABELS [==[${arg_LABELS}]==]")
  if(arg_ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
  endif()
  if(arg_FIXTURES)
    string(APPEND script " FIXTURES_REQUIRED [==[${arg_FIXTURES}]==]")
  endif()
  string(APPEND script ")\n")
  if(arg_LONG)
    list(GET arg_LONG 0 pattern)
    list(GET arg_LONG 1 seconds)
    string(APPEND script "  foreach(case IN LISTS ${target}_cases)\n"
                         "    if(case MATCHES [==[${pattern}]==])\n"
                         "      set_tests_properties(\${case} PROPERTIES COST ${seconds})\n"
                         "    endif()\n"
                         "  endforeach()\n")
  endif()
  if(arg_IN_MEMORY AND IS_DIRECTORY /dev/shm)
    string(APPEND script "  foreach(case IN LISTS ${target}_cases)\n"
                         "    if(case MATCHES [==[${arg_IN_MEMORY}]==])\n"
                         "      set_tests_properties(\${case} PROPERTIES\n"
                         "        ENVIRONMENT_MODIFICATION [==[KARAWAKU_TEST_ROOT=set:Z:\\dev\\shm]==])\n"
                         "    endif()\n"
                         "  endforeach()\n")
  endif()
  string(APPEND script "endif()\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# karawaku_suite_cases(PREFIX prefix LIST command... RUN command... LABELS label...
#                      [FIXTURE fixture] [COST seconds] [ONE_AT_A_TIME regex])
# A Python suite's cases, each a test of its own named PREFIX.CASE, so that
# a failure is named: ctest lists them with the suite's --list each time it
# runs (a case added to the suite needs no new configure) and runs each as
# RUN --case CASE. A case that was skipped exits 77. FIXTURE: the cases
# need that fixture and take its lock, one at a time. ONE_AT_A_TIME: the
# cases whose names match run one after another (each starts a Wine of its
# own, whose first start beside others can outlast a dialog's deadline).
function(karawaku_suite_cases)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;FIXTURE;COST;ONE_AT_A_TIME" "LIST;RUN;LABELS")
  # Bracket arguments keep every word whole in the script ctest reads.
  foreach(command IN ITEMS LIST RUN)
    set(words "")
    foreach(word IN LISTS arg_${command})
      string(APPEND words " [==[${word}]==]")
    endforeach()
    set(${command}_words "${words}")
  endforeach()
  set(properties "LABELS [==[${arg_LABELS}]==] SKIP_RETURN_CODE 77")
  if(arg_FIXTURE)
    string(APPEND properties " FIXTURES_REQUIRED ${arg_FIXTURE} RESOURCE_LOCK ${arg_FIXTURE}")
  endif()
  if(arg_COST)
    string(APPEND properties " COST ${arg_COST}")
  endif()
  string(CONCAT script "execute_process(COMMAND${LIST_words} OUTPUT_VARIABLE listing RESULT_VARIABLE status)\n"
                      "if(NOT status EQUAL 0)\n"
                      "  # The listing failed: a test that shows why.\n"
                      "  add_test([==[${arg_PREFIX}.listing]==]${LIST_words})\n"
                      "  set_tests_properties([==[${arg_PREFIX}.listing]==] PROPERTIES LABELS [==[${arg_LABELS}]==])\n"
                      "  return()\n"
                      "endif()\n"
                      "string(REPLACE \"\\n\" \";\" names \"\${listing}\")\n"
                      "foreach(name IN LISTS names)\n"
                      "  if(NOT name STREQUAL \"\")\n"
                      "    add_test(\"${arg_PREFIX}.\${name}\"${RUN_words} --case \"\${name}\")\n"
                      "    set_tests_properties(\"${arg_PREFIX}.\${name}\" PROPERTIES ${properties})\n"
                      "    if(name MATCHES [==[${arg_ONE_AT_A_TIME}]==] AND NOT [==[${arg_ONE_AT_A_TIME}]==] STREQUAL \"\")\n"
                      "      set_tests_properties(\"${arg_PREFIX}.\${name}\" PROPERTIES RESOURCE_LOCK ${arg_PREFIX}_one_at_a_time)\n"
                      "    endif()\n"
                      "  endif()\n"
                      "endforeach()\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${arg_PREFIX}_cases.cmake)
  file(WRITE ${file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
