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

# Headers nearly every file parses: the standard library, glm, fmt and nlohmann-json. None of them
# is ours, so a header of the engine that forgets an include of its own is still caught by a build
# with GLOM_PCH=OFF (.ci/run's clang build).
set(GLOM_PCH_HEADERS
  <algorithm> <any> <array> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory>
  <optional> <set> <sstream> <string> <string_view> <typeindex> <unordered_map> <unordered_set>
  <utility> <vector>
  <glm/glm.hpp> <glm/gtc/constants.hpp> <glm/gtc/matrix_transform.hpp> <glm/gtc/quaternion.hpp>
  <fmt/format.h> <nlohmann/json.hpp>)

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

# glom_pch(target [REUSE_FROM other] [HEADERS h...] [TEST_CODE]): gives target the precompiled
# headers, its own (the common list plus HEADERS) or, cheaper, those of another target compiled with
# the same flags.
#
# TEST_CODE: gcc 12 stops treating precompiled standard headers as system headers for its
# -Warray-bounds and -Wstringop-overflow, and then reports its own string concatenation
# (`std::string(a) + "b" + c`, gcc bug 105651), which tests and benchmarks do a lot of. Both
# warnings stay on for the game and the engine, and for every target when GLOM_PCH is off.
function(glom_pch target)
  if(NOT GLOM_PCH)
    return()
  endif()
  cmake_parse_arguments(P "TEST_CODE" "REUSE_FROM" "HEADERS" ${ARGN})
  if(P_TEST_CODE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${GLOM_PCH_HEADERS} ${P_HEADERS})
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
