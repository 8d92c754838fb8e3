# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
CMAKE_FLAGS ?=
export BUILD_DIR

.PHONY: all bootstrap configure build programs package test run bench format clean

all: build

bootstrap:
	@scripts/bootstrap.sh

# A configured build folder is left to Ninja, which configures again by itself when a CMake file
# changed; configuring every time would cost more than building an unchanged tree.
configure: bootstrap
	@if [ ! -f $(BUILD_DIR)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null; fi

build: configure
	@cmake --build $(BUILD_DIR) -j $$(nproc)

# The programs alone (no tests, no benchmarks): what `make run` starts.
programs: configure
	@cmake --build $(BUILD_DIR) --target programs -j $$(nproc)

# A release's TessarySetup carrying the suite: $(BUILD_DIR)/package/TessarySetup (SUITE=version).
SUITE ?= 1.16
package: programs
	@mkdir -p $(BUILD_DIR)/package
	@scripts/setup_package.py $(BUILD_DIR)/shared/cmd/tessarysetup/TessarySetup $(BUILD_DIR)/package/TessarySetup \
	  --strip --suite $(SUITE) $(foreach k,zuriredu bitwell rovarin portal,--version $(k)=$(SUITE)) \
	  $(BUILD_DIR)/zuriredu/source/TessaryZuriredu $(BUILD_DIR)/masterkey/source/TessaryBitwell \
	  $(BUILD_DIR)/field/source/TessaryRovarin $(BUILD_DIR)/portal/source/TessaryCustomerPortal \
	  $(BUILD_DIR)/shared/cmd/tessarydb/tessarydb
	@echo "$(BUILD_DIR)/package/TessarySetup"

test: build
	@scripts/test.sh

run: programs
	@scripts/run.sh

bench: build
	@scripts/bench.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR)
