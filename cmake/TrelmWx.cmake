# wxWidgets as two interface targets, the only place that asks for the toolkit:
#   trelm::wx_base  the console library (strings, events, timers, settings, the event loop);
#                   everything below the window links this one only.
#   trelm::wx_gui   the window libraries on top of base (dialogs, layout documents, images);
#                   the port selection dialog, the layout resources and the application.
# A function scope keeps each find_package's variables apart from the other's and the caller's.
#
# Windows (the toolkit built by scripts/build-windows): the headers include windows.h, so every
# source that uses the toolkit reads platform/windows_prelude.h first and sees the same macros;
# and the toolkit's "link as a window program" flags are left out, so that test programs are
# console programs whose output reaches CTest (the tool asks for a window program itself).
function(trelm_wx_interface target)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS ${ARGN})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(${target} INTERFACE ${wxWidgets_CXX_FLAGS})
  if(WIN32)
    target_compile_options(${target} INTERFACE
      "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/windows_prelude.h")
    list(REMOVE_ITEM wxWidgets_LIBRARIES -mwindows -Wl,--subsystem,windows)
  endif()
  target_link_libraries(${target} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

trelm_wx_interface(trelm_wx_base base)
add_library(trelm::wx_base ALIAS trelm_wx_base)

if(WIN32)  # 3.2 has "adv" inside "core"; the Windows build leaves "html" out
  trelm_wx_interface(trelm_wx_gui xrc xml core base)
else()
  trelm_wx_interface(trelm_wx_gui xrc html xml adv core base)
endif()
target_link_libraries(trelm_wx_gui INTERFACE trelm::wx_base)
add_library(trelm::wx_gui ALIAS trelm_wx_gui)
