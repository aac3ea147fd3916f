# Shared compile settings and the helpers every folder uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(ORV_WERROR)
  add_compile_options(-Werror)
endif()

if(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(ORV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A sanitizer finding must never pass for a program's own exit code.
set(ORV_TEST_ENV
  "ASAN_OPTIONS=exitcode=99:detect_leaks=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=99")

# orv_test(NAME src... LIBS lib... [TIMEOUT s]): a GoogleTest executable
# run by CTest; TIMEOUT, for tests that run whole programs many times,
# replaces the preset's limit for each of its tests.
function(orv_test name)
  if(NOT ORV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # The sanitizer words come from the test preset's environment: a list
  # does not survive gtest_discover_tests' PROPERTIES.
  if(T_TIMEOUT)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${T_TIMEOUT})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# orv_fuzz(NAME src... LIBS lib...): a libFuzzer target (fuzz tree only).
function(orv_fuzz name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ORV_FUZZ_TARGETS ${name})
endfunction()

# The host programs that link files name sit together in one folder, which
# pcrun hands on as PC_BIN_DIR: orv_program(TARGET) puts a program there.
set(ORV_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
function(orv_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORV_BIN_DIR})
endfunction()
