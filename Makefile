# Thin driver over CMake: `make run` and `make test` are the whole quick start.
BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
FUZZ_DIR  ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CLANG_FORMAT ?= clang-format-15
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON

.PHONY: all deps build run run-live test asan-test package package-check fuzz format format-check screenshot desktop-screenshots clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	scripts/run.sh $(BUILD_DIR)

run-live: build
	scripts/run.sh --live $(BUILD_DIR)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

asan-test: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON -DTARVEX_WERROR=ON -DTARVEX_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# The Debian packages tarvex and tarvex-tickerd, in $(BUILD_DIR).
package: build
	@scripts/install-deps.sh dpkg-dev file
	rm -f $(BUILD_DIR)/tarvex_*.deb $(BUILD_DIR)/tarvex-tickerd_*.deb
	cd $(BUILD_DIR) && cpack -G DEB
	@ls -l $(BUILD_DIR)/*.deb

package-check:
	@scripts/install-deps.sh lintian
	scripts/package-check.sh $(BUILD_DIR)

# libFuzzer with ASan and UBSan needs clang; each harness runs FUZZ_SECONDS, or
# FUZZ_RUNS inputs when that is set.
fuzz:
	@scripts/install-deps.sh clang-14 libclang-rt-14-dev
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++-14 \
		-DTARVEX_FUZZ=ON -DTARVEX_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) --target fuzzers -j $(JOBS)
	RUNS=$(FUZZ_RUNS) scripts/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) --dry-run --Werror

screenshot: build
	scripts/screenshot.sh $(BUILD_DIR)

desktop-screenshots: build
	scripts/desktop-screenshots.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
