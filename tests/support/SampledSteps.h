#pragma once
// For a test that could stop a program at each of its many steps but costs seconds a step: each run
// tries a few steps drawn afresh, so that over many runs every step is tried while a run stays
// short. The seed is new each run and is part of each failure's message (put SeedTrace in the
// test); QUILL_TEST_SEED=<seed> repeats a run's draw.

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

inline unsigned TestSeed()
{
    const char* given = std::getenv("QUILL_TEST_SEED");
    if (given && *given)
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device {}();
}

inline std::string SeedTrace(unsigned seed)
{
    return "steps drawn with seed " + std::to_string(seed) + " (QUILL_TEST_SEED=" + std::to_string(seed)
        + " draws them again)";
}

// `count` distinct steps of 1..last in increasing order, drawn from `seed`; every step when `count`
// is `last` or more.
inline std::vector<int> SampledSteps(int last, int count, unsigned seed)
{
    std::vector<int> steps(static_cast<size_t>(std::max(last, 0)));
    std::iota(steps.begin(), steps.end(), 1);
    if (count < last) {
        std::mt19937 draw(seed);
        std::shuffle(steps.begin(), steps.end(), draw);
        steps.resize(static_cast<size_t>(std::max(count, 0)));
    }
    std::sort(steps.begin(), steps.end());
    return steps;
}

}  // namespace testsupport
