# The ALSA side's rows (alsa_rows.py): no MIDI system within reach, here and in the MIDI guest as
# a user without access, and the names of two USB interfaces of one product in the guest.
# Included from tests/e2e/CMakeLists.txt. A guest row skips (77) where the guest is not there.

set(alsa_driver ${CMAKE_CURRENT_LIST_DIR}/alsa_rows.py)
trelm_e2e_list(${alsa_driver} rows alsa_rows)

foreach(row IN LISTS alsa_rows)
  trelm_e2e_cli_test(e2e_${row} ${alsa_driver} ${row} alsa-rows)
  if(row MATCHES "^guest_")
    set_tests_properties(e2e_${row} PROPERTIES LABELS "e2e;cli;guest" PROCESSORS 2 TIMEOUT 600
                         SKIP_RETURN_CODE 77)
  else()
    set_tests_properties(e2e_${row} PROPERTIES LABELS "e2e;cli" TIMEOUT 120 SKIP_RETURN_CODE 77)
  endif()
endforeach()
