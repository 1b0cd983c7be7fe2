# Installation, the CMake package QuenloParameterHandling and its Debian package. The package
# exports one target, the facade (src/facade):
#
#   QuenloParameterHandling::Facade   libQuenloParameterHandling.so.1: the runtime, the Qt host of
#                                     a control, the registry and the server library, included as
#                                     <QuenloParameterHandling/...> (with Qt)
#
# Its headers in include/QuenloParameterHandling are the only ones installed; the layers stay
# inside the shared library. The server library QuenloParameterHandling.so is installed for hosts
# to load by its registered path, and the Designer plugin for Qt Designer; neither is a target
# programs link.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QPH_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuenloParameterHandling)
# The server library is a module hosts load by its registered path, not a library programs link:
# it lives in a private folder, off the linker's search path.
set(QPH_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/QuenloParameterHandling)
set(QPH_INSTALL_LIBRARY ${QPH_INSTALL_MODULEDIR}/QuenloParameterHandling.so)
install(TARGETS QuenloParameterHandling LIBRARY DESTINATION ${QPH_INSTALL_MODULEDIR} COMPONENT Runtime)

set(QPH_PACKAGE_QT OFF)
# The facade: a library on the linker's path, in a package named after its SONAME, and its
# headers included as <QuenloParameterHandling/...>.
if(TARGET qph_facade)
    set(QPH_PACKAGE_QT ON)
    install(TARGETS qph_facade EXPORT QuenloParameterHandlingTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library NAMELINK_COMPONENT Development)
    install(FILES ${QPH_FACADE_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/QuenloParameterHandling
            COMPONENT Development)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/embedding.md ${PROJECT_SOURCE_DIR}/docs/project.md
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenlo-parameter-handling-dev COMPONENT Development)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/qt-host DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenlo-parameter-handling-dev/examples
            COMPONENT Development)
endif()
if(TARGET qph_facade)
    install(EXPORT QuenloParameterHandlingTargets NAMESPACE QuenloParameterHandling::
            DESTINATION ${QPH_INSTALL_CMAKEDIR} COMPONENT Development)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuenloParameterHandlingConfig.cmake.in
    ${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfig.cmake
    INSTALL_DESTINATION ${QPH_INSTALL_CMAKEDIR} PATH_VARS QPH_INSTALL_LIBRARY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfig.cmake
              ${PROJECT_BINARY_DIR}/QuenloParameterHandlingConfigVersion.cmake
        DESTINATION ${QPH_INSTALL_CMAKEDIR} COMPONENT Development)

# The programs: the scenario runner, the Modbus machine server and, with Qt, the operator panel
# and the audit trail's checker.
foreach(program qph-trace qph-machine qph-panel qph-audit)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
    endif()
endforeach()

# The demonstration project the panel opens, as the build made it (texts and drawn pictures);
# an installed qph-panel opens it when no project is named. It is read-only data: a run folder
# left in the build tree by an older build or a --run-folder there is never installed.
if(TARGET qph-panel AND QPH_DEMO_PROJECT_DIR)
    install(DIRECTORY ${QPH_DEMO_PROJECT_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/QuenloParameterHandling/demo-plant
            COMPONENT Runtime PATTERN run EXCLUDE)
endif()

# The Debian packages, `cpack -G DEB` in the build folder (cmake/DebianPackages.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
