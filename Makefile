# The front door: `make demo` and `make test` set up what is missing, then build and run.
.PHONY: all setup build demo test clean soak fuzz bench

PRESETS := linux windows-x86 windows-x64

all: build

# Every package list, for the tests and the other builds.
setup:
	@./scripts/bootstrap.sh

# The Linux program alone: only its build tools, no test library, no cross compilers, no Wine.
build:
	@./scripts/bootstrap.sh build
	@cmake --preset linux -DBUILD_TESTING=OFF >/dev/null && cmake --build --preset linux --target tachglow

test: setup
	@for p in $(PRESETS); do \
	    cmake --preset $$p >/dev/null && cmake --build --preset $$p || exit 1; \
	done
	@for p in $(PRESETS); do \
	    echo "== tests: $$p"; \
	    ctest --preset $$p -j2 || exit 1; \
	done
	@for p in $(HARDENING_PRESETS); do \
	    echo "== tests: $$p"; \
	    cmake --preset $$p >/dev/null && cmake --build --preset $$p && ctest --preset $$p -j2 || exit 1; \
	done

# The whole Linux suite under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer, and a short run of the datagram fuzz target.
HARDENING_PRESETS := linux-asan linux-tsan linux-fuzz

# A million cycles under AddressSanitizer, then a soak under valgrind's memcheck.
SOAK_CYCLES ?= 1000000
VALGRIND_SOAK_CYCLES ?= 1000000
soak: setup
	@cmake --preset linux-asan >/dev/null && cmake --build --preset linux-asan --target tachglow_endurance_tests
	TACHGLOW_SOAK_CYCLES=$(SOAK_CYCLES) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
	    ./build/asan/tests/program/tachglow_endurance_tests --gtest_filter='*LongRun*'
	@cmake --preset linux-bench >/dev/null && cmake --build --preset linux-bench --target tachglow_endurance_tests
	TACHGLOW_SOAK_CYCLES=$(VALGRIND_SOAK_CYCLES) valgrind --tool=memcheck --leak-check=full \
	    --errors-for-leak-kinds=definite,indirect --error-exitcode=1 \
	    ./build/bench/tests/program/tachglow_endurance_tests --gtest_filter='*LongRun*'

# The datagram fuzz target for FUZZ_SECONDS; what it finds stays in build/fuzz.
FUZZ_SECONDS ?= 600
fuzz: setup
	@cmake --preset linux-fuzz >/dev/null && cmake --build --preset linux-fuzz
	./build/fuzz/tests/fuzz/tachglow_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65507 -timeout=60 \
	    -print_final_stats=1 build/fuzz/tests/fuzz/corpus tests/fuzz/corpus

# The benchmarks, then the Linux program against the floor (BENCH_SECONDS for
# each stretch); docs/PERFORMANCE.md has the figures of one run and what they mean.
BENCH_SECONDS ?= 10
bench: setup
	@cmake --preset linux-bench >/dev/null && cmake --build --preset linux-bench
	./build/bench/benchmarks/tachglow_bench
	./build/bench/benchmarks/linux-product-bench ./build/bench/benchmarks/tachglow-on-tree \
	    ./build/bench/benchmarks/revlights-floor $(BENCH_SECONDS)

# The Linux program against a simulated G27 while the OutGauge sender plays its
# drive; the window is closed after DEMO_SECONDS (e.g. `make demo DEMO_SECONDS=3`).
DEMO_SECONDS ?= 15

demo:
	@./scripts/bootstrap.sh build
	@cmake --preset linux -DBUILD_TESTING=OFF >/dev/null && cmake --build --preset linux --target tachglow-demo
	@./build/linux/tachglow-demo --seconds $(DEMO_SECONDS)

clean:
	rm -rf build
