// SPDX-License-Identifier: BSD-2-Clause
// Compiled into every test program of the kit (it is an interface source of the kit's googletest
// part): from the start, a file call of the kit that fails makes the running test fail, and the
// test goes on.
#include "kit_files.h"

#include <gtest/gtest.h>

namespace {

void FailTheTest(const std::string& message) {
    ADD_FAILURE() << message;
}

[[maybe_unused]] const bool Installed = [] {
    SetKitFailureHandler(FailTheTest);
    return true;
}();

} // namespace
