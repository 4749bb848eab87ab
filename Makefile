# Top-level entry: `make demo` and `make test` are the two commands of the README.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
APP ?= app

.PHONY: deps demo build test test-build bench fuzz format clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# Writes the sample application folder (once) and runs the monthly plug-in on it.
demo: build
	$(BUILD)/bin/tallyhost demo --app $(APP)

test-build: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALLY_SANITIZE=ON -DTALLY_BENCH=OFF \
	  -DTALLY_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: test-build
	bash scripts/run-tests.sh $(TEST_BUILD)

bench: build
	bash bench/run.sh $(BUILD)

fuzz: deps
	bash fuzz/run.sh

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
