# CPort, the system's own MIDI port (app/port.h). Included from app/CMakeLists.txt.
add_library(app_port STATIC ${CMAKE_CURRENT_LIST_DIR}/port.cpp ${CMAKE_CURRENT_LIST_DIR}/port.h)
target_link_libraries(app_port PUBLIC trelm_options hesk_port hesk_midi)
