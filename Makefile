# Thin wrapper over CMake. Every target that builds installs the Debian packages first.
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=
# Opt-in compiler cache: `make test GLOM_CCACHE=1` (needs ccache on the PATH).
ifeq ($(GLOM_CCACHE),1)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif

.PHONY: all deps build play test test-asan demo bench scenes clean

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
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	@$(BUILD)/glom --headless --autoplay --scene MainLevel --frames 60000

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
	@python3 tools/scenes/flow_test_scenes.py

clean:
	rm -rf $(BUILD) $(ASAN)
