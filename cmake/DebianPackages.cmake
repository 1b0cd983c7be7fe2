# The Debian packages, made with `cpack -G DEB` in the build folder:
#   quenlo-parameter-handling      the server library (in its private folder), qph-panel,
#                                  qph-machine, qph-trace, qph-audit, the demo plant, man pages,
#                                  desktop entry, systemd user unit and the PAM service,
#                                  the trail service qph-trail-service with its system units;
#                                  registers the control at install
#   libquenloparameterhandling1    the facade libQuenloParameterHandling.so.1, named after its
#                                  SONAME as Debian names library packages
#   quenlo-parameter-handling-dev  the facade's headers, the CMake package, the Designer plugin,
#                                  docs/embedding.md and examples/qt-host
# Each carries its copyright file and Debian changelog; lintian finds no error and no warning in
# either (tests/package/lintian.cmake).
set(QPH_DEB_SOURCE quenlo-parameter-handling)
set(QPH_DEB_RELEASE 1)
set(QPH_DEB_VERSION ${PROJECT_VERSION}-${QPH_DEB_RELEASE})
set(qph_deb_files ${PROJECT_SOURCE_DIR}/packaging/debian)
set(qph_deb_build ${PROJECT_BINARY_DIR}/packaging)

# Debian wants the changelog compressed at the highest level and without a time stamp.
configure_file(${qph_deb_files}/changelog.in ${qph_deb_build}/changelog @ONLY)
add_custom_command(OUTPUT ${qph_deb_build}/changelog.Debian.gz
    COMMAND gzip -9nc ${qph_deb_build}/changelog > ${qph_deb_build}/changelog.Debian.gz
    DEPENDS ${qph_deb_build}/changelog VERBATIM)
set(qph_deb_generated ${qph_deb_build}/changelog.Debian.gz)

# The programs' man pages, made by help2man from their --help and --version.
find_program(QPH_HELP2MAN help2man)
set(qph_man_pages)
if(QPH_HELP2MAN)
    set(qph_man_sections_qph-panel "Operator panel for ParameterH controls")
    set(qph_man_sections_qph-machine "Simulated machines serving their handshake registers over Modbus TCP")
    set(qph_man_sections_qph-trace "Run one ParameterH on the recording platform and print its transcript")
    set(qph_man_sections_qph-audit "Check the hash chain of the panel's audit trail")
    foreach(program qph-panel qph-machine qph-trace qph-audit)
        if(TARGET ${program})
            set(page ${qph_deb_build}/man/${program}.1)
            set(include ${qph_deb_files}/${program}.h2m)
            set(include_option)
            if(EXISTS ${include})
                set(include_option --include=${include})
            else()
                set(include)
            endif()
            # Started by name through PATH, so that the page shows the name, not the build path.
            add_custom_command(OUTPUT ${page}.gz
                COMMAND ${CMAKE_COMMAND} -E make_directory ${qph_deb_build}/man
                COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}"
                        ${QPH_HELP2MAN} --no-info --section=1 --source=Quenlo
                        "--name=${qph_man_sections_${program}}" ${include_option} --output=${page} ${program}
                COMMAND gzip -9nf ${page}
                DEPENDS ${program} ${include} VERBATIM)
            list(APPEND qph_man_pages ${page}.gz)
        endif()
    endforeach()
    install(FILES ${qph_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
    # The trail service is a system program: section 8.
    if(TARGET qph-trail-service)
        set(page ${qph_deb_build}/man/qph-trail-service.8)
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${qph_deb_build}/man
            COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:qph-trail-service>:$ENV{PATH}"
                    ${QPH_HELP2MAN} --no-info --section=8 --source=Quenlo
                    "--name=Keep the panels' audit trails and check their operators' passwords"
                    --include=${qph_deb_files}/qph-trail-service.h2m --output=${page} qph-trail-service
            COMMAND gzip -9nf ${page}
            DEPENDS qph-trail-service ${qph_deb_files}/qph-trail-service.h2m VERBATIM)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT Runtime)
        list(APPEND qph_man_pages ${page}.gz)
    endif()
else()
    message(STATUS "help2man not found: the packages have no man pages")
endif()
add_custom_target(qph_debian_files ALL DEPENDS ${qph_deb_generated} ${qph_man_pages})

set(QPH_DEB_LIBRARY_PACKAGE libquenloparameterhandling${QPH_SOVERSION})
set(qph_deb_components Runtime Development)
if(TARGET qph_facade)
    list(APPEND qph_deb_components Library)
endif()
foreach(component ${qph_deb_components})
    set(package ${QPH_DEB_SOURCE})
    if(component STREQUAL Development)
        set(package ${QPH_DEB_SOURCE}-dev)
    elseif(component STREQUAL Library)
        set(package ${QPH_DEB_LIBRARY_PACKAGE})
    endif()
    install(FILES ${qph_deb_files}/copyright ${qph_deb_build}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
    set(QPH_DEB_PACKAGE ${package})
    configure_file(${qph_deb_files}/lintian-overrides.in ${qph_deb_build}/overrides/${package} @ONLY)
    if(component STREQUAL Library)
        file(READ ${qph_deb_files}/library/lintian-overrides.in library_overrides)
        string(CONFIGURE "${library_overrides}" library_overrides @ONLY)
        file(APPEND ${qph_deb_build}/overrides/${package} "${library_overrides}")
    endif()
    install(FILES ${qph_deb_build}/overrides/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            COMPONENT ${component})
endforeach()

# Registration at install: postinst registers the installed library in the system registry folder
# (the one src/server/registry.h names, which every user's host reads after its own), prerm
# unregisters it, postrm removes the folders. qph-register does it, from a private folder; the
# paths are those of the package (prefix /usr).
set(QPH_SYSTEM_STATE /var/lib/QuenloParameterHandling)
set(QPH_SYSTEM_REGISTRY ${QPH_SYSTEM_STATE}/registry)
set(QPH_REGISTER /usr/${CMAKE_INSTALL_LIBEXECDIR}/QuenloParameterHandling/qph-register)
set(QPH_LIBRARY /usr/${QPH_INSTALL_LIBRARY})
install(TARGETS qph-register RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/QuenloParameterHandling COMPONENT Runtime)
set(qph_maintainer_scripts)
foreach(script postinst prerm postrm)
    configure_file(${qph_deb_files}/${script}.in ${qph_deb_build}/scripts/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    list(APPEND qph_maintainer_scripts ${qph_deb_build}/scripts/${script})
endforeach()
# The PAM service and the trail's settings in /etc are the administrator's to change: conffiles.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${qph_maintainer_scripts} ${qph_deb_files}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The trail service, socket-activated: the maintainer scripts make its account and groups and
# enable its socket.
if(TARGET qph-trail-service)
    install(TARGETS qph-trail-service RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT Runtime)
    install(FILES ${qph_deb_files}/qph-trail.socket ${qph_deb_files}/qph-trail.service
            DESTINATION lib/systemd/system COMPONENT Runtime)
endif()

# On a panel PC: the desktop entry, and the user unit that starts the panel full screen at login.
if(TARGET qph-panel)
    install(FILES ${qph_deb_files}/qph-panel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
    install(FILES ${qph_deb_files}/qph-panel.service DESTINATION lib/systemd/user COMPONENT Runtime)
    # The panel's PAM service and the trail's settings (apps/qph-panel/trail_choice.h) belong in
    # /etc, beside the system's own, when installed to /usr (the package); an install elsewhere
    # keeps them under its prefix.
    install(CODE "
        set(qph_etc \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR})
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(qph_etc /etc)
        endif()
        file(INSTALL ${PROJECT_SOURCE_DIR}/packaging/pam/qph-panel DESTINATION \${qph_etc}/pam.d)
        file(INSTALL ${PROJECT_SOURCE_DIR}/packaging/trail/trail.toml DESTINATION \${qph_etc}/quenlo-parameter-handling)"
        COMPONENT Runtime)
endif()

set(CPACK_PACKAGE_NAME ${QPH_DEB_SOURCE})
set(CPACK_PACKAGE_VENDOR "Quenlo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenlo automation <automation@quenlo.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${qph_deb_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QPH_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies come from the libraries the binaries link (libstdc++, Qt). Only the
# library package has a library on the linker's path: its shlibs file and ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack writes shlibs only for a library with a SONAME, so the server module and the Designer
# plugin get none; the library package runs ldconfig through its trigger, not through the
# maintainer scripts CPack would write.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${QPH_DEB_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${qph_deb_files}/library/triggers ${qph_deb_files}/library/postinst
    ${qph_deb_files}/library/postrm)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "parameter-handling control for operator panels - shared library
ParameterH follows the parameter-handling handshake of one machine,
answers its requests and shows its error log. This package holds the
shared library libQuenloParameterHandling.so.${QPH_SOVERSION}, which Qt programs link to
show the control on their own pages.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QPH_DEB_SOURCE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
# Beside what the binaries link: the panel's platforms for a display, the demo plant's font, and
# the common authentication its PAM service includes; libcrypto (the audit trail's hash chain)
# comes with the binaries that link it.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, libpam-runtime, adduser")
if(TARGET qph-panel AND TARGET qph_facade)
    # The panel links the facade, which dpkg-shlibdeps finds in the build, not yet in a package.
    string(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS ", ${QPH_DEB_LIBRARY_PACKAGE} (= ${QPH_DEB_VERSION})")
    get_target_property(qph_facade_dir qph_facade BINARY_DIR)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${qph_facade_dir})
endif()
# Qt's virtual keyboard, for signing in at a panel without a keyboard (QT_IM_MODULE=qtvirtualkeyboard).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "qt6-virtualkeyboard-plugin")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "parameter-handling control for operator panels
ParameterH follows the parameter-handling handshake of one machine,
answers its requests and shows its error log. This package holds the
server library QuenloParameterHandling.so, registered for every user at
install, the operator panel qph-panel with its demonstration plant, the
Modbus TCP machine server qph-machine, the scenario runner qph-trace and
qph-audit, which checks the hash chain of the panel's audit trail.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QPH_DEB_SOURCE}-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "parameter-handling control for operator panels - development files
ParameterH follows the parameter-handling handshake of one machine,
answers its requests and shows its error log. This package holds what a
program that hosts the control builds with: the headers of the library
libQuenloParameterHandling.so.1, the CMake package QuenloParameterHandling
and the Qt Designer plugin that offers the control on forms.")
# What the CMake package configuration finds.
set(qph_dev_depends "${QPH_DEB_SOURCE} (= ${QPH_DEB_VERSION})")
if(TARGET qph_facade)
    string(APPEND qph_dev_depends ", ${QPH_DEB_LIBRARY_PACKAGE} (= ${QPH_DEB_VERSION})")
endif()
if(QPH_PACKAGE_QT)
    string(APPEND qph_dev_depends ", qt6-base-dev, libqt6opengl6-dev")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${qph_dev_depends}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "cmake")
include(CPack)
