# Registering the core suite with CTest: every GoogleTest case its own test,
# named Suite.Case, found by listing the built executable.
include(GoogleTest)

# karawaku_core_cases(TARGET FILTER gtest-filter LABELS label... [ENVIRONMENT var=value...]
#                     [FIXTURES fixture...] [DISCOVERY PRE_TEST|POST_BUILD])
# The properties are set from a CTest include file: gtest_discover_tests
# passes its PROPERTIES on as one flat list, which splits list values.
function(karawaku_core_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILTER;DISCOVERY" "LABELS;ENVIRONMENT;FIXTURES")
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
  string(APPEND script ")\nendif()\n")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${file} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
