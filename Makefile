# make run   install what is missing, build the programs and the shipped data, start the program on the bundled sample database
# make test  install what is missing, build, run every test
# make bench build and run the benchmarks
# make bench-check  build every benchmark and run each once, briefly, checking its answers agree with its peer's (not part of make test)
# make sanitize  build in build-asan under AddressSanitizer and UBSan, run every test
# make syntax-check  compile every product source with clang 14, syntax only (what changed since it last passed)
# make load  run the suite under load (ctest -j 16 three times, each test program 8 copies at once)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build programs test run bench bench-check syntax-check sanitize load clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j $(JOBS)

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs

run: programs
	bash scripts/run.sh $(BUILD)

syntax-check: build
	python3 scripts/clang-syntax-check.py $(BUILD) -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target run_benchmarks
	bash scripts/run-benchmarks.sh $(BUILD)

bench-check: configure
	cmake --build $(BUILD) -j $(JOBS) --target run_benchmarks
	bash scripts/check-benchmarks.sh $(BUILD)

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(CMAKE_FLAGS) -DDOSSARA_SANITIZE=ON -DDOSSARA_BENCH=OFF"

load: build
	bash scripts/load-tests.sh $(BUILD)

clean:
	rm -rf $(BUILD)
