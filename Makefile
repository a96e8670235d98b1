# The front door: `make demo` and `make test` set up what is missing, then build and run.
.PHONY: all setup build demo test clean

PRESETS := linux windows-x86 windows-x64

all: build

setup:
	@./scripts/bootstrap.sh

build: setup
	@for p in $(PRESETS); do \
	    cmake --preset $$p >/dev/null && cmake --build --preset $$p || exit 1; \
	done

test: build
	@for p in $(PRESETS); do \
	    echo "== tests: $$p"; \
	    ctest --preset $$p -j2 || exit 1; \
	done

# The Linux program against a simulated G27 while the OutGauge sender plays its
# drive; the window is closed after DEMO_SECONDS (e.g. `make demo DEMO_SECONDS=3`).
DEMO_SECONDS ?= 15

demo: setup
	@cmake --preset linux >/dev/null && cmake --build --preset linux --target tachglow-demo
	@./build/linux/tachglow-demo --seconds $(DEMO_SECONDS)

clean:
	rm -rf build
