# The two commands of the README: `make run` starts the calculator, `make test` runs
# every test. Both configure and build first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program writes Shift-JIS. On a UTF-8 terminal it runs behind luit 2, which
# converts both ways; the old luit 1.x crashes, so it is not used.
run: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target thermexp >/dev/null
	@if [ -t 0 ] && [ -t 1 ] && [ "$$(locale charmap 2>/dev/null)" = "UTF-8" ]; then \
	  if command -v luit >/dev/null 2>&1 && ! luit -V 2>&1 | grep -q 'luit - 1\.'; then \
	    exec luit -encoding SJIS -- ./$(BUILD_DIR)/thermexp; \
	  fi; \
	  echo "make run: this terminal is UTF-8 but thermexp writes Shift-JIS;"; \
	  echo "make run: install luit 2 (apt-get install luit) to read it. Starting it as it is."; \
	fi; \
	exec ./$(BUILD_DIR)/thermexp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
