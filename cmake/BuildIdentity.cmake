# quill_build_identity(<out> SOURCE_DIR <dir> CONTEXT <text>)
# What this build's shared libraries are, as a name: sixteen hex digits of a digest of every file
# they are built from (the platform layer, the framework, the media module and the table the editor
# reaches it through), of the build's own files, and of the context (compiler, build type, flags
# and options, the media libraries' versions). A library's file name carries it, and so does the
# name each program asks the loader for: a program only ever runs beside the library it was built
# with, and two builds whose libraries differ in any way name them differently, whatever their
# release number. Changing one of those files configures the build again, so the name follows.
#
# Run as a script (cmake -D SOURCE_DIR=<dir> -D CONTEXT_FILE=<file> -P BuildIdentity.cmake) it
# prints the identity of the sources in SOURCE_DIR with the context a build wrote into CONTEXT_FILE.

function(quill_identity_files out source_dir)
  file(GLOB_RECURSE files RELATIVE ${source_dir} ${source_dir}/platform/* ${source_dir}/ui/* ${source_dir}/cmake/*)
  list(APPEND files CMakeLists.txt media/MediaLibraries.h media/MediaLibraryModule.cpp)
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(quill_build_identity out)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SOURCE_DIR;CONTEXT" "")
  quill_identity_files(files ${ARG_SOURCE_DIR})
  set(text "${ARG_CONTEXT}\n")
  foreach(file IN LISTS files)
    file(SHA256 ${ARG_SOURCE_DIR}/${file} digest)
    string(APPEND text "${file} ${digest}\n")
  endforeach()
  string(SHA256 whole "${text}")
  string(SUBSTRING ${whole} 0 16 identity)
  set(${out} ${identity} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ ${CONTEXT_FILE} context)
  quill_build_identity(identity SOURCE_DIR ${SOURCE_DIR} CONTEXT "${context}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${identity})
endif()
