# The media tests make and inspect their clips with the FFmpeg libraries themselves; the engine
# under test reaches them through its library module.
target_link_libraries(media_tests PRIVATE PkgConfig::AV)
# The windowing layer runs headless here, whatever DISPLAY says: a window waiting for its workers
# answers sent messages, and that must not look for a display.
target_sources(media_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support/HeadlessEnvironment.cpp)
