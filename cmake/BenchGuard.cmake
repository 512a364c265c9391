# The `bench` entries of the test suite: a guard against a large slowdown, not a timing test.
# Each entry runs bench_Keccak, then one benchmark program with QX_BENCH_GUARD=1 (every
# benchmark of it once, at the small size the program picks under the guard), and fails
# when a figure, brought to release conditions on the reference machine, is more than ten
# times its goal, when the program fails, or when a benchmark reports an error. A benchmark
# states its goal as the counter "goal_ms"; one without a goal only has to run. The figures
# are CPU times, so that entries running side by side do not count each other's time.
#
# Two factors bring a figure of the dev build (sanitized, unoptimised) to release conditions
# on the reference machine. The machine: × 3.3 µs ÷ the Keccak figure of the same entry,
# whose program the dev build compiles optimised and uninstrumented (cmake/Modules.cmake), so
# that it measures the machine and not the sanitizers. The build: ÷ the program's sanitizer
# allowance below, how many times slower its figures are in the dev build than in release,
# measured on one machine; a release build's entries allow 1.
#
# Included by the top CMakeLists.txt to add the entries; each entry runs this file as a script:
#   cmake -DKECCAK=<bench_Keccak> -DBENCH=<program> -DALLOWANCE=<x> [-DFILTER=<benchmarks>] [-DCORES=<n> [-DLAST_CORES=ON]]
#         -DOUT=<report.json> -P BenchGuard.cmake
# and `cmake -DSELFTEST=ON -P BenchGuard.cmake` checks the judgement on made-up reports.

if(CMAKE_SCRIPT_MODE_FILE)
  set(reference_ns 3300)
  set(allowed 10)

  # round-down(text × factor) as an integer, for a non-negative decimal `text` as JSON writes
  # it ("12", "0.25", "1.5e-05"): CMake's math() has integers only.
  function(qx_guard_scaled out text factor)
    if(NOT text MATCHES "^([0-9]+)(\\.([0-9]*))?([eE]([+-]?)([0-9]+))?$")
      message(FATAL_ERROR "not a figure: '${text}'")
    endif()
    # Each match is read before the next regular expression clears it.
    set(digits "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
    set(fraction "${CMAKE_MATCH_3}")
    set(sign "${CMAKE_MATCH_5}")
    set(exponent "0${CMAKE_MATCH_6}")
    string(LENGTH "${fraction}" places)
    string(REGEX REPLACE "^0+([0-9])" "\\1" exponent "${exponent}")
    if(sign STREQUAL "-")
      set(exponent "-${exponent}")
    endif()
    math(EXPR shift "${exponent} - ${places}")
    string(REGEX REPLACE "^0+([0-9])" "\\1" digits "${digits}")
    # Nine significant digits are plenty and keep the product with a factor up to 10^9 (seconds
    # to nanoseconds) inside 64 bits; JSON's doubles come with seventeen.
    string(LENGTH "${digits}" length)
    if(length GREATER 9)
      math(EXPR cut "${length} - 9")
      string(SUBSTRING "${digits}" 0 9 digits)
      math(EXPR shift "${shift} + ${cut}")
    endif()
    math(EXPR value "${digits} * ${factor}")
    while(shift GREATER 0)
      math(EXPR value "${value} * 10")
      math(EXPR shift "${shift} - 1")
    endwhile()
    while(shift LESS 0)
      math(EXPR value "${value} / 10")
      math(EXPR shift "${shift} + 1")
    endwhile()
    set(${out} ${value} PARENT_SCOPE)
  endfunction()

  # The field `key` of benchmark `index` of a report; "" when it has none.
  function(qx_guard_field out report index key)
    string(JSON value ERROR_VARIABLE missing GET "${report}" benchmarks ${index} ${key})
    if(missing)
      set(value "")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
  endfunction()

  # The CPU time of benchmark `index` in nanoseconds.
  function(qx_guard_cpu_ns out report index)
    qx_guard_field(time "${report}" ${index} cpu_time)
    qx_guard_field(unit "${report}" ${index} time_unit)
    set(ns_ns 1)
    set(ns_us 1000)
    set(ns_ms 1000000)
    set(ns_s 1000000000)
    if(NOT DEFINED ns_${unit})
      message(FATAL_ERROR "unknown time unit '${unit}'")
    endif()
    qx_guard_scaled(value "${time}" ${ns_${unit}})
    set(${out} ${value} PARENT_SCOPE)
  endfunction()

  # Runs a program under the guard and reads its JSON report. The window benches keep their
  # model and Qt to the end of the process on purpose (and the desktop's font library keeps
  # its own), so leaks are left to the test suites.
  function(qx_guard_run out program json)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QX_BENCH_GUARD=1 QT_QPA_PLATFORM=offscreen
                            ASAN_OPTIONS=detect_leaks=0 ${qx_guard_pin} ${program} ${ARGN}
                            --benchmark_out=${json} --benchmark_out_format=json
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${program} failed: ${status}")
    endif()
    file(READ ${json} report)
    set(${out} "${report}" PARENT_SCOPE)
  endfunction()

  # Milliseconds with two decimals, for the lines below.
  function(qx_guard_ms out ns)
    math(EXPR whole "${ns} / 1000000")
    math(EXPR hundredths "(${ns} % 1000000) / 10000")
    if(hundredths LESS 10)
      set(hundredths "0${hundredths}")
    endif()
    set(${out} "${whole}.${hundredths}" PARENT_SCOPE)
  endfunction()

  # The share of the goal as "x.yy", from hundredths in whole numbers.
  function(qx_guard_share out hundredths)
    math(EXPR whole "${hundredths} / 100")
    math(EXPR rest "${hundredths} % 100")
    if(rest LESS 10)
      set(rest "0${rest}")
    endif()
    set(${out} "${whole}.${rest}" PARENT_SCOPE)
  endfunction()

  # Judges every figure of a report: `keccak_ns` is the Keccak figure of the same entry,
  # `allowance` the program's sanitizer allowance in hundredths (100 in a release build).
  # Writes one line per figure and sets `out` to the names that failed.
  function(qx_guard_judge out report keccak_ns allowance)
    set(failed "")
    string(JSON count ERROR_VARIABLE unreadable LENGTH "${report}" benchmarks)
    if(unreadable)
      message(FATAL_ERROR "the report lists no benchmarks: ${unreadable}")
    endif()
    if(count EQUAL 0)
      message(FATAL_ERROR "the report lists no benchmarks")
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      qx_guard_field(name "${report}" ${index} name)
      qx_guard_field(error "${report}" ${index} error_occurred)
      if(error STREQUAL "ON" OR error STREQUAL "true" OR error STREQUAL "1")
        qx_guard_field(why "${report}" ${index} error_message)
        message(STATUS "${name}: error: ${why}")
        list(APPEND failed "${name}")
        continue()
      endif()
      qx_guard_field(goal "${report}" ${index} goal_ms)
      qx_guard_cpu_ns(ns "${report}" ${index})
      # At release conditions on the reference machine.
      math(EXPR scaled "${ns} * ${reference_ns} / ${keccak_ns} * 100 / ${allowance}")
      qx_guard_ms(here "${ns}")
      qx_guard_ms(there "${scaled}")
      if(goal STREQUAL "")
        message(STATUS "${name}: ${here} ms here, ${there} ms scaled, no goal")
        continue()
      endif()
      qx_guard_scaled(goal_ns "${goal}" 1000000)
      qx_guard_ms(goal_text "${goal_ns}")
      if(goal_ns GREATER 0)
        math(EXPR share "${scaled} * 100 / ${goal_ns}")
      else()
        set(share 0)
      endif()
      qx_guard_share(share_text ${share})
      math(EXPR limit "${goal_ns} * ${allowed}")
      set(line "${name}: ${here} ms here, ${there} ms scaled, goal ${goal_text} ms: ${share_text} × the goal")
      if(scaled GREATER limit)
        message(STATUS "${line}, more than ${allowed} ×: FAILED")
        list(APPEND failed "${name}")
      else()
        message(STATUS "${line}")
      endif()
    endforeach()
    set(${out} "${failed}" PARENT_SCOPE)
  endfunction()

  if(SELFTEST)
    # Made-up reports, each judged as an entry would judge it: the figure that must fail and
    # the one that must pass, on the reference machine, on a machine twice as slow, under a
    # sanitizer allowance, in each time unit, and a benchmark that reported an error.
    set(cases
      # name            cpu_time  unit goal_ms keccak_ns allowance(1/100) fails
      "eleven_times     1100      ms   100     3300      100   YES"
      "nine_times       900       ms   100     3300      100   NO"
      "ten_times        1000      ms   100     3300      100   NO"
      "just_over_ten    1000.5    ms   100     3300      100   YES"
      "slow_machine_11  2200      ms   100     6600      100   YES"
      "slow_machine_9   1800      ms   100     6600      100   NO"
      "fast_machine_11  550       ms   100     1650      100   YES"
      "sanitized_11     4125      ms   100     3300      375   YES"
      "sanitized_9      3375      ms   100     3300      375   NO"
      "seconds_11       1.1       s    100     3300      100   YES"
      "micros_9         9e+04     us   10      3300      100   NO"
      "nanos_11         1.1e+06   ns   0.01    3300      100   YES"
      "scaled_goal_11   33        ms   3       3300      100   YES"
      "no_goal          99999     ms   -       3300      100   NO"
      "error            1         ms   100     3300      100   YES")
    set(mistakes "")
    foreach(row ${cases})
      string(REGEX REPLACE " +" ";" row "${row}")
      list(GET row 0 name)
      list(GET row 1 time)
      list(GET row 2 unit)
      list(GET row 3 goal)
      list(GET row 4 keccak_ns)
      list(GET row 5 allowance)
      list(GET row 6 expected)
      set(entry "{\"name\": \"${name}\", \"cpu_time\": ${time}, \"time_unit\": \"${unit}\"")
      if(NOT goal STREQUAL "-")
        string(APPEND entry ", \"goal_ms\": ${goal}")
      endif()
      if(name STREQUAL "error")
        string(APPEND entry ", \"error_occurred\": true, \"error_message\": \"made up\"")
      endif()
      qx_guard_judge(failed "{\"benchmarks\": [${entry}}]}" ${keccak_ns} ${allowance})
      if(failed)
        set(verdict YES)
      else()
        set(verdict NO)
      endif()
      if(NOT verdict STREQUAL expected)
        list(APPEND mistakes "${name} (fails: ${verdict}, expected ${expected})")
      endif()
    endforeach()
    # One report with a failing and a passing figure fails the entry and names only the first.
    qx_guard_judge(failed "{\"benchmarks\": [{\"name\": \"a\", \"cpu_time\": 1100, \"time_unit\": \"ms\", \"goal_ms\": 100}, {\"name\": \"b\", \"cpu_time\": 900, \"time_unit\": \"ms\", \"goal_ms\": 100}]}" 3300 100)
    if(NOT failed STREQUAL "a")
      list(APPEND mistakes "mixed report (failed: '${failed}', expected 'a')")
    endif()
    if(mistakes)
      list(JOIN mistakes "; " text)
      message(FATAL_ERROR "the guard judged wrongly: ${text}")
    endif()
    message(STATUS "the guard judged every made-up figure as expected")
    return()
  endif()

  if(NOT ALLOWANCE)
    set(ALLOWANCE 1)
  endif()
  qx_guard_scaled(allowance "${ALLOWANCE}" 100)
  if(allowance LESS 100)
    message(FATAL_ERROR "a sanitizer allowance below 1 (${ALLOWANCE}) would make the guard stricter than ten times")
  endif()
  get_filename_component(folder ${OUT} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  # A program whose reviews start a worker per core runs on the first CORES cores this entry
  # may use (their CPU time under the sanitizers grows with the cores: a cold review of 2,000
  # trades took 20 CPU-seconds on one core, 39 on two and 307 on thirteen), or with LAST_CORES
  # on the last ones, away from the programs that take turns on the first.
  set(qx_guard_pin "")
  find_program(QX_TASKSET taskset)
  if(CORES AND QX_TASKSET)
    file(STRINGS /proc/self/status pin_allowed REGEX "^Cpus_allowed_list:")
    string(REGEX REPLACE "^Cpus_allowed_list:[ \t]*" "" pin_allowed "${pin_allowed}")
    string(REPLACE "," ";" pin_ranges "${pin_allowed}")
    set(pin_cpus "")
    foreach(pin_range ${pin_ranges})
      if(pin_range MATCHES "^([0-9]+)-([0-9]+)$")
        foreach(pin_cpu RANGE ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
          list(APPEND pin_cpus ${pin_cpu})
        endforeach()
      elseif(pin_range MATCHES "^[0-9]+$")
        list(APPEND pin_cpus ${pin_range})
      endif()
    endforeach()
    list(LENGTH pin_cpus pin_count)
    if(pin_count GREATER CORES)
      set(pin_first 0)
      if(LAST_CORES)
        math(EXPR pin_first "${pin_count} - ${CORES}")
      endif()
      list(SUBLIST pin_cpus ${pin_first} ${CORES} pin_cpus)
      string(REPLACE ";" "," pin_cpus "${pin_cpus}")
      set(qx_guard_pin ${QX_TASKSET} -c ${pin_cpus})
    endif()
  endif()
  qx_guard_run(keccak ${KECCAK} ${OUT}.keccak.json --benchmark_filter=keccak256OneKiB --benchmark_min_time=0.2)
  qx_guard_cpu_ns(keccak_ns "${keccak}" 0)
  if(keccak_ns LESS 1)
    message(FATAL_ERROR "bench_Keccak reported no time")
  endif()
  message(STATUS "Keccak-256 over 1 KiB here: ${keccak_ns} ns; figures below × ${reference_ns} ÷ ${keccak_ns} ÷ ${ALLOWANCE} (the sanitizer allowance)")

  if(NOT FILTER)
    set(FILTER ".")
  endif()
  qx_guard_run(report ${BENCH} ${OUT} --benchmark_min_time=0.000001 --benchmark_filter=${FILTER})
  qx_guard_judge(failed "${report}" ${keccak_ns} ${allowance})
  if(failed)
    list(JOIN failed ", " names)
    message(FATAL_ERROR "more than ${allowed} × the goal, or no figure: ${names}")
  endif()
  return()
endif()

# How many times slower a program's figures are in the dev build than in release: the largest
# ratio among its figures that have a goal (dev ÷ release, each run beside its own build's
# Keccak figure, under the guard's sizes), measured on one machine and rounded up. The guard
# divides by it, so a figure fails at ten times its goal as a release build would time it, or
# later for a figure that slows less than its program's slowest (README, the `bench` label).
# A program not listed (none of whose figures has a goal yet) gets the largest.
set(QX_BENCH_SANITIZER_ALLOWANCE 41)
set(QX_BENCH_SANITIZER_ALLOWANCE_AppPages 10)
set(QX_BENCH_SANITIZER_ALLOWANCE_AppTradesWindow 10)
set(QX_BENCH_SANITIZER_ALLOWANCE_AppImport 21)
set(QX_BENCH_SANITIZER_ALLOWANCE_CalendarDays 9)
set(QX_BENCH_SANITIZER_ALLOWANCE_EvmConversion 13)
set(QX_BENCH_SANITIZER_ALLOWANCE_Ledger 19)
set(QX_BENCH_SANITIZER_ALLOWANCE_ReviewBench 21)
set(QX_BENCH_SANITIZER_ALLOWANCE_ReviewStages 16)
set(QX_BENCH_SANITIZER_ALLOWANCE_SolanaDecode 41)

# The window's pages (38 views and changes, each a second or two under the sanitizers) run as
# one entry: their review of 2,000 trades and the window opened over it take 22 CPU-seconds,
# which three entries paid three times, and the whole program takes 47. (Drawn on fewer than
# 2,000 trades, the window's image, a fixed cost, outweighs what the goal scaled to the size
# leaves.)
# A program too long for one entry may run as a few, each a Google Benchmark filter:
#   set(QX_BENCH_GUARD_SHARDS_<program> "<filter>" "<filter>" ...)
# The review's stages ran as two (a cold and a warm review of 2,000 trades, each making its own
# trader, the warm one its own first review too); under the guard the warm review now reviews
# over the cold one's review object, which one entry can share.
# The programs whose reviews run on a worker per core take turns, each on one core: under the
# sanitizers their CPU time grows with the cores they run on and the load beside them (a cold
# review of 2,000 trades counted 8 and 11 × its goal among the other suites, 61 × alone on
# thirteen cores, 7.6 × on two and 3.6 × on one), so the guard judged the machine, not the code.
# The window's benches review 2,000 trades before they open the window, untimed: on one core
# that review costs half the CPU time it takes on two.
# The import bench reviews the file it imports on the same workers, twice (the first pass, then
# the price paths'), and draws the window: it takes its turn too.
set(QX_BENCH_GUARD_TURNS ReviewBench ReviewStages AppPages AppTradesWindow AppImport)
# Seconds an entry in turns takes on two busy cores: CTest starts the costly entries first.
set(QX_BENCH_GUARD_TURNS_COST 100)
# The programs without a goal that review a trader before their benchmarks (of 500 trades under
# the guard; the review is most of their time) run on one core too, the last, without taking
# turns: nothing of theirs is judged but that they run through. A review of 500 trades took 24
# CPU-seconds on two cores.
set(QX_BENCH_GUARD_ONE_CORE TraderState ReportsBench PoolTapes)

# One entry per benchmark program, named Bench.<program>, labelled `bench`, and the entry that
# checks the guard's own judgement.
function(qx_add_bench_guard root)
  file(GLOB benches CONFIGURE_DEPENDS ${root}/*.cpp)
  foreach(source ${benches})
    get_filename_component(name ${source} NAME_WE)
    get_target_property(excluded bench_${name} EXCLUDE_FROM_ALL)
    if(excluded)
      continue()
    endif()
    set(allowance 1)
    if(QX_SANITIZE)
      set(allowance ${QX_BENCH_SANITIZER_ALLOWANCE})
      if(DEFINED QX_BENCH_SANITIZER_ALLOWANCE_${name})
        set(allowance ${QX_BENCH_SANITIZER_ALLOWANCE_${name}})
      endif()
    endif()
    # A program too long for one entry runs as a few, each a Google Benchmark filter.
    set(filters ".")
    if(DEFINED QX_BENCH_GUARD_SHARDS_${name})
      set(filters ${QX_BENCH_GUARD_SHARDS_${name}})
    endif()
    list(LENGTH filters shards)
    set(cores "")
    if(name IN_LIST QX_BENCH_GUARD_TURNS)
      set(cores -DCORES=1)
    elseif(name IN_LIST QX_BENCH_GUARD_ONE_CORE)
      set(cores -DCORES=1 -DLAST_CORES=ON)
    endif()
    set(number 0)
    foreach(filter ${filters})
      math(EXPR number "${number} + 1")
      set(entry ${name})
      if(shards GREATER 1)
        set(entry ${name}.${number}of${shards})
      endif()
      add_test(NAME Bench.${entry}
               COMMAND ${CMAKE_COMMAND} -DKECCAK=$<TARGET_FILE:bench_Keccak> -DBENCH=$<TARGET_FILE:bench_${name}>
                       -DALLOWANCE=${allowance} -DFILTER=${filter} ${cores} -DOUT=${CMAKE_BINARY_DIR}/bench-guard/${entry}.json
                       -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
      set_tests_properties(Bench.${entry} PROPERTIES LABELS bench)
      if(name IN_LIST QX_BENCH_GUARD_TURNS)
        # The entries in turns run one after another for some minutes: started among the first,
        # so that the run does not end waiting on them.
        set_tests_properties(Bench.${entry} PROPERTIES RESOURCE_LOCK bench_workers COST ${QX_BENCH_GUARD_TURNS_COST})
      endif()
    endforeach()
  endforeach()
  add_test(NAME Bench.Judgement COMMAND ${CMAKE_COMMAND} -DSELFTEST=ON -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(Bench.Judgement PROPERTIES LABELS "bench;unit")
endfunction()
