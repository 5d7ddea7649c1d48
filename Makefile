# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

WINDOWS_BUILD ?= build-windows
# Wine keeps its own Windows in a folder of the build, so that a test run needs nothing
# set up in the user's home and starts from the same state on every machine.
WINE_ENV = WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine WINEDEBUG=-all

.PHONY: all configure build test demo package deps clean windows windows-configure test-windows windows-zip \
  deps-windows
.PHONY: arm64 arm64-configure test-arm64 package-arm64 deps-arm64
.PHONY: armhf armhf-configure test-armhf package-armhf deps-armhf

ARM64_BUILD ?= build-arm64
ARMHF_BUILD ?= build-armhf

all: build

deps:
	@scripts/ensure-deps.sh

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps
	$(CONFIGURE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo shows only how far the build has come, so that what it shows comes first;
# errors still reach stderr.
demo: deps
	@$(CONFIGURE) >/dev/null
	@scripts/build-progress.sh $(BUILD) $(JOBS)
	@scripts/demo.sh $(BUILD)/vestra $(BUILD)/vestra-nightly

# The Debian package, built and then installed into a scratch root to try it. Only what
# the package holds is built (the programs and their pages), not the test programs.
# What the package step needs comes before the configure step, which looks for lld.
package:
	@scripts/ensure-deps.sh package
	$(CONFIGURE)
	@JOBS=$(JOBS) scripts/check-package.sh $(BUILD)

# vestra.exe and every other program, cross-built with MinGW-w64, statically linked.
deps-windows:
	@scripts/ensure-deps.sh windows

windows-configure: deps-windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

windows: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The unit tests, the scenarios and the whole-program tests, run under Wine: one test
# for each test program, since every start of Wine takes seconds.
test-windows: windows
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_tests
	$(WINE_ENV) wineboot --init >/dev/null 2>&1 || true
	$(WINE_ENV) ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)
	$(WINE_ENV) wineserver -w

# vestra-0.92-win64.zip: the programs, README.txt, the manual as text, the sample board.
windows-zip: windows
	@scripts/windows-zip.sh $(WINDOWS_BUILD)
	@scripts/check-windows-examples.sh $(WINDOWS_BUILD)

# vestra, vestra-nightly and vestra-bulletins for 64-bit ARM Linux, cross-built, statically
# linked and stripped: the programs in build-arm64/ are ready to copy.
deps-arm64:
	@scripts/ensure-deps.sh arm64

arm64-configure: deps-arm64
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

arm64: arm64-configure
	cmake --build $(ARM64_BUILD) -j $(JOBS)

# Every test program, cross-built, run under qemu-aarch64 as one test each; the programs
# the tests start run under it too.
test-arm64: arm64
	cmake --build $(ARM64_BUILD) -j $(JOBS) --target cross_tests
	ctest --test-dir $(ARM64_BUILD) --output-on-failure -j $(JOBS)

# vestra_0.92_arm64.deb, unpacked and tried on the sample board under the emulator.
package-arm64: arm64-configure
	@JOBS=$(JOBS) scripts/check-package.sh $(ARM64_BUILD) arm64

# The same for 32-bit ARM Linux (armhf: ARMv7 with NEON, a Raspberry Pi 2, 3 or Zero 2
# under a 32-bit system), run under qemu-arm.
deps-armhf:
	@scripts/ensure-deps.sh armhf

armhf-configure: deps-armhf
	cmake -S . -B $(ARMHF_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

armhf: armhf-configure
	cmake --build $(ARMHF_BUILD) -j $(JOBS)

test-armhf: armhf
	cmake --build $(ARMHF_BUILD) -j $(JOBS) --target cross_tests
	ctest --test-dir $(ARMHF_BUILD) --output-on-failure -j $(JOBS)

# vestra_0.92_armhf.deb, unpacked and tried on the sample board under the emulator.
package-armhf: armhf-configure
	@JOBS=$(JOBS) scripts/check-package.sh $(ARMHF_BUILD) armhf

clean:
	rm -rf $(BUILD) build-sanitize build-portable $(WINDOWS_BUILD) $(ARM64_BUILD) $(ARMHF_BUILD) demo
