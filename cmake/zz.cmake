# Project helpers: one library per folder, one test target per folder.
#
#   zz_library(NAME SOURCES a.cpp b.cpp LINKS other_target ...)
#   zz_test(NAME SOURCES a_test.cpp LINKS target ...)
#   zz_bench(NAME SOURCES a_bench.cpp LINKS target ...)
#   zz_fuzz(NAME SOURCES a_fuzz.cpp LINKS target ...)

# Warnings are errors where we control the compiler (the presets that developers and CI use); a
# plain build with another compiler or optimisation level must not fail on its new warnings
# (GCC 12 at -O3 warns falsely about restrict and uninitialised values).
option(ZZ_WERROR "Treat compiler warnings as errors" OFF)
set(ZZ_WARNINGS -Wall -Wextra)
if(ZZ_WERROR)
  list(APPEND ZZ_WARNINGS -Werror)
endif()

if(ZZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Position-dependent programs: the tests start the program and the test programs some thousands of
  # times, and a position-independent one spends a quarter of each start relocating itself.
  add_compile_options(-fno-pie)
  add_link_options(-no-pie)
endif()

if(ZZ_LLD)
  # One thread a link: the build already runs a link on each core it has, and lld's own threads took
  # a sixth more processor time on the ASan test programs.
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()

# Threads (the audio input, the pacer, the senders) share data only through atomics and locks.
if(ZZ_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The test programs' own files may be compiled at another optimisation level than the libraries
# they test (the default preset: -Og, where the libraries, the program and the benchmarks are at
# -O2). A test file is mostly GoogleTest's macros and templates, which g++ optimises at -O2 in half
# again the time; the code under test keeps the level it ships with. Empty: the build type's flags.
set(ZZ_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag for the test programs' own files (empty: the build type's)")

include(${CMAKE_CURRENT_LIST_DIR}/unity.cmake)

function(zz_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  zz_unity_alone(${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZZ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  # Recorded for the layering check (tests/layers_test.py).
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(JOIN ARG_LINKS " " linked)
  set_property(GLOBAL APPEND PROPERTY ZZ_LIBRARY_LINKS "${name} ${folder} ${linked}")
endfunction()

# Writes one line per library: its name, its folder and the targets it links.
function(zz_write_library_links file)
  get_property(lines GLOBAL PROPERTY ZZ_LIBRARY_LINKS)
  list(JOIN lines "\n" text)
  file(WRITE ${file} "${text}\n")
endfunction()

function(zz_test name)
  cmake_parse_arguments(ARG "" "SHARDS;MIDNIGHT;MIDNIGHT_SHARDS" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zz_unity_alone(${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZZ_WARNINGS} ${ZZ_TEST_OPTIMIZE})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # clang reads GoogleTest's header precompiled, once for all the test programs, instead of again in
  # every batch and every file compiled alone. (g++ reads its much larger precompiled headers slower
  # than the text.) The include check turns it off: it precompiles the header itself.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    if(NOT TARGET zz_gtest_pch)
      file(WRITE ${PROJECT_BINARY_DIR}/zz_gtest_pch.cpp "")
      add_library(zz_gtest_pch OBJECT ${PROJECT_BINARY_DIR}/zz_gtest_pch.cpp)
      target_compile_options(zz_gtest_pch PRIVATE ${ZZ_WARNINGS})
      target_link_libraries(zz_gtest_pch PRIVATE GTest::gtest)
      target_precompile_headers(zz_gtest_pch PRIVATE <gtest/gtest.h>)
    endif()
    target_precompile_headers(${name} REUSE_FROM zz_gtest_pch)
  endif()
  zz_add_test_entries(${name} "${ARG_SHARDS}" "${ARG_MIDNIGHT}" "${ARG_MIDNIGHT_SHARDS}")
endfunction()

# A test program's ctest entries. Every test runs once: those that MIDNIGHT names (a GoogleTest
# filter, "*" for all; the tests that run the program, which replays its recording from the wall
# clock's now) each alone, with local midnight a few seconds after it starts (tests/midnight_test.py),
# the others together in one process under UTC. MIDNIGHT "*-FILTER" takes every test but FILTER's
# across midnight, and FILTER's tests (long ones that pin the zone and clock of every run they make)
# into a plain entry that starts first. SHARDS and MIDNIGHT_SHARDS split either set into that
# many entries (GoogleTest's sharding, midnight_test.py's --shard), so that ctest spreads a long
# program over the cores instead of waiting for it on one. Sharded and midnight entries are the
# long ones: their COST makes ctest start them first, so that no core waits alone for one at the end.
function(zz_add_test_entries name shards midnight midnight_shards)
  if(NOT shards)
    set(shards 1)
  endif()
  if(NOT midnight_shards)
    set(midnight_shards 1)
  endif()
  if(NOT midnight STREQUAL "*")
    set(filter "")
    if(midnight MATCHES "^\\*-(.+)$")
      # Every test but those named: the named ones are the plain entries.
      set(filter "--gtest_filter=${CMAKE_MATCH_1}")
    elseif(midnight)
      set(filter "--gtest_filter=-${midnight}")
    endif()
    foreach(i RANGE 1 ${shards})
      set(entry ${name})
      set(sharding "")
      if(shards GREATER 1)
        set(entry ${name}_${i})
        math(EXPR index "${i} - 1")
        set(sharding "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
      endif()
      add_test(NAME ${entry} COMMAND ${name} ${filter})
      # Tests pin the zone and locale; individual tests may pin others.
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8;${sharding}")
      if(shards GREATER 1)
        set_tests_properties(${entry} PROPERTIES COST 100)
      endif()
      if(midnight MATCHES "^\\*-")
        # Left out of the midnight entries for their length: started before everything else.
        set_tests_properties(${entry} PROPERTIES COST 300)
      endif()
    endforeach()
  endif()
  if(midnight)
    foreach(i RANGE 1 ${midnight_shards})
      set(entry ${name}_midnight)
      if(midnight_shards GREATER 1)
        set(entry ${name}_midnight_${i})
      endif()
      add_test(NAME ${entry} COMMAND python3 ${PROJECT_SOURCE_DIR}/tests/midnight_test.py --jobs 1
        --filter ${midnight} --shard ${i}/${midnight_shards} $<TARGET_FILE:${name}>)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" COST 200)
    endforeach()
  endif()
endfunction()

function(zz_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  zz_unity_alone(${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZZ_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
  # Every benchmark program, so that a build can ask for them all by one name.
  if(NOT TARGET zz_benches)
    add_custom_target(zz_benches)
  endif()
  add_dependencies(zz_benches ${name})
  target_compile_definitions(${name} PRIVATE ZZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# Fuzz targets build only with clang (-fsanitize=fuzzer); elsewhere they are skipped. In the ASan
# build (ZZ_SANITIZE) only the libraries a fuzzer links are instrumented for coverage, so that the
# fuzzers come with the tests' build instead of a build of their own; the fuzz preset instruments
# everything at -O1, for long runs.
function(zz_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT ZZ_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ZZ_WARNINGS} -fsanitize=fuzzer,address,undefined -gline-tables-only)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  add_dependencies(zz_fuzzers ${name})
  if(ZZ_SANITIZE)
    foreach(library IN LISTS ARG_LINKS)
      get_target_property(options ${library} COMPILE_OPTIONS)
      if(NOT "-fsanitize=fuzzer-no-link" IN_LIST options)
        target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link -O1)
      endif()
    endforeach()
  endif()
endfunction()

if(ZZ_FUZZ)
  if(NOT ZZ_SANITIZE)
    # Instrument our libraries for coverage so the fuzzers can steer; line tables are enough for the
    # sanitizers' reports.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -gline-tables-only)
  endif()
  add_custom_target(zz_fuzzers)
endif()

# The version the programs print with --version: the application's own, from its Info.plist.
file(READ ${PROJECT_SOURCE_DIR}/resources/Info.plist ZZ_INFO_PLIST)
string(REGEX MATCH "<key>CFBundleShortVersionString</key>[ \t\r\n]*<string>([^<]*)</string>" ZZ_VERSION_MATCH
  "${ZZ_INFO_PLIST}")
set(ZZ_VERSION "${CMAKE_MATCH_1}")
