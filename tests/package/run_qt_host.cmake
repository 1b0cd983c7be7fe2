# Runs examples/qt-host, built against the staged install, headless for a moment: it must start,
# show its control at the design size of its 1280-pixel screen under the library name
# QuenloParameterHandling, find its pictures and end by itself without an error.
#   cmake -DPROGRAM=... -P run_qt_host.cmake
execute_process(COMMAND ${PROGRAM} --seconds 2
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "qt-host failed (${result}):\n${output}")
endif()
if(NOT output MATCHES "qt-host: ParameterH shown at 1180x710 pixels")
    message(FATAL_ERROR "qt-host did not show its control:\n${output}")
endif()
# The control in the shared facade goes by the library name its texts and pictures are found under.
if(NOT output MATCHES "named QuenloParameterHandling\n")
    message(FATAL_ERROR "qt-host's control does not go by the name QuenloParameterHandling:\n${output}")
endif()
if(output MATCHES "can not be loaded")
    message(FATAL_ERROR "qt-host misses a picture:\n${output}")
endif()
message(STATUS "${output}")
