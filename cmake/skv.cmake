# Shared helpers: one library per folder (or per file prefix inside a folder),
# tests registered with labels, resources embedded as byte arrays.

set(SKV_INCLUDE_DIRS ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/quon/src)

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

# skv_test(NAME SOURCES src... LIBS lib... [LABELS label...] [TIMEOUT s])
function(skv_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${SKV_INCLUDE_DIRS})
  if(NOT A_LABELS)
    set(A_LABELS unit)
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
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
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
