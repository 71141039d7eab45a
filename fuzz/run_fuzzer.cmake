# SPDX-License-Identifier: BSD-2-Clause
# Runs one fuzz target for a bounded time on a copy of its seed corpus, so that the inputs
# libFuzzer adds and any crash it finds stay in the build tree.
# A target that keeps anything from one input to the next fails here, short as the run is: its
# memory may reach only RSS_LIMIT_MB, well above the 65 to 80 MB a sound target levels off at,
# and no single allocation may pass 64 MB, far above any that one input of 4096 bytes asks for
# but soon reached by a vector that grows with every input.
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=... -DRSS_LIMIT_MB=...
#         [-DDICTIONARY=...] -P run_fuzzer.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${SEEDS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()

set(options -max_total_time=${SECONDS} -max_len=4096 -timeout=10 -rss_limit_mb=${RSS_LIMIT_MB}
            -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/)
if(DICTIONARY)
  list(APPEND options -dict=${DICTIONARY})
endif()

# AddressSanitizer holds back up to 256 MB of freed memory by default, which would hide the
# target's own figure; capped, what remains is what the target keeps.
# The caller's own options come later and win.
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
  set(ENV{ASAN_OPTIONS} "quarantine_size_mb=16:$ENV{ASAN_OPTIONS}")
else()
  set(ENV{ASAN_OPTIONS} "quarantine_size_mb=16")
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
string(REGEX MATCH "stat::peak_rss_mb: *[0-9]+" peak "${output}")
string(REGEX REPLACE ".*: *" "" peak "${peak}")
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
message(STATUS "${FUZZER}: ${executed} executions in ${SECONDS} s, peak RSS ${peak} MB "
               "(limit ${RSS_LIMIT_MB}), no failure")
