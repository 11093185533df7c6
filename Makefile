# Front door over CMake. Every goal does its own set-up (packages, configure, build).
.PHONY: setup build run run-history run-body release check-includes test test-build test-plain asan tsan tsan-build fuzz bench lint clean

FUZZ_SECONDS ?= 20

# The builds' compilers and linker ask glibc's malloc for huge pages and keep the memory they free
# rather than handing it back and asking again. clang and lld allocate through malloc: the ASan build
# took 20 % less processor time so (14.6 CPU-minutes against 18.2), most of it the page faults of a
# heap grown 4 kB at a time. g++ keeps most of its memory apart and gains little. Where the kernel
# gives no huge pages on request this changes nothing. Only the goals that build set it: the tests,
# the benchmarks and `make run`'s program run without it.
COMPILE_MEMORY ?= glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864:glibc.malloc.trim_threshold=4294967296:glibc.malloc.mmap_threshold=33554432
build release check-includes test-build tsan-build: export GLIBC_TUNABLES = $(COMPILE_MEMORY)

# g++ keeps its parse trees in mappings of its own, which the tunables above do not reach: the goals
# where g++ compiles preload a small library that asks huge pages for them as well
# (scripts/compile-memory.c). A test file read by g++ took 45,000 page faults, 2,200 so, and about a
# third less processor time; a batch under ThreadSanitizer a third less, at -O3 a little. Nothing the
# build runs is sanitized (the tests run from `make test` and `make tsan`, without it); clang gains
# nothing from it and the ASan build goes without. COMPILE_PRELOAD= turns it off.
COMPILE_PRELOAD ?= $(CURDIR)/build/compile-memory.so
GXX_MEMORY = LD_PRELOAD=$(COMPILE_PRELOAD)
$(CURDIR)/build/compile-memory.so: scripts/compile-memory.c | setup
	@mkdir -p build
	@cc -O2 -Wall -Wextra -Werror -shared -fPIC -o $@ $< -ldl

setup:
	@scripts/setup

build: setup $(COMPILE_PRELOAD)
	@cmake --preset default >/dev/null
	@$(GXX_MEMORY) cmake --build --preset default

# Only the program and what it links; the build's lines go to a log, shown only when it fails.
run: setup $(COMPILE_PRELOAD)
	@mkdir -p build
	@echo "Building zirezudiz into build/default (the first build takes minutes; its log: build/run-build.log)"
	@{ cmake --preset default && GLIBC_TUNABLES=$(COMPILE_MEMORY) $(GXX_MEMORY) cmake --build --preset default --target zirezudiz; } \
		>build/run-build.log 2>&1 \
		|| { cat build/run-build.log >&2; exit 1; }
	@# Emptied only while no run holds it: the run's lock file is held for the removal.
	@if [ -d build/run-home ]; then flock -n -E 75 build/run-home/.zirezudiz.lock rm -rf build/run-home; \
		status=$$?; if [ $$status = 75 ]; then echo "make run: build/run-home is in use by another run;" \
		"left as it is" >&2; exit 1; elif [ $$status != 0 ]; then exit $$status; fi; fi
	@build/default/engine/run/zirezudiz --home build/run-home --accel samples/walk-jog-run-10min.csv \
		--gpx samples/walk-jog-run-10min.gpx --audio-in samples/heart-72bpm.wav \
		--script samples/start-meter.script --screenshot build/meter.png

# The program, its tools and the benchmarks as a user builds them: plain CMake, Release, warnings not
# errors (CI makes it with RELEASE_WERROR=ON: this is where g++'s warnings on the program's files are
# seen; check-includes, after it, has g++ read the files neither it nor the TSan build compiles).
# Batches of 16: at -O3 each batch optimises again the templates its files share, and 16 took 12 %
# less processor time than 8 (no less with whole targets, and those leave one core to the last).
RELEASE_WERROR ?= OFF
release: setup $(COMPILE_PRELOAD)
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZZ_BENCH=ON -DZZ_WERROR=$(RELEASE_WERROR) \
		-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
	@$(GXX_MEMORY) cmake --build build/release --target zirezudiz zirezudiz-accelgen zirezudiz-gpxgen zirezudiz-heartgen \
		zirezudiz-soundgen zz_benches
	@build/release/engine/run/zirezudiz --version

# Every source file compiled on its own (syntax only, warnings as errors, no precompiled header), as
# a build without unity batches compiles it: an #include missing behind a unity batch or a test
# header fails here (build/includes). clang reads the files an up-to-date g++ build with warnings as
# errors compiled (after `make build`, `make tsan-build` and `make release RELEASE_WERROR=ON`, as in
# CI: every file), g++ the others.
check-includes: setup $(COMPILE_PRELOAD)
	@$(GXX_MEMORY) scripts/check-includes build/includes

# The History tab over twelve generated stored days; pictures in build/run-history, beside the
# home folder (build/run-history/home): a run writes no picture into its home.
run-history: build
	@rm -rf build/run-history
	@mkdir -p build/run-history
	@build/default/screens/history/zirezudiz-daygen --home build/run-history/home --days 12 >/dev/null
	@build/default/engine/run/zirezudiz --home build/run-history/home --accel samples/walk-jog-run-10min.csv \
		--gpx samples/walk-jog-run-10min.gpx --script samples/history.script \
		--screenshot build/run-history/history.png

# The Body tab over five weeks of entries made through its pickers; pictures in build/run-body,
# beside the home folder (build/run-body/home).
run-body: build
	@rm -rf build/run-body
	@mkdir -p build/run-body
	@LC_ALL=en_GB.UTF-8 build/default/engine/run/zirezudiz --home build/run-body/home \
		--accel samples/walk-jog-run-10min.csv --script samples/body.script --log build/run-body/run.log >/dev/null
	@echo "Pictures: build/run-body/body.png, build/run-body/report.png (diagnostics: build/run-body/run.log)"

# Every test, built once, with AddressSanitizer and UndefinedBehaviorSanitizer (build/asan).
# ctest runs one entry more at once than this process may use cores (taskset counts): many entries
# wait now and then (on the program they start, a peer, a timer), and the extra one fills the core.
CTEST_JOBS ?= $(shell echo $$(( $$(nproc) + 1 )))

test: test-build
	@ctest --preset asan -j $(CTEST_JOBS)

test-build: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan

# The same tests in the plain optimised build (build/default), for a quick look without sanitizers.
test-plain: build
	@ctest --preset default -j $(CTEST_JOBS)

asan: test

# The threaded parts (audio input, heart-rate sensor, pacer) and the engine under ThreadSanitizer (each
# program's entries: its shards and its tests run across midnight included).
TSAN_TESTS ?= test_platform_media test_platform_device test_platform_sensors test_engine test_pacer test_sharing_zip test_platform_foundation test_platform_net test_diagnostics_crash test_diagnostics_analytics test_sharing test_shell
# Left out here, as they run on one thread, where ThreadSanitizer has no race to find, and take half
# of their program's time under it: the archive tests that encode and decode 65,536 objects again and
# again. They run under ASan with the rest.
TSAN_ONE_THREAD ?= GrowingArchiveTest.savesAcrossTheReferenceAndOffsetWidthsReadBackAsAWholeEncoding:KeyedUnarchiverTest.anArrayLongerThanAnArchiveHoldsIsRefusedBeforeItsEntriesAreMade:KeyedUnarchiverTest.longListsOfSharedNumbersDecode
tsan: tsan-build
	@GTEST_FILTER=-$(TSAN_ONE_THREAD) ctest --preset tsan -j $(CTEST_JOBS) -R '^($(shell echo $(TSAN_TESTS) | tr ' ' '|'))(_midnight)?(_[0-9]+)?$$'

tsan-build: setup $(COMPILE_PRELOAD)
	@cmake --preset tsan >/dev/null
	@$(GXX_MEMORY) cmake --build --preset tsan --target $(TSAN_TESTS)

# Every fuzzer for FUZZ_SECONDS each. They come with the ASan build, where the libraries a fuzzer links
# are instrumented for coverage and built at -O1; FUZZ_PRESET=fuzz builds them apart with every library
# instrumented (build/fuzz), for long runs.
FUZZ_PRESET ?= asan
fuzz: setup
	@cmake --preset $(FUZZ_PRESET) >/dev/null
	@cmake --build --preset $(FUZZ_PRESET) --target zz_fuzzers
	@scripts/fuzz build/$(FUZZ_PRESET) $(FUZZ_SECONDS)

bench: build
	@scripts/bench build/default

lint:
	@scripts/lint

clean:
	rm -rf build
