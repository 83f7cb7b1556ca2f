// What makes the two sides of a pair comparable in one run on a machine
// whose load changes while it runs (other builds, other threads).
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>

#include <vector>

// One core for the process and the threads it starts from now on: a move to
// another core, with its cold caches, or a wakeup across cores would fall on
// some repetitions of one side and make the figures those of the scheduler.
inline void PinToOneCore()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Google Benchmark's start with random interleaving on: the repetitions of
// every benchmark take turns, so that a spell of load meets both sides of a
// pair alike, and the ratio of their medians is not that of two moments of
// the machine. Flags given on the command line still win.
inline void InitializeInterleaved(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
}
