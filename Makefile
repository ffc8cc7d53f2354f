# The two commands of the README: `make run` starts the calculator, `make test` runs
# every test. Both configure and build first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?=
# Many end-to-end tests spend their time waiting on the program (an input held back,
# the spooler's wait) with next to no CPU, so ctest runs twice as many at once.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))

.PHONY: all build run test bench package fuzz cross clean coverage

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# `make run` builds the calculator and, wherever cairo was found, the PDF filter that
# lays out its print jobs (the target programs), then becomes the calculator.
run: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target programs >/dev/null
	@exec $(if $(filter /%,$(BUILD_DIR)),,./)$(BUILD_DIR)/thermexp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_ARGS)

# Measures the program and prints one table of figures and targets; not a test.
bench: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target thermexp
	python3 tests/bench/bench.py $(BUILD_DIR)/thermexp
	@$(MAKE) --no-print-directory web >/dev/null 2>&1 && node tests/web/bench.mjs $(WEB_BUILD_DIR)/site || \
	  echo "bench: no figures of the web page: make web or its browser failed"

# Line and branch coverage of the program's sources by every test, the built
# program's own runs included, as a table per source file and module: a map of what
# the tests reach, not a target. Built unoptimised in COVERAGE_BUILD_DIR.
COVERAGE_BUILD_DIR ?= build-coverage

coverage:
	cmake -S . -B $(COVERAGE_BUILD_DIR) -DTHERMEXP_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(COVERAGE_BUILD_DIR) -j $(JOBS)
	find $(COVERAGE_BUILD_DIR) -name '*.gcda' -delete
	@# A test that fails here is told, not fatal: the map is still drawn. A run whose
	@# counters cannot be written (under a file size limit) says so on standard error,
	@# which the test of that limit sees.
	(cd $(COVERAGE_BUILD_DIR) && ctest -j $(TEST_JOBS) $(CTEST_ARGS) >ctest.log 2>&1) || \
	  sed -n '/tests FAILED:/,$$p' $(COVERAGE_BUILD_DIR)/ctest.log
	python3 tests/coverage/coverage_table.py $(COVERAGE_BUILD_DIR) $(CURDIR)

# The Debian package, built reproducibly: every file's time is the last commit's.
# `make package ARCH=arm64` (or s390x) packages a cross build instead, made in
# PACKAGE_BUILD_DIR by the compiler that make cross uses, without the tests; the PDF
# filter goes in where the target's libraries are installed (dpkg --add-architecture
# arm64, then apt-get install libcairo2-dev:arm64 libfontconfig-dev:arm64
# libstdc++6:arm64). An ARCH that is the machine's own is the ordinary package.
SOURCE_DATE = $$(git -C "$(CURDIR)" log -1 --format=%ct 2>/dev/null || echo 0)
PACKAGE_ARCH := $(filter-out $(shell dpkg --print-architecture 2>/dev/null),\
  $(if $(filter command line environment,$(origin ARCH)),$(ARCH)))
ifeq ($(PACKAGE_ARCH),)
package: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && SOURCE_DATE_EPOCH=$(SOURCE_DATE) cpack -G DEB
else
PACKAGE_BUILD_DIR ?= build-package-$(PACKAGE_ARCH)

package:
	@test -n "$(CROSS_TRIPLE_$(PACKAGE_ARCH))" || { echo "make package: ARCH is arm64 or s390x" >&2; exit 2; }
	cmake -S . -B $(PACKAGE_BUILD_DIR) -DTHERMEXP_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(CROSS_TRIPLE_$(PACKAGE_ARCH)).cmake $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS)
	cd $(PACKAGE_BUILD_DIR) && SOURCE_DATE_EPOCH=$(SOURCE_DATE) cpack -G DEB
endif

# Every fuzz target for FUZZ_SECONDS seconds each, built by clang++ with libFuzzer in
# FUZZ_BUILD_DIR; a finding fails and is kept in tests/fuzz/corpus/<target>/.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30

fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DTHERMEXP_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	sh tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# The program and its unit tests built for another architecture, ARCH=arm64 or s390x,
# by Debian's cross compiler and run under qemu-user; then the host's end-to-end and
# command-line tests against that program, which a wrapper starts under qemu. Needs
# g++-aarch64-linux-gnu or g++-s390x-linux-gnu, and qemu-user. The PDF filter is left
# out: the emulated program could not start it (qemu-user hands a program's exec to
# the kernel, which has no binfmt_misc entry for a foreign one), so the tests of
# printing and of -f pdf would see a filter that never runs; make package ARCH=...
# builds and packages it.
ARCH ?= arm64
CROSS_TRIPLE_arm64 = aarch64-linux-gnu
CROSS_TRIPLE_s390x = s390x-linux-gnu
CROSS_QEMU_arm64 = /usr/bin/qemu-aarch64
CROSS_QEMU_s390x = /usr/bin/qemu-s390x
CROSS_BUILD_DIR ?= build-cross-$(ARCH)
CROSS_PROGRAM = $(CURDIR)/$(CROSS_BUILD_DIR)/thermexp-under-qemu
# Two end-to-end tests are left out by default, for qemu-user's sake: under
# emulation the pause's line with 5,000 directories in PATH takes 13-17 s of the
# harness's 20 s (2 s natively), and the test of a filter beside a copy of the
# program copies only the wrapper, which still starts the program in its own
# directory.
CROSS_E2E_LEFT_OUT = FaultCommand.LineRunsWithAHugePathAndEnvironment
CROSS_E2E_LEFT_OUT := $(CROSS_E2E_LEFT_OUT):PrinterJob.GoesAsTextWithANoticeWhereTheFilterCannotLayItOut
CROSS_E2E_ARGS ?= --gtest_filter=-$(CROSS_E2E_LEFT_OUT)

cross: build
	@test -n "$(CROSS_TRIPLE_$(ARCH))" || { echo "make cross: ARCH is arm64 or s390x" >&2; exit 2; }
	cmake -S . -B $(CROSS_BUILD_DIR) -DTHERMEXP_PDF=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(CROSS_TRIPLE_$(ARCH)).cmake $(CMAKE_FLAGS)
	cmake --build $(CROSS_BUILD_DIR) -j $(JOBS)
	cd $(CROSS_BUILD_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)
	printf '#!/bin/sh\nexec %s %s "$$@"\n' $(CROSS_QEMU_$(ARCH)) \
	  "$(CURDIR)/$(CROSS_BUILD_DIR)/thermexp" > $(CROSS_PROGRAM)
	chmod +x $(CROSS_PROGRAM)
	@echo "cross: the end-to-end tests against the $(ARCH) program ($(CROSS_E2E_ARGS))"
	THERMEXP_PROGRAM="$(CROSS_PROGRAM)" $(BUILD_DIR)/tests/e2e_tests $(CROSS_E2E_ARGS)
	for script in formats chart; do \
	  status=0; python3 tests/command_line/under_emulation.py \
	    tests/command_line/$${script}_test.py "$(CROSS_PROGRAM)" || status=$$?; \
	  [ $$status -eq 0 ] || [ $$status -eq 77 ] || exit 1; \
	done

# The calculator in a web page: the program built for WebAssembly by clang 19 with
# wasi-libc, and the site around it, in WEB_BUILD_DIR/site/. web-test drives it in
# headless Chromium against the native program.
.PHONY: web web-test
WEB_BUILD_DIR ?= build-web
WEB_CMAKE_FLAGS ?=

web:
	@[ -f web/node_modules/@xterm/xterm/lib/xterm.js ] || (cd web && npm ci --no-audit --no-fund)
	cmake -S web -B $(WEB_BUILD_DIR)/wasm -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/web/wasm32-wasi.cmake \
	  -DTHERMEXP_SITE_DIR=$(CURDIR)/$(WEB_BUILD_DIR)/site $(WEB_CMAKE_FLAGS)
	cmake --build $(WEB_BUILD_DIR)/wasm -j $(JOBS)

web-test: web build
	sh tests/web/run_browser_tests.sh $(WEB_BUILD_DIR)/site $(BUILD_DIR)/thermexp

clean:
	rm -rf $(BUILD_DIR)
