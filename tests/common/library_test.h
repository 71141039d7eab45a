// SPDX-License-Identifier: BSD-2-Clause
// The fixture of the support library's own tests: every test starts and ends without a pending
// failure, since PendingError is process-wide, and has a scratch directory of its own.
#pragma once

#include "failure_record.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { TakePendingError(); }
    void TearDown() override { TakePendingError(); }

    ScratchDirectory scratch;
};
