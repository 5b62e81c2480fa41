# Thin wrapper over CMake.  `make example` builds and runs the bundled examples,
# `make test` builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 4)

.PHONY: all deps build test example bench contention sanitize clean

all: build

# Install missing Debian packages when root, otherwise say what to install.
deps:
	@missing=""; \
	command -v cmake >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++ >/dev/null 2>&1 || missing="$$missing g++"; \
	[ -f /usr/include/numa.h ] || missing="$$missing libnuma-dev"; \
	[ -f /usr/include/gtest/gtest.h ] || missing="$$missing libgtest-dev"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || \
	    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; }; \
	  else \
	    echo "ERROR: missing Debian packages:$$missing (install them with: sudo apt-get install$$missing)"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

example: build
	cd examples && sh ./run_example.sh ../$(BUILD)/tidewell
	cd examples && sh ./run_river_example.sh ../$(BUILD)/tidewell
	cd examples && sh ./run_subgrid_example.sh ../$(BUILD)/tidewell
	cd examples && sh ./run_reservoir_example.sh ../$(BUILD)/tidewell

bench: build
	$(BUILD)/bench/tidewell_bench

contention: build
	$(BUILD)/bench/tidewell_contention

# Grids live until the process ends (nothing releases them), so leak reports
# would only list them; memory errors and undefined behaviour still fail.
sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTIDEWELL_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-sanitize -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD) build-sanitize
