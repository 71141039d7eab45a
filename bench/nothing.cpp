// SPDX-License-Identifier: BSD-2-Clause
// A program that does nothing, linked as the release build links the tools (statically,
// position-independent): what its runs cost is what any such program pays to start and end,
// the least a run on a small file can take.
int main() {
    return 0;
}
