# The libraries of the layers in docs/design.md, one folder of src/ each. A folder's headers are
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
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} QPH_LAYER_FOLDER ${arg_FOLDER})
    qph_layer_headers(${target} ${arg_FOLDER})
    # The layer check (tests/layers) probes every library registered here.
    set_property(GLOBAL APPEND PROPERTY QPH_LAYERS ${target})
endfunction()

# The folders of src/ whose headers <target> reaches: its own, and those of the layers it links,
# directly or through their public links. Folders of libraries that are not layers are left out.
function(qph_layer_reached_folders target out_var)
    get_target_property(own ${target} QPH_LAYER_FOLDER)
    set(folders ${own})
    set(seen)
    get_target_property(pending ${target} LINK_LIBRARIES)
    while(pending)
        list(POP_FRONT pending dependency)
        # A static library's private links show as $<LINK_ONLY:...>: they give no headers.
        if(dependency MATCHES "^\\$<LINK_ONLY:")
            continue()
        endif()
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" dependency "${dependency}")
        if(NOT TARGET ${dependency})
            continue()
        endif()
        get_target_property(aliased ${dependency} ALIASED_TARGET)
        if(aliased)
            set(dependency ${aliased})
        endif()
        if(dependency IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${dependency})
        get_target_property(folder ${dependency} QPH_LAYER_FOLDER)
        if(folder)
            list(APPEND folders ${folder})
        endif()
        get_target_property(next ${dependency} INTERFACE_LINK_LIBRARIES)
        if(next)
            list(APPEND pending ${next})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES folders)
    set(${out_var} ${folders} PARENT_SCOPE)
    set(${out_var}_targets ${seen} PARENT_SCOPE)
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
