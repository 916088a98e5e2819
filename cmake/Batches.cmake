# Most of a file's compile time is parsing the same standard, platform and framework headers, so the
# files of a library or test program build in batches of eight, each batch parsing them once. This
# changes compile time, not what the code does. Some files stay out of the batches:
#  - a file whose text includes X11's headers: their macros (None, Bool, Status, True, ...) would
#    reach every later file of its batch;
#  - a file that compiles an stb library's implementation: two of them in one batch define it twice;
#  - the files named in QUILL_UNBATCHED_FILES, whose file-local helpers share their names with
#    another file's.
set(QUILL_X11_INCLUDE "#include [<\"](X11/|platform/x11/)")
set(QUILL_UNBATCHED_FILES
  editor/dialogs/ShowProgress.cpp editor/dialogs/SubtitleWnd.cpp editor/dialogs/VideoPup.cpp
  editor/dialogs/WaterTextUI.cpp editor/dialogs/WndButton.cpp editor/mainwnd/MainWndCoverPage.cpp
  editor/mainwnd/MainWndSplitCommands.cpp editor/mainwnd/MainWndStepping.cpp
  editor/mainwnd/MainWndSubtitlePage.cpp media/OutputCheck.cpp platform/window/EditControl.cpp
  platform/window/HotKeyControl.cpp platform/window/IPAddressControl.cpp
  platform/window/Tooltip.cpp ui/controls/CheckBoxUI.cpp ui/controls/EditUI.cpp
  ui/controls/HotKeyUI.cpp ui/controls/ListExUI.cpp ui/controls/ListUI.cpp ui/controls/MenuUI.cpp
  ui/controls/MenuWnd.cpp ui/controls/RichEditUI.cpp ui/controls/TextUI.cpp
  ui/core/RenderEngineHtml.cpp ui/core/RenderEngineText.cpp ui/core/RenderEngineWindow.cpp
  updater/InterruptedUpdate.cpp)

# quill_batch(<target> [<regex of further includes that keep a file out>])
function(quill_batch target)
  set(keep_out "${QUILL_X11_INCLUDE}|#define STB_[A-Z_]*IMPLEMENTATION")
  if(ARGN)
    string(APPEND keep_out "|${ARGN}")
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC takes every file of a batch but the last for a header, and a type in an anonymous namespace
  # used by a class of another is then reported as a header type with a file-local base; it is not.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    file(STRINGS ${path} found REGEX "${keep_out}")
    if(found OR relative IN_LIST QUILL_UNBATCHED_FILES)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
