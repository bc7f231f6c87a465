# Set-up and everyday commands. Every target installs what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
JOBS       ?= $(shell nproc)
# Every flush syncs its journal and the table files: the tests' tables live on a memory file
# system, where a sync costs nothing (the tests check the write protocol, not the disk).
TEST_TMPDIR ?= $(if $(wildcard /dev/shm/.),/dev/shm,/tmp)

.PHONY: deps build run test asan bench fuzz clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-brisvel $(BUILD)/brisvel

test: build
	@cd $(BUILD) && TMPDIR=$(TEST_TMPDIR) ctest --output-on-failure -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRISVEL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && TMPDIR=$(TEST_TMPDIR) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# Builds the benchmarks in release mode and runs them one after another; not part of the tests.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRISVEL_BENCHMARKS=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for benchmark in $(BENCH_BUILD)/bench/*_bench; do echo "== $$benchmark"; $$benchmark || exit 1; done

# Builds the engine's fuzz targets with clang (libFuzzer, ASan, UBSan) in a build of their own
# and runs each for FUZZ_SECONDS from its seed corpus under fuzz/corpus; fails on a finding.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
		-DBRISVEL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
