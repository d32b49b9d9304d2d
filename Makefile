# Orvello: `make run` starts the app, `make test` runs every test.
BUILD ?= build
BUILD_SANITIZE ?= build-sanitize
JOBS ?= $(shell nproc)
# A test binary spends more than half its time waiting (on sockets, timers,
# the processes it starts), so twice as many run as there are cores.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
CMAKE_FLAGS ?=
ifeq ($(CI),true)
# A fresh clone never hits the compiler cache, which would only fill the
# disk; full debug information would fill it too. A clean build costs less
# CPU with the app library compiled in batches.
CMAKE_FLAGS += -DORVELLO_WERROR=ON -DORVELLO_CCACHE=OFF -DORVELLO_LINE_DEBUG_INFO=ON -DORVELLO_UNITY_APP=ON
# CI only keeps the benchmarks compiling and runs each once at its smallest
# size; `make bench` builds them optimised.
CMAKE_FLAGS += -DORVELLO_BENCH_OPTIMISED=OFF
# Each test batch parses the same headers first: fuller batches parse them
# less often (developers keep smaller ones, which rebuild faster).
CMAKE_FLAGS += -DORVELLO_TEST_UNITY_BATCH=16
# -O1 compiles the app in about three quarters of -O2's time and still runs
# the flow analysis behind GCC's warnings of uninitialised and out-of-range
# use; `make bench` and developers' builds stay at -O2. At -O1 GCC 12 takes
# a moved-from std::optional<QString> for one that may be uninitialised, so
# that guess is left to the -O2 builds.
CI_OPTIMISE = -O1 -DNDEBUG -Wno-maybe-uninitialized
CMAKE_FLAGS += "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(CI_OPTIMISE)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(CI_OPTIMISE)"
# The tests that run under the sanitizers are compiled and run there only.
CMAKE_FLAGS_NORMAL = -DORVELLO_SKIP_SANITIZED_TESTS=ON
endif

.PHONY: all deps configure build run test build-sanitize test-sanitize bench screenshots clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) $(CMAKE_FLAGS_NORMAL)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target orvello
	$(BUILD)/bin/orvello

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS)

# The tests of the platform, the server and app/shared with AddressSanitizer
# and UBSan (CI runs them only here).
build-sanitize: deps
	cmake -S . -B $(BUILD_SANITIZE) -G Ninja -DORVELLO_SANITIZE=ON -DORVELLO_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_SANITIZE) -j $(JOBS)

test-sanitize: build-sanitize
	cd $(BUILD_SANITIZE) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(TEST_JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b || exit 1; done

screenshots: configure
	cmake --build $(BUILD) -j $(JOBS)
	scripts/screenshots $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_SANITIZE)
