# The two commands of the README: `make run` starts the calculator, `make test` runs
# every test. Both configure and build first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?=

.PHONY: all build run test bench package fuzz clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target thermexp >/dev/null
	@exec ./$(BUILD_DIR)/thermexp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Measures the program and prints one table of figures and targets; not a test.
bench: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target thermexp
	python3 tests/bench/bench.py $(BUILD_DIR)/thermexp

# The Debian package, built reproducibly: every file's time is the last commit's.
package: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || echo 0) cpack -G DEB

# Every fuzz target for FUZZ_SECONDS seconds each, built by clang++ with libFuzzer in
# FUZZ_BUILD_DIR; a finding fails and is kept in tests/fuzz/corpus/<target>/.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30

fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DTHERMEXP_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	sh tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR)
