# Top-level entry points.  `make` builds the programs to build/quorvale and
# build/kerlo; `make check` installs what the tests need, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test;
# `make install` (PREFIX, DESTDIR) installs the programs, manual pages and
# example configuration; `make deb` builds the Debian package in build/deb.

JOBS ?= $(shell nproc)
CHECK_DIR = build/check

.PHONY: all demo check deps build-deps bench fuzz fuzz-run crash install deb clean

# Seconds each fuzz target runs in `make fuzz-run`.
SECONDS ?= 60

all: build-deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF
	cmake --build build -j $(JOBS)

demo: all
	sh examples/demo/run.sh

# Libraries the programs link against (scripts/build-packages/*.txt).
build-deps:
	sh scripts/install-test-packages.sh scripts/build-packages

deps: build-deps
	sh scripts/install-test-packages.sh

check: deps
	cmake -S . -B $(CHECK_DIR) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON
	cmake --build $(CHECK_DIR) -j $(JOBS)
	cd $(CHECK_DIR) && ctest --output-on-failure -j $(JOBS)

# Many kills per crash case (make check runs a few).
CRASH_KILLS ?= 40
crash: deps
	cmake -S . -B $(CHECK_DIR) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON
	cmake --build $(CHECK_DIR) -j $(JOBS) --target test_crash quorvale kerlo
	cd $(CHECK_DIR) && QV_CRASH_KILLS=$(CRASH_KILLS) ctest --output-on-failure -L crash

bench: build-deps
	sh scripts/install-test-packages.sh tests/packages
	sh scripts/install-test-packages.sh bench/packages
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	sh bench/run.sh build/bench

fuzz: build-deps
	sh scripts/install-test-packages.sh fuzz/packages
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

# Every fuzz target for SECONDS seconds on its corpus (make fuzz-run SECONDS=N).
fuzz-run: fuzz
	sh fuzz/run.sh build/fuzz $(SECONDS)

# Installation folder and staging root, as usual.
PREFIX ?= /usr/local
DESTDIR ?=

install: all
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

deb: all
	sh scripts/make-deb.sh build build/deb

clean:
	rm -rf build
