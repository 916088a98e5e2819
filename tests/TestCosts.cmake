# Read by ctest after the test programs' lists. On a clean clone ctest has no timings of its own
# and starts the tests in the order they were listed, so the long ones could start last and run on
# alone while the other cores idle. These are the long ones, weighted by about the seconds each took
# on loaded cores (a few tests of a suite run in one process, "<suite> <n>/<of>"; a zoo shape's group
# runs all its families in the normal tree): ctest starts the costliest first. Timings ctest saved
# from an earlier run in the same tree take the place of these.
set(quill_test_costs
  "^PageShownTime$" 140
  "^UpdaterEndToEnd [0-9]" 100
  "^(ClipSubPages|ListCommands|ScreenshotCommands|ClipListExportTest|ScreenshotTest|PageFiles|PreviewShape|SplitCommands|PageCommands)( |$)" 60
  "^(MergeExportTest|PlayerTest|ListRows)( |$)" 40
  "SourceZooTest\\.ExportsWhatTheSourceHolds/[A-Za-z0-9]+$" 40
  "^PlayerPlaceTest$" 80
  "^PreviewJourney\\.(ACamcordersInterlacedM2ts|ARecordingWhoseClockJumpsOnAndBack)$" 25
  "^(SplitExportTest|PlayerEvents|CutExportTest|JumpPlayerTest|CommandsTest|TipWndTest|ApplyZipUpdateTest)( |$)" 20
  "^(MergeExportTest|PlayerPlaceTest)\\." 20
  "^ExportDrives\\." 20
  "^ClockJumpExport\\.A(Cut|Merge)OfARecordingOfHundredsOfStretches" 20
  "^(Journey|PreviewJourney)\\." 15
  "^PlayerEvents\\.AfterALoopThePageShowsTheTimeOfThePictureOnThePreview$" 7
  "^UpdaterEndToEnd\\." 4
  "SourceZooTest\\." 2
)
# The previews followed picture by picture against the wall clock are held to what a user's two
# cores give with busy work beside them (the preview journeys and the full-HD camcorder clip's test
# start two busy loops of their own). Another test's encoders or previews on the same cores are load
# past that: after libVLC's own seek it then shows pictures a frame late where no timing tells them
# from pictures on time after unshown ones. They run alone.
set(quill_tests_alone "^(PlayerPlaceTest\\.(EachPictureNamesItsOwnTime|ATransportStreamsLastPictures|AFullHdCamcorderClip)|PreviewJourney\\.)")

file(GLOB quill_test_lists "${CMAKE_CURRENT_LIST_DIR}/*_tests.cmake" "${CMAKE_CURRENT_LIST_DIR}/*_groups.cmake"
     "${CMAKE_CURRENT_LIST_DIR}/*_chunks.cmake")
foreach(list IN LISTS quill_test_lists)
  file(STRINGS "${list}" quill_added REGEX "^add_test\\(\\[=\\[")
  foreach(line IN LISTS quill_added)
    string(REGEX REPLACE "^add_test\\(\\[=\\[([^]]*)\\]=\\].*" "\\1" name "${line}")
    if(name MATCHES "${quill_tests_alone}")
      set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
    endif()
    set(pairs ${quill_test_costs})
    while(pairs)
      list(POP_FRONT pairs pattern cost)
      if(name MATCHES "${pattern}")
        set_tests_properties("${name}" PROPERTIES COST ${cost})
        break()
      endif()
    endwhile()
  endforeach()
endforeach()
