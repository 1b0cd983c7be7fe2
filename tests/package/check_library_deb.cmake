# The facade's packages as Debian has them: the library package, named after the SONAME, holds
# the shared library with its SONAME link, a shlibs file and the ldconfig trigger; the -dev
# package holds the link an embedder links with, the headers, the embedding guide and the example;
# no package holds any other header.
#   cmake -DDEB_DIR=... -DLIBRARY_PACKAGE=... -DLIBDIR=... -DSONAME=... -P check_library_deb.cmake
cmake_policy(VERSION 3.25)
file(GLOB library_deb ${DEB_DIR}/${LIBRARY_PACKAGE}_*.deb)
file(GLOB dev_deb ${DEB_DIR}/quenlo-parameter-handling-dev_*.deb)
if(NOT library_deb OR NOT dev_deb)
    file(GLOB debs ${DEB_DIR}/*.deb)
    message(FATAL_ERROR "expected ${LIBRARY_PACKAGE} and the -dev package in ${DEB_DIR}, found: ${debs}")
endif()
string(REGEX REPLACE "\\.so\\..*$" ".so" namelink ${SONAME})
set(library_paths ${LIBDIR}/${SONAME})
set(dev_paths ${LIBDIR}/${namelink}
    include/QuenloParameterHandling/version.h include/QuenloParameterHandling/runtime.h
    include/QuenloParameterHandling/control_host.h include/QuenloParameterHandling/form_control.h
    include/QuenloParameterHandling/registry.h
    share/doc/quenlo-parameter-handling-dev/embedding.md share/doc/quenlo-parameter-handling-dev/project.md
    share/doc/quenlo-parameter-handling-dev/examples/qt-host/main.cpp
    share/doc/quenlo-parameter-handling-dev/examples/qt-host/CMakeLists.txt)
foreach(kind library dev)
    execute_process(COMMAND dpkg-deb -c ${${kind}_deb} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -c failed on ${${kind}_deb}")
    endif()
    foreach(path ${${kind}_paths})
        if(NOT contents MATCHES " \\./usr/${path}( -> [^\n]*)?\n")
            message(FATAL_ERROR "${${kind}_deb} lacks /usr/${path}; it holds:\n${contents}")
        endif()
    endforeach()
endforeach()

# No package holds a header but the facade's, nor a static library of the layers.
set(facade version.h runtime.h control_host.h form_control.h registry.h)
file(GLOB debs ${DEB_DIR}/*.deb)
foreach(deb ${debs})
    execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb -c failed on ${deb}")
    endif()
    string(REGEX MATCHALL " \\./[^\n]*\\.(h|hpp|a)\n" files "${contents}")
    foreach(file ${files})
        string(STRIP "${file}" file)
        if(NOT file MATCHES "^\\./usr/include/QuenloParameterHandling/([^/]+)$" OR NOT CMAKE_MATCH_1 IN_LIST facade)
            message(FATAL_ERROR "${deb} holds ${file}, which is not a header of the facade")
        endif()
    endforeach()
endforeach()

set(control ${DEB_DIR}/library-control)
file(REMOVE_RECURSE ${control})
execute_process(COMMAND dpkg-deb -e ${library_deb} ${control} RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${control}/shlibs OR NOT EXISTS ${control}/triggers)
    message(FATAL_ERROR "${library_deb} lacks its shlibs file or ldconfig trigger")
endif()
file(READ ${control}/shlibs shlibs)
string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" soname_fields ${SONAME})
string(REGEX REPLACE "^lib" "" soname_fields ${soname_fields})
if(NOT shlibs MATCHES "^lib${soname_fields} ${LIBRARY_PACKAGE} ")
    message(FATAL_ERROR "${library_deb}'s shlibs does not name ${SONAME} in ${LIBRARY_PACKAGE}: ${shlibs}")
endif()
message(STATUS "${library_deb}: ${SONAME}, shlibs ${shlibs}")
