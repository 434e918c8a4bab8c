# Thin wrapper around CMake.
#   make run [FILE=name]   build only the editor and start it
#   make test              build and run every test, plain and under ASan+UBSan
#   make bench             build and run the benchmarks
#   make install PREFIX=/usr/local [DESTDIR=staging]
# Each target first checks the Debian packages it needs (tools/deps):
# run as root it installs the missing ones, otherwise it names them.
# A fresh build directory starts with tests and benchmarks off; `make test`
# and `make bench` turn on what they need and nothing turns them off again.
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
BUILD   ?= build
SANBUILD ?= build-san

# -DOPTION=OFF for each option named, on a build directory not yet configured.
off = $(if $(wildcard $(BUILD)/CMakeCache.txt),,$(foreach o,$(1),-D$(o)=OFF))

.PHONY: all editor run test test-plain test-san bench install deps clean

all: editor

editor:
	@./tools/deps run
	cmake -S . -B $(BUILD) $(call off,QUELT_TESTS QUELT_BENCH) >/dev/null
	cmake --build $(BUILD) --target quelt -j $(JOBS)

run: editor
	$(BUILD)/quelt $(FILE)

deps:
	@./tools/deps test

test: deps test-plain test-san

test-plain:
	cmake -S . -B $(BUILD) -DQUELT_TESTS=ON $(call off,QUELT_BENCH) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-san:
	cmake -S . -B $(SANBUILD) -DQUELT_SANITIZE=ON -DQUELT_TESTS=ON -DQUELT_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 600

bench:
	@./tools/deps bench
	cmake -S . -B $(BUILD) -DQUELT_BENCH=ON $(call off,QUELT_TESTS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do [ -x $$b ] && $$b; done

# Installs what `make run` built; the prefix is chosen here, not compiled in.
install: editor
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANBUILD)
