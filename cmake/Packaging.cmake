# Installation, the CMake package QuenloParameterHandling and its Debian package. Each target is
# exported under the name of its alias in the tree (cmake/Layers.cmake).
#
#   QuenloParameterHandling::ParameterH       the server library QuenloParameterHandling.so (its four
#                                             entry points)
#   QuenloParameterHandling::Host             registry look-up, loading server libraries, creating a
#                                             control by ProgID, with the platform interfaces a host
#                                             builds its site from
#   QuenloParameterHandling::Automation       Variant, late-bound objects, run-time errors
#   QuenloParameterHandling::QtPort           the control on Qt widgets: qph::qt::QtSite (with Qt)
#   QuenloParameterHandling::Runtime          tag store, text table, project loading, HmiRuntime
#   QuenloParameterHandling::RuntimeServices  the runtime as the ready HmiServices of a QtSite
#   QuenloParameterHandling::DesignerWidget   the design widget uic-compiled forms make (with Qt
#                                             Designer's plugin interface)
#   QuenloParameterHandling::DesignerPages    .ui pages opened with live controls (with Qt UiTools)
# The other exported targets (Control, Layout, Log, Services, Platform, Modbus, ProjectFile,
# ServerCore) are the layers these static libraries link; their headers stay private.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QPH_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuenloParameterHandling)
# The server library is a module hosts load by its registered path, not a library programs link:
# it lives in a private folder, off the linker's search path.
set(QPH_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/QuenloParameterHandling)
set(QPH_INSTALL_LIBRARY ${QPH_INSTALL_MODULEDIR}/QuenloParameterHandling.so)

# The public API: only the headers an embedder calls, each including only others of the list.
# They keep their folder names below include/QuenloParameterHandling, so that installed code
# includes them as the sources do. The control's own headers are not among them.
set(qph_public_headers
    automation/types.h automation/variant.h automation/automation_object.h automation/runtime_error.h
    automation/text.h # the hex digits server/com_types.h reads identifiers with
    platform/site.h platform/element_design.h platform/file_access.h platform/outside_objects.h
    platform/surface.h platform/shaped_text.h
    server/com_types.h server/identity.h server/registry.h server/loader.h server/class_factory.h)
set(qph_exported_targets QuenloParameterHandling qph_server_host qph_safe_open qph_automation)

set(QPH_PACKAGE_QT OFF)
if(QPH_WITH_QT AND TARGET qph_qt_port)
    set(QPH_PACKAGE_QT ON)
    list(APPEND qph_public_headers ports/qt/qt_site.h ports/qt/hmi_services.h
         runtime/hmi_runtime.h runtime/runtime_services.h runtime/project.h runtime/tag_store.h
         runtime/text_catalogue.h runtime/font_classes.h runtime/runtime_files.h runtime/code_page.h
         runtime/project_paths.h safe_open/beneath.h safe_open/file_descriptor.h runtime/audit_trail.h runtime/append_log.h runtime/error_reporter.h
         runtime/modbus/modbus_config.h runtime/modbus/link_state.h runtime/project_access.h
         runtime/system_log.h access/rights.h access/session.h)
    # The port and the runtime are static libraries; the layers they link must be installed with them.
    list(APPEND qph_exported_targets qph_qt_port qph_control qph_layout qph_log qph_services qph_platform
         qph_runtime_services qph_runtime qph_modbus qph_project_file qph_access)
endif()
# Puts `target`, when the build has it, into the package with its public headers, and says so in
# QPH_PACKAGE_<flag> for the config file and the tests.
macro(qph_package_optional flag target)
    set(QPH_PACKAGE_${flag} OFF)
    if(TARGET ${target})
        set(QPH_PACKAGE_${flag} ON)
        list(APPEND qph_exported_targets ${target})
        list(APPEND qph_public_headers ${ARGN})
    endif()
endmacro()
qph_package_optional(DESIGNER_WIDGET qph_designer_widget designer/parameter_h_widget.h)
qph_package_optional(DESIGNER_PAGES qph_designer_pages designer/page_loader.h)
if(QPH_PACKAGE_DESIGNER_WIDGET)
    # The design widget makes its control through the in-process server.
    list(APPEND qph_exported_targets qph_server_core)
endif()

foreach(header ${qph_public_headers})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/src/${header} DESTINATION ${QPH_INSTALL_INCLUDEDIR}/${folder}
            COMPONENT Development)
endforeach()

install(TARGETS ${qph_exported_targets} EXPORT QuenloParameterHandlingTargets
    LIBRARY DESTINATION ${QPH_INSTALL_MODULEDIR} COMPONENT Runtime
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
