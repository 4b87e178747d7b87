# make test: installs what is missing, builds, runs every test.
# make demo: prints the bundled example stamp.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
DEBS := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
        libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation fonts-liberation2 libpng-dev \
        libjpeg-dev libuemf-dev \
        libpugixml-dev libboost-dev libcpp-httplib-dev nlohmann-json3-dev libcli11-dev chromium \
        clang libclang-rt-14-dev libpappl-dev libavahi-client-dev cups-ipp-utils cups cups-client
DEBS += libpoppler-glib-dev libcairo2-dev librsvg2-bin
# Benchmark-only packages (bench/run_bench.sh): Ghostscript's render and the PDF twin of the
# design, /usr/bin/time, and OpenCV's distance transform for the comparison.
BENCH_DEBS := ghostscript librsvg2-bin time libopencv-imgproc-dev

.PHONY: test demo build deps configure clean sanitize tsan browser-test fuzz bench-deps bench

deps:
	@missing=""; for p in $(DEBS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; run as root:"; echo "apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@bash tests/browser/run.sh $(BUILD)

# The setup page in Debian's chromium, driven by playwright-core.
browser-test: build
	@bash tests/browser/run.sh $(BUILD)

# Every fuzz target for a bounded time (FUZZ_SECONDS each).
FUZZ_SECONDS ?= 60
fuzz: deps
	@for t in $$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//'); do \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; log=$$(mktemp); \
	  bash fuzz/run.sh $$t $(FUZZ_SECONDS) >$$log 2>&1 || { tail -n 40 $$log; exit 1; }; \
	  grep -E "^(Done|stat::number_of_executed_units)" $$log || tail -n 2 $$log; rm -f $$log; \
	done

# The same tests built with the address and undefined-behaviour sanitizers.
sanitize: deps
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTAMP_SANITIZE=ON -DSTAMP_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

# The programs that run threads (band consumer, band flusher, spooler, printer application) built
# with the thread sanitizer.
TSAN_TESTS ?= speed|spool|raster|driver|print
tsan: deps
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTAMP_TSAN=ON -DSTAMP_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

demo: build
	@bash examples/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan

bench-deps:
	@missing=""; for p in $(BENCH_DEBS); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

bench: deps bench-deps
	bench/run_bench.sh
