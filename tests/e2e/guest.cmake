# The terminal's rows through the kernel's own MIDI stack, in the MIDI guest (scripts/midi-guest:
# QEMU with Debian's kernel; guest_rows.py): one CTest test per group of rows, one guest boot
# each, label `guest`. Included from tests/e2e/CMakeLists.txt; scripts/install-deps installs QEMU.

find_program(TRELM_GUEST_QEMU qemu-system-x86_64)
if(NOT TRELM_GUEST_QEMU)
  message(STATUS "guest: qemu-system-x86_64 not found (scripts/install-deps installs it); guest rows left out")
  return()
endif()

set(guest_driver ${CMAKE_CURRENT_LIST_DIR}/guest_rows.py)
trelm_e2e_list(${guest_driver} groups guest_groups)

foreach(group IN LISTS guest_groups)
  trelm_e2e_cli_test(guest_${group} ${guest_driver} ${group} guest-rows
                     --lister $<TARGET_FILE:e2e-list-devices>
                     --peers $<TARGET_FILE:e2e-midi-peers>
                     --build ${PROJECT_BINARY_DIR})
  # scripts/test runs them in a step of their own: software emulation takes the processors.
  set_tests_properties(guest_${group} PROPERTIES LABELS guest TIMEOUT 900)
endforeach()
