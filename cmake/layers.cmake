# Layer libraries. Each library sees only its own headers and those of the
# libraries it links: its include root under the build folder holds links to
# the headers of its own folders and nothing else, so an include against the
# direction of the layers is not found and does not build.

# Project code: warnings fatal. The program's texts are CP932 escapes
# (base/texts.h), so its sources need no execution charset.
function(karawaku_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -finput-charset=UTF-8)
endfunction()

# Tests write CP932 names and expected lines as plain literals: g++ turns
# their UTF-8 into CP932 bytes.
function(karawaku_cp932_literals target)
  target_compile_options(${target} PRIVATE -fexec-charset=CP932)
endfunction()

# karawaku_layer(NAME FOLDERS folder... [SOURCES file...] [PUBLIC lib...] [PRIVATE lib...])
# A static library (an interface library without sources) whose headers are
# the *.h files directly inside FOLDERS, included as "folder/file.h".
function(karawaku_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;SOURCES;PUBLIC;PRIVATE")
  get_filename_component(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  foreach(folder IN LISTS arg_FOLDERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${source}/${folder}/*.h)
    foreach(header IN LISTS headers)
      get_filename_component(file ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${file} SYMBOLIC)
    endforeach()
  endforeach()
  if(arg_SOURCES)
    add_library(${name} STATIC ${arg_SOURCES})
    karawaku_options(${name})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC})
  endif()
endfunction()
