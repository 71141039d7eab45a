// SPDX-License-Identifier: BSD-2-Clause
// Where vornak puts the append file: the choice the switch (argument 3) makes, by its second byte.
// The converter's model in the tests makes the same choice in these terms.
#pragma once

enum class SpliceSides { None, Start, End, Both };
