# The Windows programs under Wine in the MIDI guest (guest_wine.py), through Wine's own MIDI
# driver and a USB MIDI interface: the terminal's update and every failure row, and the window's
# update. One guest runs them all (the boot and Wine's first start are paid once), so they are
# one test. The instrument and the image come from the Linux build. Included from
# tests/wine/CMakeLists.txt in the Windows build; scripts/test-windows runs it in a step of its own.
set(TRELM_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH "The Linux build whose trelm-drum-sim the Wine rows in the MIDI guest use")
add_test(NAME wine_guest_rows
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/guest_wine.py run
                 --cli $<TARGET_FILE:trelm-os-update-cli>
                 --tool $<TARGET_FILE:trelm-os-update>
                 --sim ${TRELM_LINUX_BUILD}/sim/trelm-drum-sim
                 --image ${TRELM_LINUX_BUILD}/trelm-os-image.bin
                 --lister $<TARGET_FILE:wine-list-devices>
                 --work ${CMAKE_CURRENT_BINARY_DIR}/guest-wine)
set_tests_properties(wine_guest_rows PROPERTIES LABELS "wine;guest" TIMEOUT 900)
