# make run: install what building and running need, build the program alone
# (no tests), start it.
# make test: install what the tests need too, build everything, run the hex
# parser's fuzz target briefly, then the whole test suite (its summary last).
# make tsan-test: the threaded tests under ThreadSanitizer; make tidy: clang-tidy.
# make windows: Kelvora for Windows, cross-built: build-windows/Kelvora-windows-x86_64.zip.
# make windows-test: that build's tests under Wine.
# make deb: the Debian package, build-deb/kelvora_<version>_amd64.deb.
# make deb-test: that package checked by lintian and installed, run and purged
# in a fresh Debian 12 root (scripts/check-deb-install; needs root).
JOBS ?= $(shell nproc)

.PHONY: all deps test-deps build build-all run test asan-test tsan-test tidy bench fuzz screenshot clean \
	windows-deps windows-build windows windows-test windows-screenshot deb deb-test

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

# The tests whose code runs threads of its own (label "threads") under
# ThreadSanitizer; what Qt's uninstrumented libraries do is suppressed
# (tests/tsan.supp).
tsan-test: test-deps
	cmake --preset tsan -DBUILD_TESTING=ON
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# clang-tidy (.clang-tidy) over the default build's sources; fails on a finding.
tidy: test-deps
	JOBS=$(JOBS) scripts/run-clang-tidy

bench: build-all
	scripts/run-benchmarks

fuzz: test-deps
	scripts/run-fuzz $(FUZZ_SECONDS)

# The window as docs/kelvora.png, the README's picture.
screenshot: build test-deps
	scripts/screenshot docs/kelvora.png

# Qt and gensio for Windows are built once per machine into a cache
# (scripts/build-qt-mingw, scripts/build-gensio-mingw).
windows-deps:
	scripts/install-deps-windows

windows-build: windows-deps
	qt=$$(JOBS=$(JOBS) scripts/build-qt-mingw) && \
	gensio=$$(JOBS=$(JOBS) scripts/build-gensio-mingw) && lua=$$(scripts/build-lua-mingw) && \
		cmake --preset windows -DKELVORA_GENSIO_PREFIX=$$gensio -DKELVORA_LUA_MINGW=$$lua \
		-DCMAKE_TOOLCHAIN_FILE=$$qt/lib/cmake/Qt6/qt.toolchain.cmake \
		-DQT_CHAINLOAD_TOOLCHAIN_FILE=$$qt/mingw-w64-x86_64.cmake
	cmake --build --preset windows -j $(JOBS)

windows: windows-build
	scripts/package-windows build-windows

windows-test: windows
	ctest --preset windows

windows-screenshot: windows
	scripts/screenshot-windows build-windows/kelvora-wine.png

# The program alone, for /usr, packaged by CPack (cmake/KelvoraDeb.cmake).
deb: deps
	rm -f build-deb/kelvora_*.deb
	cmake --preset deb
	cmake --build --preset deb -j $(JOBS)
	cd build-deb && cpack -G DEB
	@ls build-deb/kelvora_*_amd64.deb

deb-test: deb test-deps
	scripts/check-deb-install build-deb/kelvora_*_amd64.deb

clean:
	rm -rf build build-asan build-tsan build-fuzz build-windows build-deb
