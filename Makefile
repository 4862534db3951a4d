# make run: install what is missing, build, start the program.
# make test: the same, then the whole test suite.
JOBS ?= $(shell nproc)

.PHONY: all deps build run test asan-test bench fuzz screenshot clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	./build/src/kelvora

test: build
	ctest --preset default -j $(JOBS)
	scripts/run-fuzz 15

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build
	scripts/run-benchmarks

fuzz: deps
	scripts/run-fuzz $(FUZZ_SECONDS)

screenshot: build
	scripts/screenshot build/kelvora.png

clean:
	rm -rf build build-asan build-fuzz
