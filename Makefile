# The two commands of the README: `make run` starts the calculator, `make test` runs
# every test. Both configure and build first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target thermexp >/dev/null
	@exec ./$(BUILD_DIR)/thermexp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Measures the program and prints one table of figures and targets; not a test.
bench: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target thermexp
	python3 tests/bench/bench.py $(BUILD_DIR)/thermexp

clean:
	rm -rf $(BUILD_DIR)
