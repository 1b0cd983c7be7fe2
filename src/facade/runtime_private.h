/*
 * Gives the facade's sources access to the HmiRuntime that a Runtime owns.
 */
#pragma once

#include <QuenloParameterHandling/runtime.h>

#include "runtime/hmi_runtime.h"

QUENLO_PARAMETER_HANDLING_BEGIN_NAMESPACE

struct Runtime::Private {
    std::unique_ptr<qph::runtime::HmiRuntime> hmi;
};

QUENLO_PARAMETER_HANDLING_END_NAMESPACE
