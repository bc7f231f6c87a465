// How the engine benchmarks time their passes, and the plain read of a file that record
// scans are held against.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace strata::benchmarks {

// The process's CPU time, user and system: everything stays in the page cache, so nothing
// waits for a disk, and other work on the machine does not skew it as it does wall-clock time.
inline double ProcessSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The passes of one benchmark, of which the fastest counts: each is timed on the process's CPU
// clock, and on a machine shared with other work the slower passes measure the others too.
// The benchmark is registered with UseManualTime and one iteration.
// Registers a benchmark that runs its passes (BestOf) in one iteration, timed manually.
template <typename TFunction>
void RegisterPasses(const char* name, TFunction function) {
    benchmark::RegisterBenchmark(name, function)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// `prepare` runs before each pass, off the clock: for passes that use up what they work on
// (records deleted, a table filled) and need it made again. Answers the figure, in seconds.
template <typename TPrepare, typename TPass>
double BestOf(benchmark::State& state, int passes, TPrepare prepare, TPass pass) {
    double best = 0;
    for (auto _ : state) {
        for (int i = 0; i < passes; ++i) {
            prepare();
            const double start = ProcessSeconds();
            pass();
            const double used = ProcessSeconds() - start;
            if (i == 0 || used < best) best = used;
        }
        state.SetIterationTime(best);
    }
    return best;
}

template <typename TPass>
void BestOf(benchmark::State& state, int passes, TPass pass) {
    BestOf(state, passes, [] {}, pass);
}

// Reads the file from `offset` to its end with read() calls of the buffer's size; the bytes
// read. The checksum keeps the reads from being optimised away.
inline std::int64_t PlainRead(int fd, std::int64_t offset, std::vector<char>& buffer, std::int64_t& checksum) {
    if (::lseek(fd, offset, SEEK_SET) != offset) throw std::runtime_error("lseek failed");
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) throw std::runtime_error("read failed");
        if (got == 0) break;
        checksum += buffer[0];
        total += got;
    }
    return total;
}

}  // namespace strata::benchmarks
