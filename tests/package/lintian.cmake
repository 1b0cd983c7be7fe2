# Runs lintian on every package the build made: no error and no warning (informational and
# pedantic hints are shown, not counted).
#   cmake -DLINTIAN=... -DDEB_DIR=... -P lintian.cmake
file(GLOB debs ${DEB_DIR}/*.deb)
if(NOT debs)
    message(FATAL_ERROR "no .deb in ${DEB_DIR}")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info --pedantic ${debs}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian finds errors or warnings (${result}):\n${output}")
endif()
message(STATUS "lintian: no error, no warning in ${debs}\n${output}")
