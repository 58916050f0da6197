# Zepscope: `make demo` and `make test` work on a fresh Debian 12 machine (as root).
SHELL := /bin/bash
CMAKE_GEN := -G Ninja
NATIVE := build/native
TSAN := build/tsan
WIN64 := build/win64
WIN32 := build/win32
WINE_PREFIX := $(CURDIR)/build/wineprefix
JOBS ?= $(shell nproc)

.PHONY: all setup native tsan win64 win32 dist test demo bench clean

all: native win64 win32

setup:
	@tools/setup.sh

native: setup
	@cmake -S . -B $(NATIVE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZEP_SANITIZE=ON >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

# The unit tests once more under ThreadSanitizer, where the worker thread, the stop flag and the
# zip library's threads meet; any report fails the run.
tsan: setup
	@cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZEP_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target zep_unit_tests

win64: setup
	@cmake -S . -B $(WIN64) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WIN64) -j $(JOBS)

win32: setup
	@cmake -S . -B $(WIN32) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WIN32) -j $(JOBS)

dist: win64 win32
	@tools/dist.sh $(WIN64) dist/win64
	@tools/dist.sh $(WIN32) dist/win32

test: native tsan win64 win32 dist
	@ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)
	@ctest --test-dir $(TSAN) -R '^unit$$' --output-on-failure
	@trap 'WINEPREFIX=$(WINE_PREFIX) /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT; \
	  ctest --test-dir $(WIN64) --output-on-failure -j $(JOBS)

demo: dist
	@tools/demo.sh dist/win64

bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@bench/run.sh build/bench $(WIN64)
	@bench/reg_bench.sh $(WIN64)
	@bench/memory_bench.py $(WIN64)

clean:
	rm -rf $(NATIVE) $(TSAN) $(WIN64) $(WIN32) build/bench dist
