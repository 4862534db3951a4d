# make run: install what is missing, build, start the program.
# make test: the same, then the whole test suite.
# make windows: Kelvora for Windows, cross-built: build-windows/Kelvora-windows-x86_64.zip.
# make windows-test: that build's tests under Wine.
JOBS ?= $(shell nproc)

.PHONY: all deps build run test asan-test bench fuzz screenshot clean \
	windows-deps windows-build windows windows-test windows-screenshot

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

# Qt for Windows is built once per machine into a cache (scripts/build-qt-mingw).
windows-deps:
	scripts/install-deps-windows

windows-build: windows-deps
	qt=$$(JOBS=$(JOBS) scripts/build-qt-mingw) && cmake --preset windows \
		-DCMAKE_TOOLCHAIN_FILE=$$qt/lib/cmake/Qt6/qt.toolchain.cmake \
		-DQT_CHAINLOAD_TOOLCHAIN_FILE=$$qt/mingw-w64-x86_64.cmake
	cmake --build --preset windows -j $(JOBS)

windows: windows-build
	scripts/package-windows build-windows

windows-test: windows
	ctest --preset windows

windows-screenshot: windows
	scripts/screenshot-windows build-windows/kelvora-wine.png

clean:
	rm -rf build build-asan build-fuzz build-windows
