# Installation, the CMake package QuenloParameterHandling and its Debian package.
#
#   QuenloParameterHandling::ParameterH  the server library QuenloParameterHandling.so (its four
#                                        entry points) and the public headers
#   QuenloParameterHandling::Host        registry look-up and loading of server libraries, with
#                                        the automation layer a host builds its site from
#   QuenloParameterHandling::Automation  Variant, late-bound objects, run-time errors
#   QuenloParameterHandling::QtPort      the control as Qt widgets (when built with Qt), with the
#                                        layers it links: Control, Layout, Log, Services, Platform
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QPH_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuenloParameterHandling)
set(QPH_INSTALL_LIBRARY ${CMAKE_INSTALL_LIBDIR}/QuenloParameterHandling.so)

# Header folders of the public interface, installed under include/QuenloParameterHandling with
# their folder names, so that installed code includes them as the sources do.
set(qph_public_header_dirs automation platform control services server)
foreach(dir ${qph_public_header_dirs})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${dir} DESTINATION ${QPH_INSTALL_INCLUDEDIR}
            COMPONENT Development FILES_MATCHING PATTERN "*.h")
endforeach()

# Each target is exported under the name of its alias in the tree (cmake/Layers.cmake).
set(qph_exported_targets QuenloParameterHandling qph_server_host qph_automation)

set(QPH_PACKAGE_QT OFF)
if(QPH_WITH_QT AND TARGET qph_qt_port)
    set(QPH_PACKAGE_QT ON)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ports/qt DESTINATION ${QPH_INSTALL_INCLUDEDIR}/ports
            COMPONENT Development FILES_MATCHING PATTERN "*.h")
    # The Qt port is a static library; the layers it links must be installed with it.
    list(APPEND qph_exported_targets qph_qt_port qph_control qph_layout qph_log qph_services qph_platform)
endif()

install(TARGETS ${qph_exported_targets} EXPORT QuenloParameterHandlingTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(EXPORT QuenloParameterHandlingTargets NAMESPACE QuenloParameterHandling::
        DESTINATION ${QPH_INSTALL_CMAKEDIR} COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenloParameterHandlingConfig.cmake.in
    ${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfig.cmake
    INSTALL_DESTINATION ${QPH_INSTALL_CMAKEDIR} PATH_VARS QPH_INSTALL_LIBRARY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfig.cmake
              ${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfigVersion.cmake
        DESTINATION ${QPH_INSTALL_CMAKEDIR} COMPONENT Development)

# The programs: the scenario runner and, with Qt, the operator panel.
foreach(program qph-trace qph-panel)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    endif()
endforeach()

# The demonstration project the panel opens, as the build made it (texts and drawn pictures);
# an installed qph-panel opens it when no project is named.
if(TARGET qph-panel AND QPH_DEMO_PROJECT_DIR)
    install(DIRECTORY ${QPH_DEMO_PROJECT_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/QuenloParameterHandling/demo-plant
            COMPONENT Runtime)
endif()

# One Debian package of it all: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME quenlo-parameter-handling)
set(CPACK_PACKAGE_VENDOR "Quenlo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Parameter-handling control for operator panels")
set(CPACK_PACKAGE_DESCRIPTION "ParameterH follows the parameter-handling handshake of one machine, \
answers its requests and shows its error log. The package holds the server library \
QuenloParameterHandling.so, its headers and CMake package, and the programs.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenlo automation <automation@quenlo.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_STRIP_FILES ON)
# The run-time dependencies come from the libraries the binaries link (libstdc++, Qt).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Building against the package needs CMake's Qt package as well when the Qt port is in it.
if(QPH_PACKAGE_QT)
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-base-dev, cmake")
else()
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake")
endif()
include(CPack)
