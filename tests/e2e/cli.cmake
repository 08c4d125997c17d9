# End to end for the terminal front end: trelm-os-update-cli against trelm-drum-sim on the same
# dummy JACK server as the window's rows (cli_e2e.py, which uses e2e.py's fixture). One CTest
# test per row; included from tests/e2e/CMakeLists.txt after the servers fixture exists.

# Ports next to the instrument for the detection rows: silent ones, an echoing one, and a thru
# box with a merger in front of two instruments (wired through JACK's own connections).
pkg_check_modules(E2E_JACK REQUIRED IMPORTED_TARGET jack)
trelm_add_executable(e2e-midi-peers ${CMAKE_CURRENT_LIST_DIR}/midi_peers.cpp)
target_link_libraries(e2e-midi-peers PRIVATE trelm::platform_midi PkgConfig::E2E_JACK)

set(cli_driver ${CMAKE_CURRENT_LIST_DIR}/cli_e2e.py)
trelm_e2e_list(${cli_driver} rows cli_rows)

foreach(row IN LISTS cli_rows)
  add_test(NAME e2e_${row}
           COMMAND ${Python3_EXECUTABLE} ${cli_driver} run ${row}
                   --state ${state}
                   --cli $<TARGET_FILE:trelm-os-update-cli>
                   --tool $<TARGET_FILE:trelm-os-update>
                   --sim $<TARGET_FILE:trelm-drum-sim>
                   --image ${TRELM_OS_IMAGE_FILE}
                   --lister $<TARGET_FILE:e2e-list-devices>
                   --peers $<TARGET_FILE:e2e-midi-peers>
                   --work ${CMAKE_CURRENT_BINARY_DIR}/cli-rows)
  set_tests_properties(e2e_${row} PROPERTIES
                       FIXTURES_REQUIRED trelm_e2e_servers LABELS "e2e;cli" RUN_SERIAL ON TIMEOUT 180)
endforeach()

# The terminal-screen interpreter that judges the Windows run of the progress-bar row (Wine's
# console stream), against byte strings from a real capture.
set(screen_check ${CMAKE_CURRENT_LIST_DIR}/terminal_screen.py)
add_test(NAME e2e_terminal_screen_reads_wine_console COMMAND ${Python3_EXECUTABLE} ${screen_check} check)
set_tests_properties(e2e_terminal_screen_reads_wine_console PROPERTIES LABELS "cli;unit" TIMEOUT 30)
