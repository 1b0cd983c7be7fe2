# The libraries of the layers in DESIGN.md, one folder of src/ each. A folder's headers are
# reached through an include folder of its own in the build tree, include/<folder>/, that holds
# only a link to src/<folder>: a target sees the headers of its own layer and of the layers it
# links, and nothing above them, so an upward include does not compile.
include(GNUInstallDirs)
# Where the installed headers keep their folder names, so that they are included as in the tree.
set(QPH_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/QuenloParameterHandling)

# qph_add_library(<target> <Name> [SHARED] FOLDER <folder of src/> SOURCES <file>...)
# The library with the alias QuenloParameterHandling::<Name>, the name the installed package
# gives it too, and the headers of its folder.
function(qph_add_library target name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "SHARED" "FOLDER" "SOURCES")
    if(arg_SHARED)
        add_library(${target} SHARED ${arg_SOURCES})
    else()
        add_library(${target} STATIC ${arg_SOURCES})
    endif()
    add_library(QuenloParameterHandling::${name} ALIAS ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
    qph_layer_headers(${target} ${arg_FOLDER})
endfunction()

# Gives <target> the headers of src/<folder> as "<folder>/<file>.h", and no other folder of src/.
function(qph_layer_headers target folder)
    string(REPLACE "/" "-" root_name ${folder})
    set(root ${PROJECT_BINARY_DIR}/include/${root_name})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>
                               $<INSTALL_INTERFACE:${QPH_INSTALL_INCLUDEDIR}>)
endfunction()
