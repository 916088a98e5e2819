# The media tests make and inspect their clips with the FFmpeg libraries themselves; the engine
# under test reaches them through its library module.
target_link_libraries(media_tests PRIVATE PkgConfig::AV)
# The windowing layer runs headless here, whatever DISPLAY says: a window waiting for its workers
# answers sent messages, and that must not look for a display.
target_sources(media_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/HeadlessEnvironment.cpp)
# A program folder of a test's own gets the silent track the build puts beside the program.
add_dependencies(media_tests delivered_audio)
# The fixture files are made once when the tests are built, not by every test process: each copies
# the ones it uses (a name the build did not make is made by the process).
set(media_fixtures ${CMAKE_CURRENT_BINARY_DIR}/media-fixtures)
add_executable(make_media_fixtures ${CMAKE_CURRENT_LIST_DIR}/../fixtures/MakeMediaFixtures.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/MediaTestSupport.cpp)
target_link_libraries(make_media_fixtures PRIVATE quillcore PkgConfig::AV)
target_include_directories(make_media_fixtures PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(make_media_fixtures PRIVATE -O0)
target_compile_definitions(make_media_fixtures PRIVATE QUILL_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_custom_command(OUTPUT ${media_fixtures}/made
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${media_fixtures}
  COMMAND make_media_fixtures ${media_fixtures}
  COMMAND ${CMAKE_COMMAND} -E touch ${media_fixtures}/made
  DEPENDS make_media_fixtures
  COMMENT "Making the media tests' fixture files"
  VERBATIM)
add_custom_target(media_fixtures DEPENDS ${media_fixtures}/made)
foreach(target make_media_fixtures media_tests journey_tests)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE QUILL_MEDIA_FIXTURES="${media_fixtures}")
  endif()
  if(TARGET ${target} AND NOT target STREQUAL make_media_fixtures)
    add_dependencies(${target} media_fixtures)
  endif()
endforeach()
