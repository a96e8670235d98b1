# The front door: `make demo` and `make test` set up what is missing, then build and run.
.PHONY: all setup build demo test clean clean-wine32 soak fuzz bench
.PHONY: dist install test-release

PRESETS := linux windows-x86 windows-x64

all: build

# Every package list, for the tests and the other builds.
setup:
	@./scripts/bootstrap.sh

# The Linux program and the OutGauge sender (build/linux/tools/outgauge-sender/outgauge-sender):
# only their build tools, no test library, no cross compilers, no Wine.
build:
	@./scripts/bootstrap.sh build
	@cmake --preset linux -DBUILD_TESTING=OFF >/dev/null && cmake --build --preset linux --target tachglow outgauge-sender

test: setup
	@# The 32-bit build's Wine cases run a 32-bit Wine kept in a folder of its own (and qemu
	@# only where the kernel needs it): scripts/setup-wine32.sh makes it once, see the README.
	@# First, so that what it needs (root, the archive) is said before minutes of building.
	@./scripts/setup-wine32.sh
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
	@$(MAKE) --no-print-directory test-release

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

# The datagram fuzz target for FUZZ_SECONDS, then each telemetry format's
# decoder, the red-lines file's reader and the shared-memory readers for
# FUZZ_FORMAT_SECONDS; what they find stays in build/fuzz.
FUZZ_SECONDS ?= 600
FUZZ_FORMAT_SECONDS ?= 120
fuzz: setup
	@cmake --preset linux-fuzz >/dev/null && cmake --build --preset linux-fuzz
	./build/fuzz/tests/fuzz/tachglow_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65507 -timeout=60 \
	    -print_final_stats=1 build/fuzz/tests/fuzz/corpus tests/fuzz/corpus
	for f in outgauge forza codemasters pcars2 ac; do \
	    ./build/fuzz/tests/fuzz/tachglow_fuzz_$$f -max_total_time=$(FUZZ_FORMAT_SECONDS) -max_len=2048 \
	        -print_final_stats=1 build/fuzz/tests/fuzz/corpus-$$f tests/fuzz/corpus-$$f || exit 1; \
	done
	./build/fuzz/tests/fuzz/tachglow_fuzz_red_lines -max_total_time=$(FUZZ_FORMAT_SECONDS) -max_len=4096 \
	    -print_final_stats=1 build/fuzz/tests/fuzz/corpus-red-lines tests/fuzz/corpus-red-lines
	./build/fuzz/tests/fuzz/make_shared_memory_seeds build/fuzz/tests/fuzz/corpus-shared-memory
	./build/fuzz/tests/fuzz/tachglow_fuzz_shared_memory -max_total_time=$(FUZZ_FORMAT_SECONDS) -max_len=400000 \
	    -print_final_stats=1 build/fuzz/tests/fuzz/corpus-shared-memory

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
# DEMO_OPTIONS are the program's own (e.g. `make demo DEMO_OPTIONS="--range auto --flash"`).
DEMO_SECONDS ?= 15
DEMO_OPTIONS ?=

demo:
	@./scripts/bootstrap.sh build
	@cmake --preset linux -DBUILD_TESTING=OFF >/dev/null && cmake --build --preset linux --target tachglow-demo
	@./build/linux/tachglow-demo --seconds $(DEMO_SECONDS) $(DEMO_OPTIONS)

# The build folders only: the 32-bit Wine's folder in the user's cache stays for the next run.
clean:
	rm -rf build

# The 32-bit Wine's folder, and the binfmt_misc handler if the set-up registered one.
clean-wine32:
	@./scripts/clean-wine32.sh

# The release: dist/tachglow-<version>-windows.zip, dist/tachglow_<version>_amd64.deb
# and dist/SHA256SUMS, built in build/dist; two runs from one commit give the same files.
# Installs only what that needs: the build tools, the cross compilers and the packaging tools.
dist:
	@./scripts/bootstrap.sh build windows release
	@./scripts/makeDist.sh build/dist dist

# The Linux program, the OutGauge sender, the udev rule and the systemd user unit,
# built in build/install for PREFIX and copied under DESTDIR.
PREFIX ?= /usr/local
DESTDIR ?=
# Installs only the build tools, and configures without the tests.
install:
	@./scripts/bootstrap.sh build
	@cmake --preset linux -B build/install -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	    -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	@cmake --build build/install --target tachglow outgauge-sender tachglow_debian_changelog
	DESTDIR=$(DESTDIR) cmake --install build/install --strip

# The release checked as users get it (part of `make test`; needs the windows-x64 build's
# test wheel and Wine driver, which `make test` builds first): the package, the zip under Wine,
# `make install` into a scratch folder, and a second build that must give the same files.
test-release: dist
	@echo "== tests: release"; failed=0; \
	./tests/release/checkDebianPackage.sh dist/tachglow_$(VERSION)_amd64.deb $(VERSION) || failed=1; \
	./tests/release/checkWindowsZip.sh dist/tachglow-$(VERSION)-windows.zip $(VERSION) build/windows-x64 || failed=1; \
	./tests/release/checkInstall.sh || failed=1; \
	./tests/release/checkReproducible.sh dist || failed=1; \
	exit $$failed

VERSION = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/dist/linux/CMakeCache.txt)
