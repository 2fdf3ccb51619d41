#pragma once

// The tree addressing the network uses: how many children a parent takes, how
// many of them are routers, and how deep the tree goes. The monitor, the
// virtual dongle, the fuzzers and the benchmarks all build on these.
namespace TreeAddressing {
constexpr int maxChildren = 20; // Cm
constexpr int maxRouters = 6;   // Rm
constexpr int maxDepth = 5;     // Lm
constexpr int maxEndDevices = maxChildren - maxRouters;

// Size of the address block that a parent at this depth gives each of its
// router children (Cskip); 0 at the deepest level, whose routers have no children.
constexpr int blockSize(int depth)
{
    if (depth < 0 || depth >= maxDepth)
        return 0;
    int power = 1;
    for (int i = 0; i < maxDepth - depth - 1; ++i)
        power *= maxRouters;
    return (1 + maxChildren - maxRouters - maxChildren * power) / (1 - maxRouters);
}

static_assert(blockSize(0) == 5181 && blockSize(3) == 21 && blockSize(4) == 1 && blockSize(5) == 0,
              "block sizes of the 20/6/5 tree");
} // namespace TreeAddressing
