# make run: install what building and running need, build the program alone
# (no tests), start it.
# make test: install what the tests need too, build everything, run the hex
# parser's fuzz target briefly, then the whole test suite (its summary last).
# make windows: Kelvora for Windows, cross-built: build-windows/Kelvora-windows-x86_64.zip.
# make windows-test: that build's tests under Wine.
JOBS ?= $(shell nproc)

.PHONY: all deps test-deps build build-all run test asan-test bench fuzz screenshot clean \
	windows-deps windows-build windows windows-test windows-screenshot

all: build

deps:
	scripts/install-deps

test-deps:
	scripts/install-test-deps

# The program alone.
build: deps
	cmake --preset default -DBUILD_TESTING=OFF
	cmake --build --preset default -j $(JOBS)

# The program, its tests and benchmarks.
build-all: test-deps
	cmake --preset default -DBUILD_TESTING=ON
	cmake --build --preset default -j $(JOBS)

run: build
	./build/src/kelvora

test: build-all
	scripts/run-fuzz 15
	ctest --preset default -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan-test: test-deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build-all
	scripts/run-benchmarks

fuzz: test-deps
	scripts/run-fuzz $(FUZZ_SECONDS)

# The window as docs/kelvora.png, the README's picture.
screenshot: build test-deps
	scripts/screenshot docs/kelvora.png

# Qt for Windows is built once per machine into a cache (scripts/build-qt-mingw).
windows-deps:
	scripts/install-deps-windows

windows-build: windows-deps
	qt=$$(JOBS=$(JOBS) scripts/build-qt-mingw) && lua=$$(scripts/build-lua-mingw) && \
		cmake --preset windows -DKELVORA_LUA_MINGW=$$lua \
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
