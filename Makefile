# Thin wrapper over CMake. Every target that builds installs the Debian packages first.
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=
# Opt-in compiler cache: `make test GLOM_CCACHE=1` (needs ccache on the PATH; CMake sets the
# ccache settings precompiled headers need, see cmake/build_speed.cmake).
ifeq ($(GLOM_CCACHE),1)
CMAKE_FLAGS += -DGLOM_CCACHE=ON
endif

.PHONY: all deps build play test test-asan demo bench scenes clean kill9 fuzz soak

all: build

deps:
	@bash tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	@bash tools/play.sh $(BUILD)/glom

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLOM_SANITIZE=ON -DGLOM_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@# A test that fails is run once more: LeakSanitizer's exit-time tracer now and then crashes
	@# beside Mesa's rasterizer threads after a test passed ("Tracer caught signal 11"). A real
	@# fault fails both runs; both runs' output is printed.
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

demo: build
	@$(BUILD)/glom --headless --autoplay --scene MainLevel --frames 60000

# kill -9 of a saving game, 200 times: every acknowledged store value must survive.
kill9: build
	@python3 tools/store-kill9.py --runs 200 $(BUILD)/glom

# libFuzzer on each target of tests/fuzz for FUZZ_SECONDS (clang, ASan + UBSan), FUZZ_JOBS
# processes side by side, stopping early once they ran FUZZ_RUNS inputs together (0: no limit);
# FUZZ_TARGETS picks targets. New crash inputs land in tests/fuzz/crashes/<target>/, which the
# test run replays from then on.
FUZZ       ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 1
FUZZ_RUNS  ?= 0
FUZZ_TARGETS ?= scene console store
fuzz: deps
	@cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DGLOM_FUZZ=ON -DGLOM_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@bash tools/fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_RUNS) $(FUZZ_TARGETS)

# The autopilot through MainLevel and Level02 in turn for an hour of game time.
soak: build
	@python3 tools/soak.py $(BUILD)/glom --game-seconds 3600

bench: build
	@bash tools/bench.sh $(BUILD)

# Regenerates the generated scenes (committed, so a fresh clone plays without this step).
scenes: build
	@$(BUILD)/glom-author level --preset main --out assets/scenes/MainLevel.json
	@$(BUILD)/glom-author level --preset level02 --out assets/scenes/Level02.json
	@$(BUILD)/glom-author level --preset level03 --out assets/scenes/Level03.json
	@for g in HeightsGenerator TexturesGenerator GrassGenerator TreeGenerator; do \
	  $(BUILD)/glom-author terrain assets/scenes/Level03.json --object TerrainGenerators --component $$g generate >/dev/null || exit 1; done
	@$(BUILD)/glom-author terrain assets/scenes/Level03.json --object Level place >/dev/null
	@$(BUILD)/glom-author terrain assets/scenes/Level03.json --object Ball place >/dev/null
	@$(BUILD)/glom-author terrain assets/scenes/Level03.json preview --out docs/images/level03-terrain.png >/dev/null
	@python3 tools/scenes/flow_scenes.py
	@python3 tools/scenes/settings_scenes.py
	@python3 tools/scenes/minigame_scenes.py
	@python3 tools/scenes/flow_test_scenes.py
	@python3 tools/scenes/economy_scenes.py

clean:
	rm -rf $(BUILD) $(ASAN)
