#pragma once

#include "plant_store/postgres_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace qph::test {

// A test with a PostgreSQL server of its own, skipped (saying why) where none can run.
class WithPostgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        try {
            server = std::make_unique<PostgresServer>();
        } catch (const PostgresUnavailable &why) {
            GTEST_SKIP() << why.what();
        }
    }

    std::unique_ptr<PostgresServer> server;
};

} // namespace qph::test
