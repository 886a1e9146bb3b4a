# Read by ctest as it starts, for each test program of a cross build: the program's cases, each a
# test of its own. GoogleTest's discovery lists them in a cmake process of its own, so that a
# program that cannot list its cases (it crashes or hangs when asked, or Wine does not start it)
# ends that process rather than ctest: the program then has one test, NAME.listing, which fails
# with what the listing said and its status, and the other programs' cases still run. A failed
# listing is not kept, so the next run lists the program again.

# skv_list_cases(NAME PROGRAM EMULATOR TIMEOUT LABELS ALONE ENV TMP CASES_FILE INCLUDE_FILE)
function(skv_list_cases name program emulator timeout labels alone env tmp cases include)
  if(NOT EXISTS "${program}")
    add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
    return()
  endif()
  if(NOT EXISTS "${cases}" OR NOT "${cases}" IS_NEWER_THAN "${program}" OR NOT "${cases}" IS_NEWER_THAN "${include}")
    get_filename_component(folder "${cases}" DIRECTORY)
    execute_process(
      COMMAND "${SKV_CMAKE}" -D "TEST_EXECUTABLE=${program}" -D "TEST_EXECUTOR=${emulator}"
        -D "TEST_WORKING_DIR=${folder}" -D "TEST_PREFIX=${name}." -D "TEST_LIST=${name}_TESTS"
        -D "CTEST_FILE=${cases}" -D TEST_DISCOVERY_TIMEOUT=300 -D "TEST_PROPERTIES=TIMEOUT;${timeout}"
        -P "${SKV_GTEST_DISCOVERY}"
      RESULT_VARIABLE listed OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT listed EQUAL 0)
      file(REMOVE "${cases}")
      skv_listing_failed(${name} "${said}" "${labels}" "${cases}.failed" ${listed})
      return()
    endif()
    file(REMOVE "${cases}.failed")
  endif()
  include("${cases}")
  if(NOT ${name}_TESTS)
    return()
  endif()
  set_tests_properties(${${name}_TESTS} PROPERTIES LABELS "${labels}" RUN_SERIAL ${alone})
  # The cases of one program run at once, each in a temporary folder of its own.
  set(case 0)
  foreach(test IN LISTS ${name}_TESTS)
    math(EXPR case "${case} + 1")
    file(MAKE_DIRECTORY "${tmp}/${case}")
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${env};TEST_TMPDIR=${tmp}/${case}")
  endforeach()
endfunction()

# skv_listing_failed(NAME SAID LABELS FILE STATUS): the test NAME.listing, which fails with the
# listing's status (or how else it ended, as a time-out) and what the program or Wine wrote, taken
# out of the frame of discovery's own error; or all that discovery wrote, where it failed otherwise.
function(skv_listing_failed name said labels file status)
  set(frame "^(.*)CMake Error at [^\n]*\n  Error running test executable\\.\n.*\n    Result: ([^\n]*)\n    Output:\n(.*)\nCall Stack")
  if(said MATCHES "${frame}")
    set(result "${CMAKE_MATCH_2}")
    string(STRIP "${CMAKE_MATCH_1}" errors)
    string(REGEX REPLACE "\n      " "\n" output "\n${CMAKE_MATCH_3}")
    string(STRIP "${errors}${output}" words)
    set(failed "failed, ${result}")
    if(result MATCHES "^-?[0-9]+$")
      set(failed "failed, status ${result}")
    endif()
  else()
    set(failed "failed in its discovery, status ${status}")
    string(STRIP "${said}" words)
  endif()
  if(words STREQUAL "")
    file(WRITE "${file}" "the listing of ${name} ${failed}, and nothing was written\n")
  else()
    file(WRITE "${file}" "the listing of ${name} ${failed}:\n${words}\n")
  endif()
  add_test(${name}.listing sh -c "cat \"\$0\"; exit 1" "${file}")
  set_tests_properties(${name}.listing PROPERTIES LABELS "${labels}")
endfunction()
