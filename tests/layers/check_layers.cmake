# For each layer of PROBES (files written by tests/layers/CMakeLists.txt), preprocesses a file
# that includes a header of its own, which must succeed, and one for each header of a layer above
# it or beside it, which must fail because that header is not found: a failure for any other
# reason proves nothing. Preprocessing is the part of compiling that resolves includes, and it takes a fraction
# of a second where parsing the headers takes seconds.
#   cmake -DCOMPILER=... -DCOMPILER_FLAGS=... -DPROBES=a.cmake;b.cmake -DWORK=dir -P check_layers.cmake
separate_arguments(compiler_flags UNIX_COMMAND "${COMPILER_FLAGS}")
file(MAKE_DIRECTORY ${WORK})
set(report "")

function(preprocess_probe header result_var output_var)
    string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
    set(source ${WORK}/${name}.cpp)
    file(WRITE ${source} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} ${compiler_flags} ${flags} -E -o /dev/null ${source}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

foreach(probe ${PROBES})
    include(${probe})
    # A layer whose folder holds no header has nothing of its own to reach.
    if(own)
        preprocess_probe(${own} result output)
        if(NOT result EQUAL 0)
            string(APPEND report "${layer} does not reach its own ${own}:\n${output}\n")
        endif()
    endif()
    foreach(header ${above})
        preprocess_probe(${header} result output)
        string(REGEX MATCH "${header}(: No such file or directory|' file not found)" missing "${output}")
        if(result EQUAL 0)
            string(APPEND report "${layer} reaches ${header}, of a layer it does not link\n")
        elseif(NOT missing)
            string(APPEND report "${layer} fails on ${header} for another reason than not finding it:\n${output}\n")
        endif()
    endforeach()
    list(JOIN above ", " names)
    message(STATUS "${layer}: its own ${own}; above or beside it ${names}")
endforeach()

if(report)
    message(FATAL_ERROR "${report}")
endif()
