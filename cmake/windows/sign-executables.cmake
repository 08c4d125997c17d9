# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) for each package once its files are installed, and
# stripped, in the package's staging folder, and before they are packed: signs every executable
# there with authenticode-sign, which leaves them as they are without a certificate. Signing
# later would not do: stripping a signed file breaks its signature.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  message(FATAL_ERROR "sign-executables.cmake: no staging folder in CPACK_TEMPORARY_DIRECTORY")
endif()
file(GLOB_RECURSE executables "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
if(NOT executables)
  message(FATAL_ERROR "sign-executables.cmake: no executable in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
execute_process(COMMAND "${CPACK_TRELM_SIGN_COMMAND}" --description "${CPACK_NSIS_PACKAGE_NAME}" ${executables}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "signing the executables of ${CPACK_GENERATOR} failed")
endif()
