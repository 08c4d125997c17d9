# The window in the MIDI guest (guest_window.py): the whole update and two failures through a
# USB MIDI interface under the guest's own X server, the interface chosen in "MIDI Interfaces" by
# the name the tool lists it under. One guest runs the three rows (a boot costs about 5 s), so
# they are one test (scripts/test runs the guest tests in a step of their own). Included from
# tests/e2e/CMakeLists.txt.
set(guest_window_driver ${CMAKE_CURRENT_LIST_DIR}/guest_window.py)
add_test(NAME e2e_guest_window
         COMMAND ${Python3_EXECUTABLE} ${guest_window_driver} run
                 --cli $<TARGET_FILE:trelm-os-update-cli>
                 --tool $<TARGET_FILE:trelm-os-update>
                 --sim $<TARGET_FILE:trelm-drum-sim>
                 --image ${TRELM_OS_IMAGE_FILE}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/guest-window)
set_tests_properties(e2e_guest_window PROPERTIES LABELS "e2e;guest;gui" TIMEOUT 700)
