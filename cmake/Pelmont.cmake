# Shared build settings and small helpers for every target of the project.
find_package(PkgConfig REQUIRED)

add_library(pelmont_warnings INTERFACE)
target_compile_options(pelmont_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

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
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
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

# pelmont_add_gtest(name SOURCES ... LIBS ... [ENV k=v ...])
# One GoogleTest executable, its tests discovered when ctest runs (not at build
# time, so a build never needs a display or the program folder).
function(pelmont_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock pelmont_warnings)
  target_compile_definitions(${name} PRIVATE PELMONT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             PELMONT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${T_ENV}")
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
  set_tests_properties(${name}_smoke PROPERTIES LABELS benchmark)
endfunction()
