# Thin front for CMake. Every target first makes sure the build's packages are installed.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan test test-normal test-asan demo bench fuzz docs clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOKEL_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# The whole suite twice: a normal build and a sanitizer build.
test: test-normal test-asan

# The demo opens in a window where there is a display (DISPLAY or WAYLAND_DISPLAY) and runs
# headless on the terminal where there is none.
demo: build
	@$(BUILD)/mokel

bench: build
	@scripts/run-bench $(BUILD)

fuzz: deps
	@scripts/run-fuzz

# docs/elements.md: the generated table from the element table and the compile rows of this
# build; the text around the table is kept.
docs: build
	@$(BUILD)/mokel elements --markdown docs/elements.md

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
