# Layer libraries. Each library sees only its own headers and those of the
# libraries it links: its include root under the build folder holds links to
# the headers of its own folders and nothing else, so an include against the
# direction of the layers is not found and does not build.

# Project code: warnings fatal, UTF-8 sources compiled to CP932 literals.
function(karawaku_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
                         -finput-charset=UTF-8 -fexec-charset=CP932)
endfunction()

# karawaku_layer(NAME FOLDERS folder... [SOURCES file...] [PUBLIC lib...] [PRIVATE lib...])
# A static library (an interface library without sources) whose headers are
# the *.h files directly inside FOLDERS, included as "folder/file.h".
function(karawaku_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;SOURCES;PUBLIC;PRIVATE")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  foreach(folder IN LISTS arg_FOLDERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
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
