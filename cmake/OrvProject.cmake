# Helpers shared by every folder's CMakeLists.txt.
#
#   orv_library(NAME [DEPS lib...] [PKG pkg-config-module...] [PKG_HEADERS pkg-config-module...] [LIBS raw-lib...])
#   (PKG_HEADERS: the module's headers only, for a library the code loads itself with dlopen)
#     One static library per folder, made of the folder's own *.cpp files.
#   orv_tests(NAME [LIBS lib...] [ISOLATE suite...])
#     One test program per source folder, made of the test folder's *.cpp files,
#     registered with ctest one test per GoogleTest suite; the suites after
#     ISOLATE run one process per case (cmake/OrvTestSuites.cmake).
#
# With ORV_FUZZ every library is built with the sanitizers and libFuzzer's
# coverage instrumentation (clang only); fuzz/ adds the targets.

include(GNUInstallDirs)
find_package(PkgConfig REQUIRED)

# With clang, lld links the large test programs in a fraction of the default
# linker's time (it is in scripts/packages.txt; without it the default linker
# is used). Not with gcc: there this lld left some exceptions without their
# handler (a rethrow ended in std::terminate).
include(CheckLinkerFlag)
find_program(ORV_LLD_PROGRAM ld.lld)
set(ORV_LLD OFF)
if(ORV_LLD_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ORV_LLD ON)
  add_link_options(-fuse-ld=lld)
endif()

# The programs users start keep the system linker: it packs relative
# relocations where it and the C library know the packed form, so the loader
# reads a few kilobytes of them at start-up instead of close to a megabyte of
# records, all kept resident (this lld cannot write them for this C library).
check_linker_flag(CXX "-fuse-ld=bfd;-Wl,-z,pack-relative-relocs" ORV_HAVE_PACKED_RELOCS)
function(orv_user_program target)
  if(ORV_LLD)
    target_link_options(${target} PRIVATE -fuse-ld=bfd)
  endif()
  if(ORV_HAVE_PACKED_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

# Test programs and fuzz targets start hundreds of times a run. Linked at a
# fixed address, they leave the loader no relative relocations to apply: a
# sanitizer test program as a position-independent executable carries close to
# a million of them, whose reading and copied pages were most of its start.
function(orv_fixed_address_program target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

set(ORV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
set(ORV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)


if(ORV_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ORV_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

# What libFuzzer's coverage leaves out. The compiler cache does not read the
# list, so its digest is part of the command line (a changed list compiles
# anew), and the list is named relative to the build folder, where every
# compile runs (checkouts in other folders share the cache).
set(ORV_FUZZ_COVERAGE_IGNORE ${PROJECT_SOURCE_DIR}/fuzz/coverage-ignorelist.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_FUZZ_COVERAGE_IGNORE})
file(MD5 ${ORV_FUZZ_COVERAGE_IGNORE} ORV_FUZZ_COVERAGE_DIGEST)
file(RELATIVE_PATH ORV_FUZZ_COVERAGE_IGNORE_REL ${CMAKE_BINARY_DIR} ${ORV_FUZZ_COVERAGE_IGNORE})
set(ORV_FUZZ_COVERAGE_FLAGS -fsanitize-coverage-ignorelist=${ORV_FUZZ_COVERAGE_IGNORE_REL}
    -DORV_FUZZ_COVERAGE_IGNORE_DIGEST=${ORV_FUZZ_COVERAGE_DIGEST})

# NO_FUZZER_COVERAGE: code no fuzz target links (the test programs) goes
# without libFuzzer's coverage instrumentation, which only costs it compile
# and run time.
function(orv_apply_common target)
  cmake_parse_arguments(ARG "NO_FUZZER_COVERAGE" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS})
  if(ORV_SANITIZE OR ORV_FUZZ)
    target_compile_options(${target} PRIVATE ${ORV_SANITIZE_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(ORV_FUZZ AND NOT ARG_NO_FUZZER_COVERAGE)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${ORV_FUZZ_COVERAGE_FLAGS})
  endif()
endfunction()

# Precompiled headers: most of a source file's compile time is the parse of
# the headers every file of its folder includes (the standard library's, the
# test framework's and the project's own big ones). Each library and test
# program precompiles, once, the standard headers given and the project
# headers that at least a third of its sources include (two at least).
# ORV_PCH=OFF turns it off (to check that every file includes what it uses).
option(ORV_PCH "Precompile the headers most of a folder's sources include" ON)
function(orv_precompile_headers target)
  cmake_parse_arguments(ARG "EVERY_SOURCE" "" "" ${ARGN})
  if(NOT ORV_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(counted "")
  set(files 0)
  foreach(src IN LISTS sources)
    math(EXPR files "${files} + 1")
    file(STRINGS ${src} lines REGEX "^#include \"[^\"]+\\.h\"")
    set(includes_${files} "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
        list(APPEND includes_${files} ${header})
        string(MAKE_C_IDENTIFIER "${header}" key)
        if(NOT DEFINED count_${key})
          set(count_${key} 0)
          list(APPEND counted ${header})
        endif()
        math(EXPR count_${key} "${count_${key}} + 1")
      endif()
    endforeach()
  endforeach()
  math(EXPR needed "(${files} + 2) / 3")
  if(needed LESS 2)
    set(needed 2)
  endif()
  set(headers ${ARG_UNPARSED_ARGUMENTS})
  set(chosen "")
  foreach(header IN LISTS counted)
    string(MAKE_C_IDENTIFIER "${header}" key)
    if(count_${key} GREATER_EQUAL needed)
      list(APPEND chosen ${header})
      list(APPEND headers "<${header}>")
    endif()
  endforeach()
  # Without EVERY_SOURCE, a source that includes none of them keeps to its
  # own includes (one that loads a library itself must not see that
  # library's header, for example). Test programs share one header for all.
  if(chosen AND NOT ARG_EVERY_SOURCE)
    set(index 0)
    foreach(src IN LISTS sources)
      math(EXPR index "${index} + 1")
      set(shared FALSE)
      foreach(header IN LISTS includes_${index})
        if(header IN_LIST chosen)
          set(shared TRUE)
          break()
        endif()
      endforeach()
      if(NOT shared)
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  # C++ only: a folder may hold a C source too.
  list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  if(headers)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

function(orv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG;PKG_HEADERS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
  foreach(pkg IN LISTS ARG_PKG)
    string(MAKE_C_IDENTIFIER "PKG_${pkg}" var)
    pkg_check_modules(${var} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(${name} PUBLIC PkgConfig::${var})
  endforeach()
  foreach(pkg IN LISTS ARG_PKG_HEADERS)
    string(MAKE_C_IDENTIFIER "PKG_${pkg}" var)
    pkg_check_modules(${var} REQUIRED ${pkg})
    target_include_directories(${name} SYSTEM PUBLIC ${${var}_INCLUDE_DIRS})
    target_compile_options(${name} PUBLIC ${${var}_CFLAGS_OTHER})
  endforeach()
  orv_apply_common(${name})
  orv_precompile_headers(${name} <algorithm> <functional> <map> <memory> <string> <vector>)
endfunction()

function(orv_add_optional_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

find_package(GTest QUIET)
include(OrvTestSuites)

# Unity builds of the test programs: a test source is small next to the
# headers it includes, and each one on its own compiles again the inline
# functions and templates of the test framework, the standard library and
# the units under test. Merged in batches, a program's sources compile that
# code once per batch. A file-local name (static function, anonymous
# namespace) must then be unique within its test folder. ORV_UNITY=OFF
# builds each source on its own (with ORV_PCH=OFF, to check that every file
# includes what it uses).
option(ORV_UNITY "Compile a test program's sources in batches" ON)
set(ORV_UNITY_BATCH 8 CACHE STRING "Test sources per unity batch")

function(orv_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;ISOLATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  orv_apply_common(${name} NO_FUZZER_COVERAGE)
  # A test program's own code is built without optimisation in every build:
  # the code under test comes from the libraries, built as users build them,
  # and optimising the test cases (most of them expanded test macros) took
  # about 40 % of their compile time for nothing the tests check.
  target_compile_options(${name} PRIVATE -O0)
  orv_fixed_address_program(${name})
  # Internet transfers run in the transfer program (TestMain names it). Only
  # the link waits for it: a target dependency would hold every source of the
  # program back until the transfer program is linked.
  if(TARGET orv-transfer)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:orv-transfer>)
  endif()
  orv_precompile_headers(${name} EVERY_SOURCE <gtest/gtest.h> <string> <vector> <memory> <functional>)
  if(ORV_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORV_UNITY_BATCH})
  endif()
  orv_register_test_suites(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "ORV_BACKEND=headless"
    ISOLATE ${ARG_ISOLATE})
endfunction()
