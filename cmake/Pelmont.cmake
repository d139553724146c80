# Shared build settings and small helpers for every target of the project.
find_package(PkgConfig REQUIRED)

add_library(pelmont_warnings INTERFACE)
target_compile_options(pelmont_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Debug information: "full" (what the build type gives), "lines" (-g1: file and
# line of every function, enough for a sanitizer's or a crash's stack trace) or
# "none" (-g0). The test command on CI builds the normal tree with "none" (a
# sixth less compile time, much less to link); developers keep "full".
set(PELMONT_DEBUG_INFO full CACHE STRING "Debug information: full, lines or none")
set_property(CACHE PELMONT_DEBUG_INFO PROPERTY STRINGS full lines none)
if(PELMONT_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(PELMONT_DEBUG_INFO STREQUAL "lines" OR PELMONT_SANITIZE OR PELMONT_TSAN)
  # The sanitizer builds only need file and line in their reports: a fifth less
  # compile time than full debug information.
  add_compile_options(-g1)
elseif(NOT PELMONT_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "PELMONT_DEBUG_INFO is full, lines or none, not '${PELMONT_DEBUG_INFO}'")
endif()

# Link with lld when the compiler can: it links our programs in a fraction of
# the time and memory of the default linker (most of all with debug information).
# Unity builds: the sources of each target compile in units of up to 8 files.
# They share Qt's, gtest's and OpenCV's headers, which cost about as much as our
# code (test_app: 44 CPU-s one by one, 23 as one). A helper, constant or using
# declaration that two sources of one target both define must therefore live in
# a shared header, not once per file.
option(PELMONT_UNITY "Compile the sources of each target in units of up to 8" ON)
if(PELMONT_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # GCC takes the sources a unit includes for headers and warns of their
  # anonymous-namespace types used in their own classes, which is sound there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(pelmont_warnings INTERFACE -Wno-subobject-linkage)
  endif()
endif()

option(PELMONT_LLD "Link with lld when it is installed" ON)
if(PELMONT_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld PELMONT_HAVE_LLD)
  if(PELMONT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(PELMONT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PELMONT_FUZZ)
  # Coverage for libFuzzer in every library of ours; the fuzz programs add the driver.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PELMONT_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PELMONT_TSAN)
  # -O1: what ThreadSanitizer is meant to run at, and a third cheaper to compile than -O2.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()

# OpenCV: only core and imgproc are installed (no CMake package ships with them).
function(pelmont_find_opencv)
  if(TARGET pelmont_opencv)
    return()
  endif()
  find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
  find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
  find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
  add_library(pelmont_opencv INTERFACE IMPORTED GLOBAL)
  target_include_directories(pelmont_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
  target_link_libraries(pelmont_opencv INTERFACE ${OPENCV_IMGPROC_LIB} ${OPENCV_CORE_LIB})
endfunction()

# The sanitizer pass. Suites that exercise parsers, stores, threads or memory opt
# in (SANITIZE below, or pelmont_sanitized_test for a test that is not a
# GoogleTest executable): their tests carry the ctest label "sanitized", and the
# target pelmont_sanitized builds them and everything they run. The sanitizer
# builds of the test command build only that target and run only that label, so
# suites that only exercise widgets, the program, the tools and the benchmarks
# are built once, in the normal build, where every test runs.
if(NOT TARGET pelmont_sanitized)
  add_custom_target(pelmont_sanitized)
endif()

# pelmont_sanitized_test(test [TARGETS target...])
# Puts a test that add_test made into the sanitizer pass; TARGETS are what it runs.
function(pelmont_sanitized_test test)
  cmake_parse_arguments(S "" "" "TARGETS" ${ARGN})
  set_property(TEST ${test} APPEND PROPERTY LABELS sanitized)
  if(S_TARGETS)
    add_dependencies(pelmont_sanitized ${S_TARGETS})
  endif()
endfunction()

# pelmont_shared_test_source(target SOURCE file LIBS ...)
# A helper source that several suites list (a test environment, a custom main,
# fixture helpers): compiled once into the object library target, whose objects
# every pelmont_add_gtest that lists the file links instead of compiling it again.
function(pelmont_shared_test_source target)
  cmake_parse_arguments(H "" "SOURCE" "LIBS" ${ARGN})
  get_filename_component(path ${H_SOURCE} ABSOLUTE)
  add_library(${target} OBJECT ${path})
  target_link_libraries(${target} PUBLIC ${H_LIBS} GTest::gtest PRIVATE pelmont_warnings)
  target_compile_definitions(${target} PRIVATE PELMONT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               PELMONT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  get_property(shared GLOBAL PROPERTY PELMONT_SHARED_TEST_SOURCES)
  list(LENGTH shared at)
  set_property(GLOBAL APPEND PROPERTY PELMONT_SHARED_TEST_SOURCES ${path})
  set_property(GLOBAL PROPERTY PELMONT_SHARED_TEST_TARGET_${at} ${target})
endfunction()

# pelmont_add_gtest(name SOURCES ... LIBS ... [ENV k=v ...] [SANITIZE])
# One GoogleTest executable, its tests discovered when ctest runs (not at build
# time, so a build never needs a display or the program folder). SANITIZE puts
# the suite into the sanitizer pass (see above).
function(pelmont_add_gtest name)
  cmake_parse_arguments(T "SANITIZE;SERIAL" "" "SOURCES;LIBS;ENV" ${ARGN})
  # A shared helper among the sources is linked as its objects, not compiled again.
  get_property(shared GLOBAL PROPERTY PELMONT_SHARED_TEST_SOURCES)
  set(sources)
  foreach(src ${T_SOURCES})
    get_filename_component(path ${src} ABSOLUTE)
    list(FIND shared ${path} at)
    if(at EQUAL -1)
      list(APPEND sources ${src})
    else()
      get_property(helper GLOBAL PROPERTY PELMONT_SHARED_TEST_TARGET_${at})
      list(APPEND T_LIBS ${helper})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock pelmont_warnings)
  target_compile_definitions(${name} PRIVATE PELMONT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             PELMONT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props)
  if(T_SANITIZE)
    set(props LABELS sanitized)
    add_dependencies(pelmont_sanitized ${name})
  endif()
  # The environment reaches every test through a launcher (cmake -E env), so all
  # of its entries arrive: a list-valued ENVIRONMENT property would be split by
  # the test discovery and keep only its first entry.
  # SERIAL: the suite's tests run alone (a backend with timing of its own).
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_ENV)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${T_ENV})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# pelmont_add_benchmark(name SOURCES ... LIBS ...)
# A Google Benchmark executable; ctest runs it once, briefly, as a smoke test.
function(pelmont_add_benchmark name)
  if(NOT PELMONT_BENCHMARKS OR PELMONT_SANITIZE OR PELMONT_TSAN)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark pelmont_warnings)
  add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.001)
  # Benchmarks of widgets never need a display.
  set_tests_properties(${name}_smoke PROPERTIES LABELS benchmark ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
