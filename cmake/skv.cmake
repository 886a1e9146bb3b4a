# Shared helpers: one library per folder (or per file prefix inside a folder),
# tests registered with labels, resources embedded as byte arrays.

set(SKV_INCLUDE_DIRS ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/quon/src)

# The Windows build's programs run under Wine, in the build's own prefix.
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
endif()

# The tests labelled threads, which the ThreadSanitizer build makes and runs, and nothing else.
add_custom_target(skv_threads_tests)

# skv_library(NAME GLOB pattern... [EXCLUDE regex...] [LIBS lib...] [OPTIMISE])
function(skv_library name)
  cmake_parse_arguments(A "OPTIMISE" "" "GLOB;EXCLUDE;LIBS" ${ARGN})
  set(srcs)
  foreach(g ${A_GLOB})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${g})
    list(APPEND srcs ${found})
  endforeach()
  foreach(x ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${x}")
  endforeach()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${SKV_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${SKV_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(A_OPTIMISE)
    # Emulated chips run millions of steps a frame: optimised in every build.
    target_compile_options(${name} PRIVATE -O2)
  endif()
endfunction()

# skv_test(NAME SOURCES src... LIBS lib... [LABELS label...] [TIMEOUT s] [ONE_PROCESS] [SCREEN])
# ONE_PROCESS: the cases build on what the ones before did in the same process, so a cross
# build runs them together too. SCREEN: the cases read their window's picture from the screen
# or press keys in it, and the tests of a cross build share one screen and one keyboard (one
# X server under Wine), so there they run alone.
function(skv_test name)
  cmake_parse_arguments(A "ONE_PROCESS;SCREEN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} skv_test_main)
  target_include_directories(${name} PRIVATE ${SKV_INCLUDE_DIRS})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if("threads" IN_LIST A_LABELS)
    add_dependencies(skv_threads_tests ${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  # A temporary folder of each test's own: several builds run the same tests at once on this
  # machine, and fixed names under /tmp would have them overwrite each other's files.
  set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${name})
  file(MAKE_DIRECTORY ${tmp})
  set(env "SKV_SOURCE_DIR=${CMAKE_SOURCE_DIR};SKV_BINARY_DIR=${CMAKE_BINARY_DIR};SDL_AUDIO_DRIVER=dummy;TEST_TMPDIR=${tmp}")
  if("render" IN_LIST A_LABELS)
    # The GPU and X libraries that SDL loads and unloads leave allocations behind that
    # the leak checker can no longer attribute; the unit tests still check our own.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(CMAKE_CROSSCOMPILING AND NOT A_ONE_PROCESS)
    skv_discover_cases(${name} "${A_LABELS}" ${A_TIMEOUT} "${env}" ${tmp} ${A_SCREEN})
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
  endif()
endfunction()

# Cross-built tests run under the emulator (Wine), one ctest test per case, so that ctest counts
# each case and reports a case skipped inside as skipped, not passed. The cases are listed when
# ctest starts (cmake/list_cases.cmake), of each program built since the last listing, so that the
# build starts no Wine and every Wine start is the suite's, in its one Wine session; labels and
# environment are set on them as ctest reads the list. The cases of one program run at once
# there, so each has a temporary folder of its own.
function(skv_discover_cases name labels timeout env tmp alone)
  list(FILTER env EXCLUDE REGEX "^TEST_TMPDIR=")
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(GENERATE OUTPUT ${base}_cases_include.cmake CONTENT "set(SKV_CMAKE [==[${CMAKE_COMMAND}]==])
set(SKV_GTEST_DISCOVERY [==[${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/list_cases.cmake]==])
skv_list_cases(${name} [==[$<TARGET_FILE:${name}>]==] [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==] ${timeout}
  [==[${labels}]==] ${alone} [==[${env}]==] [==[${tmp}]==] [==[${base}_cases.cmake]==]
  [==[${base}_cases_include.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_cases_include.cmake)
endfunction()

# skv_host_test(NAME COMMAND arg... [LABELS label...] [TIMEOUT s]): a test the host runs (a
# shell or Python script), in a cross build too, where it reaches the build's programs through
# SKV_WINE_RUN (empty on Linux).
function(skv_host_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(NOT A_LABELS)
    set(A_LABELS e2e)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${name})
  file(MAKE_DIRECTORY ${tmp})
  set(run)
  if(CMAKE_CROSSCOMPILING)
    set(run ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_test(NAME ${name} COMMAND ${A_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT
    "SKV_SOURCE_DIR=${CMAKE_SOURCE_DIR};SKV_BINARY_DIR=${CMAKE_BINARY_DIR};SKV_WINE_RUN=${run};SKV_LINUX_BUILD_DIR=${SKV_LINUX_BUILD_DIR};SDL_AUDIO_DRIVER=dummy;TEST_TMPDIR=${tmp}")
endfunction()

# skv_bench(NAME SOURCES src... LIBS lib...)
function(skv_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${SKV_INCLUDE_DIRS})
  target_compile_options(${name} PRIVATE -O2)
endfunction()

# skv_embed(TARGET SYMBOL FILE): links a byte array SYMBOL (with SYMBOL_size) into TARGET.
function(skv_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol} -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# skv_shader(TARGET SYMBOL SOURCE): compiles a GLSL stage to SPIR-V and embeds it.
function(skv_shader target symbol source)
  get_filename_component(base ${source} NAME)
  set(spv ${CMAKE_CURRENT_BINARY_DIR}/shaders/${base}.spv)
  add_custom_command(OUTPUT ${spv}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/shaders
    COMMAND ${SKV_GLSLANG} -V --quiet -o ${spv} ${source}
    DEPENDS ${source} VERBATIM)
  skv_embed(${target} ${symbol} ${spv})
endfunction()

# Adds every child folder of the current one that has a CMakeLists.txt.
function(skv_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
