# SPDX-License-Identifier: BSD-2-Clause
# Runs one fuzz target for a bounded time on a copy of its seed corpus, so that the inputs
# libFuzzer adds and any crash it finds stay in the build tree.
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=... [-DDICTIONARY=...] -P run_fuzzer.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()

set(options -max_total_time=${SECONDS} -max_len=4096 -timeout=10 -print_final_stats=1
            -artifact_prefix=${WORK}/artifacts/)
if(DICTIONARY)
  list(APPEND options -dict=${DICTIONARY})
endif()

execute_process(
  COMMAND ${FUZZER} ${options} ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(WRITE ${WORK}/fuzz.log "${output}")

string(REGEX MATCH "stat::number_of_executed_units: *[0-9]+" executed "${output}")
string(REGEX REPLACE ".*: *" "" executed "${executed}")
if(NOT result EQUAL 0)
  string(LENGTH "${output}" length)
  if(length GREATER 20000)
    math(EXPR start "${length} - 20000")
    string(SUBSTRING "${output}" ${start} -1 output)
  endif()
  message("${output}")
  message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is kept in "
                      "${WORK}/artifacts, the whole log in ${WORK}/fuzz.log")
endif()
message(STATUS "${FUZZER}: ${executed} executions in ${SECONDS} s, no failure")
