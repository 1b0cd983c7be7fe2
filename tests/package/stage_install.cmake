# Installs the build into an empty stage, so that what the consumers find there is what this
# build installs and nothing left from an earlier one.
#   cmake -DBUILD=... -DSTAGE=... -P stage_install.cmake
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${STAGE} failed")
endif()
