# The UI tests read their test skin from an archive linked into the program, as the editor does.
quill_embed_zip(TARGET ui_tests TYPE ZIP ID 132 DIR ${CMAKE_CURRENT_LIST_DIR}/SkinData)
# The paint manager's X11 test reads the painted window back from its own Xvfb server.
target_link_libraries(ui_tests PRIVATE PkgConfig::X11)
target_link_libraries(ui_tests PRIVATE ZLIB::ZLIB)
target_link_libraries(ui_tests PRIVATE PkgConfig::TINYXML)
# The zip reader's fixture archives are made once when the tests are built, not by every test: each
# test copies them into its own folder.
set(zip_fixtures ${CMAKE_CURRENT_BINARY_DIR}/zip-fixtures)
add_custom_command(OUTPUT ${zip_fixtures}/basic.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_fixtures}
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_zip_fixtures.py ${zip_fixtures}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_zip_fixtures.py
  COMMENT "Making the zip reader's fixture archives"
  VERBATIM)
add_custom_target(zip_fixtures DEPENDS ${zip_fixtures}/basic.zip)
add_dependencies(ui_tests zip_fixtures)
target_compile_definitions(ui_tests PRIVATE QUILL_ZIP_FIXTURES="${zip_fixtures}")
# The windowing layer runs headless here, whatever DISPLAY says.
target_sources(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/HeadlessEnvironment.cpp)
