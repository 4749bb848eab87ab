# Top-level entry: `make demo` and `make test` are the two commands of the README.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
APP ?= app

.PHONY: deps run-deps demo build test test-build bench fuzz format package clean

# What running needs only, for `make demo` and `make build`; `make test` adds the rest.
run-deps:
	bash scripts/install-deps.sh run

deps:
	bash scripts/install-deps.sh test

# Without the tests and benchmarks, which need packages running does not.
build: run-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF -DTALLY_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Writes the sample application folder (once) and runs the monthly plug-in on it.
demo: build
	$(BUILD)/bin/tallyhost demo --app $(APP)

# The Debian package, in $(BUILD)/tally_VERSION_ARCH.deb.
package: build
	cd $(BUILD) && cpack -G DEB

test-build: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALLY_SANITIZE=ON -DTALLY_BENCH=OFF \
	  -DTALLY_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	bash scripts/run-tests.sh $(TEST_BUILD)

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTALLY_TESTS=OFF -DTALLY_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

fuzz: deps
	bash fuzz/run.sh

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
