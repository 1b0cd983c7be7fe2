#pragma once

#include "unit/runtime_temp_dir.h"

#include <filesystem>

#ifndef QPH_TEST_SCRATCH
#error "QPH_TEST_SCRATCH names a folder of the build tree for the server's tests"
#endif

// A fresh folder below the build tree, removed with everything in it: the loader and the registry
// take the folders a umask of 022 makes, wherever the checkout lives.
class ScratchFolder : public TempDir {
public:
    ScratchFolder() : TempDir(made(QPH_TEST_SCRATCH), "server") {}

private:
    static std::filesystem::path made(const std::filesystem::path &folder)
    {
        std::filesystem::create_directories(folder);
        return folder;
    }
};
