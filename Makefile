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

demo: setup
	@cmake --preset linux >/dev/null && cmake --build --preset linux --target tachglow
	@./build/linux/tachglow; echo "tachglow ended with exit code $$?"

clean:
	rm -rf build
