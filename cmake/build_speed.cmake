# How the tree compiles fast: precompiled headers, batched (unity) compiles, checked for names two
# batched files share by tools/check_unity.py, the debug information level, and an opt-in compiler
# cache. docs/architecture.md ("Build") says
# why each is where it is.

option(GLOM_PCH "Precompile the standard and library headers most files include" ON)
option(GLOM_UNITY "Compile the engine modules, the game, glom-author and the test runner in batches of files (unity build)" ON)
option(GLOM_CCACHE "Compile through ccache" OFF)

# RelWithDebInfo keeps function and line information (-g1): enough for backtraces, perf and its
# inlined frames; full debug information costs about a fifth more compile time and twice the
# disk. -g adds local variables and types, for a session in a debugger. Debug builds (the sanitizer build) keep -g.
set(GLOM_DEBUG_INFO "-g1" CACHE STRING "Debug information flag of RelWithDebInfo builds (-g1 or -g)")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 ${GLOM_DEBUG_INFO} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 ${GLOM_DEBUG_INFO} -DNDEBUG")

if(GLOM_CCACHE)
  find_program(GLOM_CCACHE_PROGRAM ccache REQUIRED)
  # Precompiled headers enter every compile through -include; ccache caches those compiles only
  # when told that the header's macros and __TIME__ do not matter. Set here, so a user's own
  # ccache configuration is neither needed nor changed.
  set(GLOM_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${GLOM_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${GLOM_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${GLOM_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # ccache hashes the preprocessed file; gcc marks where the precompiled header goes in it.
    add_compile_options(-fpch-preprocess)
  endif()
endif()

# Headers nearly every file parses: the standard library, glm, fmt and nlohmann-json, and the one
# declaration (engine/core/json_text.h) that has them share one copy of the JSON writer. None of
# the others is ours, so a header of the engine that forgets an include of its own is still caught by a build
# with GLOM_PCH=OFF (.ci/run's clang build).
set(GLOM_PCH_HEADERS
  <algorithm> <any> <array> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory>
  <optional> <set> <sstream> <string> <string_view> <typeindex> <unordered_map> <unordered_set>
  <utility> <vector>
  <glm/glm.hpp> <glm/gtc/constants.hpp> <glm/gtc/matrix_transform.hpp> <glm/gtc/quaternion.hpp>
  <fmt/format.h> <nlohmann/json.hpp> ${CMAKE_SOURCE_DIR}/engine/core/json_text.h)

if(GLOM_PCH)
  # A precompiled header that does not fit a compile is an error, not a silent slow path.
  add_compile_options(-Winvalid-pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # fmt raises unoptimised builds to -Og around its own code (GCC push_options/optimize); gcc
    # loses the pop_options of a precompiled header, so every file of a -O0 build would go on as
    # optimised (__OPTIMIZE__ defined, and SSE intrinsics then compiled as functions that refuse
    # their arguments). fmt's pragmas are switched off instead.
    add_compile_options("-DFMT_GCC_PRAGMA(arg)=")
  endif()
endif()

# glom_pch(target [TEST_RUNNER] [TEST_CODE]): gives target the precompiled headers.
#
# gcc accepts a precompiled header only in compiles whose macros match the ones it was made with,
# and building one costs as much as a large compile, so the product has a single one: glom_core
# makes it and every other target reuses it. SDL2's compile flags (_REENTRANT and the glibc feature
# macros that SDL2_mixer and SDL2_ttf ask for) go to every target that uses it; g++ predefines
# _GNU_SOURCE, which already turns on everything those macros select, so the code they compile is
# the same. SDL's header is in it too, since the render, audio and platform files include it; its
# include folders are not, so a module that does not link SDL still cannot name its other headers.
#
# TEST_RUNNER: the test runner's code compiles unoptimised, and a precompiled header carries its
# optimisation level into the files that use it, so the product's cannot serve it. Its files are
# compiled in two batches, and parsing the headers twice costs less than making a header of its
# own (about 7 CPU-seconds, for some 2 saved per batch). The declarations of the one JSON reader
# and writer still come first in every batch, as the precompiled header gives them to the rest.
#
# TEST_CODE: gcc 12 stops treating precompiled standard headers as system headers for its
# -Warray-bounds and -Wstringop-overflow, and then reports its own string concatenation
# (`std::string(a) + "b" + c`, gcc bug 105651), which tests and benchmarks do a lot of. Both
# warnings stay on for the game and the engine, and for every target when GLOM_PCH is off.
set(GLOM_PCH_OWNER glom_core)
function(glom_pch target)
  if(NOT GLOM_PCH)
    return()
  endif()
  cmake_parse_arguments(P "TEST_RUNNER;TEST_CODE" "" "" ${ARGN})
  if(P_TEST_CODE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  if(P_TEST_RUNNER)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/engine/core/json_text.h>")
    return()
  endif()
  get_target_property(sdl_flags PkgConfig::SDL2 INTERFACE_COMPILE_OPTIONS)
  if(sdl_flags)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${sdl_flags}>)
  endif()
  if(target STREQUAL GLOM_PCH_OWNER)
    target_precompile_headers(${target} PRIVATE ${GLOM_PCH_HEADERS} <SDL2/SDL.h>)
  else()
    target_precompile_headers(${target} REUSE_FROM ${GLOM_PCH_OWNER})
  endif()
endfunction()

# glom_unity(target n): compiles target's sources n files to a compile.
#
# gcc warns when a class of a header has a member whose type is in an unnamed namespace (the class
# would differ between files); it spares the file being compiled, but in a batch that is the
# generated batch file, so every .cpp's own Impl with a local member type would be reported.
# tools/check_unity.py guards what batching does risk: local names shared between files.
function(glom_unity target batch)
  if(GLOM_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
