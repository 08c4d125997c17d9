# The "MIDI Interfaces" dialog base and its list validator: the toolkit-side half of the MIDI
# port selection. Kept apart from hesk_midi so that the stream library needs no dialogs.
# Included once, from hesk/midi/CMakeLists.txt or else from app/CMakeLists.txt.
include_guard(GLOBAL)

add_library(hesk_midi_dlg STATIC
  ${CMAKE_CURRENT_LIST_DIR}/dlg_midi_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dlg_midi_base.h
  ${CMAKE_CURRENT_LIST_DIR}/dlg_midi_base_wrap.h
  ${CMAKE_CURRENT_LIST_DIR}/list_box_validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_box_validator.h)
target_link_libraries(hesk_midi_dlg
  PUBLIC hesk_midi ${wxWidgets_LIBRARIES}
  PRIVATE trelm_options platform_midi)
target_include_directories(hesk_midi_dlg PUBLIC ${PROJECT_SOURCE_DIR} ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(hesk_midi_dlg PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(hesk_midi_dlg PUBLIC ${wxWidgets_CXX_FLAGS})
