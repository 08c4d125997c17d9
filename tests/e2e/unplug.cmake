# End to end: the interface unplugged at three moments of an update, in the window and in the
# terminal, then plugged in again; and the window started before the interface (unplug_e2e.py,
# on e2e.py's servers fixture). Included from tests/e2e/CMakeLists.txt after cli.cmake.
set(unplug_driver ${CMAKE_CURRENT_LIST_DIR}/unplug_e2e.py)
trelm_e2e_list(${unplug_driver} rows unplug_rows)

foreach(row IN LISTS unplug_rows)
  trelm_e2e_cli_test(e2e_${row} ${unplug_driver} ${row} unplug-rows
                     --state ${state} --lister $<TARGET_FILE:e2e-list-devices>)
  set_tests_properties(e2e_${row} PROPERTIES
                       FIXTURES_REQUIRED trelm_e2e_servers LABELS "e2e;unplug" RUN_SERIAL ON TIMEOUT 180)
endforeach()

# The same in the MIDI guest (scripts/midi-guest): a real USB MIDI interface on the kernel's own
# stack pulled out at the three moments and plugged back, the terminal's rows in one guest boot.
find_program(TRELM_UNPLUG_QEMU qemu-system-x86_64)
if(TRELM_UNPLUG_QEMU)
  add_test(NAME guest_unplug
           COMMAND ${Python3_EXECUTABLE} ${unplug_driver} guest-run ${e2e_cli_programs}
                   --lister $<TARGET_FILE:e2e-list-devices>
                   --build ${PROJECT_BINARY_DIR}
                   --work ${CMAKE_CURRENT_BINARY_DIR}/unplug-rows)
  # scripts/test runs the guest's tests in a step of their own: software emulation takes the processors.
  set_tests_properties(guest_unplug PROPERTIES LABELS "guest;unplug" TIMEOUT 900)
endif()
