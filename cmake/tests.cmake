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
