# The facade's install and packages (included by tests/package/CMakeLists.txt): the staged
# install shows its headers, version header and SONAME and no internal header; the library
# package is named after the SONAME; the ABI matches the dump kept in abi/.
if(NOT TARGET qph_facade)
    return()
endif()
find_program(QPH_READELF readelf)
set(qph_facade_soname libQuenloParameterHandling.so.${QPH_SOVERSION})
add_test(NAME package/facade-install
         COMMAND ${CMAKE_COMMAND} -DSTAGE=${qph_stage} -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DSONAME=${qph_facade_soname}
                 -DVERSION=${PROJECT_VERSION} -DREADELF=${QPH_READELF}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/facade_install.cmake)
set_tests_properties(package/facade-install PROPERTIES FIXTURES_REQUIRED qph_stage)

if(QPH_DPKG_DEB)
    add_test(NAME package/facade-deb
             COMMAND ${CMAKE_COMMAND} -DDEB_DIR=${CMAKE_CURRENT_BINARY_DIR}/deb -DLIBRARY_PACKAGE=${QPH_DEB_LIBRARY_PACKAGE}
                     -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DSONAME=${qph_facade_soname}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_library_deb.cmake)
    set_tests_properties(package/facade-deb PROPERTIES FIXTURES_REQUIRED qph_deb)
endif()

# The ABI against abi/: abidiff from abigail-tools. A reported change that breaks it means
# raising QPH_SOVERSION (src/facade/CMakeLists.txt); scripts/abi-dump.sh renews the dump.
add_test(NAME package/facade-abi
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/abi-dump.sh --check $<TARGET_FILE:qph_facade>
                 ${PROJECT_SOURCE_DIR}/abi/${qph_facade_soname}.abi ${PROJECT_BINARY_DIR})
set_tests_properties(package/facade-abi PROPERTIES SKIP_RETURN_CODE 77)
