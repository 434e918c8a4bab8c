# Thin wrapper around CMake.
#   make run [FILE=name]   build and start the editor
#   make test              build and run every test, plain and under ASan+UBSan
#   make bench             build and run the benchmarks
#   make install PREFIX=/usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
BUILD   ?= build
SANBUILD ?= build-san

.PHONY: all run test test-plain test-san bench install deps clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: all
	./$(BUILD)/quelt $(FILE)

deps:
	@./tools/deps

test: deps test-plain test-san

test-plain:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-san:
	cmake -S . -B $(SANBUILD) -DQUELT_SANITIZE=ON -DQUELT_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 600

bench: all
	@for b in $(BUILD)/bench/bench_*; do [ -x $$b ] && $$b; done

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANBUILD)
