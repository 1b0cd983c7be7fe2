# The Modbus channel's round trips against qph-machine on loopback (bench/README.md, "Modbus").
add_executable(qph_bench_modbus ${PROJECT_SOURCE_DIR}/bench/modbus_bench.cpp
               ${PROJECT_SOURCE_DIR}/tests/modbus/machine_process.cpp)
target_link_libraries(qph_bench_modbus PRIVATE QuenloParameterHandling::Modbus benchmark::benchmark GTest::gtest)
target_include_directories(qph_bench_modbus PRIVATE ${PROJECT_SOURCE_DIR}/tests/modbus)
target_compile_definitions(qph_bench_modbus PRIVATE QPH_MACHINE_PATH="$<TARGET_FILE:qph-machine>")
add_dependencies(qph_bench_modbus qph-machine)
