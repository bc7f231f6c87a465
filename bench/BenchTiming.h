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

// Elapsed time on the monotonic clock: for passes that wait on the disk (every write synced),
// which the CPU clock does not see.
inline double WallSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Which clock a benchmark's passes are timed on.
enum class TClock { Process, Wall };

inline double Seconds(TClock clock) { return clock == TClock::Process ? ProcessSeconds() : WallSeconds(); }

// Registers a benchmark that runs its passes (BestOf) in one iteration, timed manually.
template <typename TFunction>
void RegisterPasses(const char* name, TFunction function) {
    benchmark::RegisterBenchmark(name, function)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The passes of one benchmark, of which the fastest counts: on a machine shared with other
// work the slower passes measure the others too. Timed on `clock`; the process's CPU clock
// unless the passes wait on the disk. The benchmark is registered with RegisterPasses.
// `prepare` runs before each pass, off the clock: for passes that use up what they work on
// (records deleted, a table filled) and need it made again. Answers the figure, in seconds.
template <typename TPrepare, typename TPass>
double BestOf(benchmark::State& state, TClock clock, int passes, TPrepare prepare, TPass pass) {
    double best = 0;
    for (auto _ : state) {
        for (int i = 0; i < passes; ++i) {
            prepare();
            const double start = Seconds(clock);
            pass();
            const double used = Seconds(clock) - start;
            if (i == 0 || used < best) best = used;
        }
        state.SetIterationTime(best);
    }
    return best;
}

template <typename TPrepare, typename TPass>
double BestOf(benchmark::State& state, int passes, TPrepare prepare, TPass pass) {
    return BestOf(state, TClock::Process, passes, prepare, pass);
}

template <typename TPass>
double BestOf(benchmark::State& state, int passes, TPass pass) {
    return BestOf(state, TClock::Process, passes, [] {}, pass);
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
