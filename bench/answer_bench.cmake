# A key press's hold of the user-interface thread against a controller that never answers
# (bench/README.md, "Answers and the end").
add_executable(qph_bench_answer ${PROJECT_SOURCE_DIR}/bench/answer_bench.cpp
               ${PROJECT_SOURCE_DIR}/tests/modbus/machine_process.cpp)
target_link_libraries(qph_bench_answer PRIVATE QuenloParameterHandling::Audit QuenloParameterHandling::Modbus
                      QuenloParameterHandling::PlantStore
                      benchmark::benchmark GTest::gtest)
target_include_directories(qph_bench_answer PRIVATE ${PROJECT_SOURCE_DIR}/tests/modbus ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(qph_bench_answer PRIVATE QPH_MACHINE_PATH="$<TARGET_FILE:qph-machine>"
                           QPH_MODBUS_PEERS="${PROJECT_SOURCE_DIR}/tests/modbus")
