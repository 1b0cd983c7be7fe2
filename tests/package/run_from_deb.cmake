# Unpacks the Debian package into an empty folder and runs the operator panel from there on the
# demonstration project it carries, so that nothing of the build tree is used.
#   cmake -DDEB_DIR=... -DROOT=... -P run_from_deb.cmake
file(GLOB debs ${DEB_DIR}/*.deb)
if(NOT debs)
    message(FATAL_ERROR "no .deb in ${DEB_DIR}")
endif()
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT}/run)
execute_process(COMMAND dpkg-deb -x ${debs} ${ROOT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed")
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{QPH_MSGBOX_AUTOCLOSE} 1)
execute_process(COMMAND ${ROOT}/usr/bin/qph-panel ${ROOT}/usr/share/QuenloParameterHandling/demo-plant
                        --seconds 2 --sim-speed 4 --run-folder ${ROOT}/run
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "qph-panel from the package failed (${result}):\n${output}")
endif()
message(STATUS "qph-panel ran from the package:\n${output}")
