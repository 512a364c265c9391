# tests/App/ is the application's ui suite, its tests in the folders of Apps/Quarvenix/ they test
# (Model/AppModel/ those of the whole model), its shared fixtures at its top. test_App links the
# application library and Qt and runs offscreen, with its own main (a QApplication around
# GoogleTest) and its own precompiled header (Qt's compile flags differ from the core suites',
# so theirs cannot be reused). Its tests may share the core suites' header-only fixtures
# (tests/Trades/*Support.h) and the support library (the fixture server on 127.0.0.1, temp
# folders, fake sleeper).
set(QX_APP_TEST_UNITY_BATCH_KB 96 CACHE STRING "Kilobytes of the ui tests compiled together in one unity batch")

function(qx_add_app_tests folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  # The render check is a program of its own (below), not part of the suite.
  list(FILTER sources EXCLUDE REGEX "/Harness/CheckRender\\.cpp$")
  # The fixture's model is made and deleted in a file of its own, through the model's maker: it
  # reaches the reviews' capability, and in a batch it would take its neighbours along whenever
  # that capability changes. The scenario suite runs over the same fixture, so the file is
  # compiled once (about 8 CPU-s cold under the sanitizers, which the scenarios paid again), in
  # a library of objects both link. That library also makes the suite's precompiled header,
  # which both reuse, so the scenarios' sources no longer wait for the whole suite to link.
  list(REMOVE_ITEM sources ${folder}/ModelHarness.cpp)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_library(qx_modelharness OBJECT ${folder}/ModelHarness.cpp)
  add_executable(test_App ${sources})
  # QtTest drives the window as a trader would: real clicks and key presses. The objects'
  # library is compiled with the suite's flags, which its precompiled header must match.
  foreach(target qx_modelharness test_App)
    target_link_libraries(${target} PRIVATE QuarvenixApp qx_testsupport GTest::gtest GTest::gmock Qt6::Test)
    target_include_directories(${target} PRIVATE ${folder}/..)
    qx_pch_options(${target})
    # In the pool of heavy objects: with the views' headers and GoogleTest's templates each
    # batch of the ui tests needs about a gigabyte of compiler memory.
    qx_heavy_objects(${target})
  endforeach()
  # QtTest as well: nearly every ui test and scenario includes it, and each batch parsed it again.
  target_precompile_headers(qx_modelharness PRIVATE ${QX_TEST_PCH} ${QX_APP_PCH} <QTest>)
  target_precompile_headers(test_App REUSE_FROM qx_modelharness)
  target_link_libraries(test_App PRIVATE qx_modelharness)
  # Batches of the ui tests by weight.
  qx_unity_by_weight(test_App ${QX_APP_TEST_UNITY_BATCH_KB})
  # The suite runs as a few shards side by side, so no one entry grows with every view added:
  # on two busy cores the whole suite in one process came near its time limit.
  set(shards 3)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(name App.${number}of${shards})
    add_test(NAME ${name} COMMAND test_App --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      LABELS ui
      COST 40
      ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
  qx_add_render_check(${folder})
  qx_add_text_size_gates()
endfunction()

# The render harness end to end: a test build's program run with "--render-surfaces DIR
# --sample" must end by itself and leave each surface it chose drawn in light and dark. Only a
# test build honours those flags.
#
# The run is split by surface prefix into CTest entries that run side by side, so no one entry
# grows with the whole catalogue. Each group in QX_RENDER_GROUPS draws the surfaces whose
# longest matching group it is ("ws-" leaves "ws-chart…" to the group "ws-chart"); the entry
# "rest" draws every surface no group matches. So each surface is drawn exactly once, whatever
# the groups and whatever surfaces are added. An entry's limit follows what it draws: the check
# gives a run QX_RENDER_START_SECONDS to start and review the sample and
# QX_RENDER_SURFACE_SECONDS more for each surface it has drawn, and counts it as hung past that
# (CTest's own limit is only the outer bound), so an entry that grows with the catalogue does
# not fail for its size alone.
#
# Each entry also starts the program and reviews the sample, which costs about as much as
# drawing 60 surfaces, so the groups are few and of about equal weight. Measured on one busy core: the
# start 40 s; the workspace ("ws-" without its charts) 72 s of drawing, its charts 39 s, the
# rest 85 s over 270 surfaces. On two cores the entries no longer ran side by side but took
# turns, so each start was paid for again: with no group, one entry ("all") draws every surface
# in one start, its limit following the surfaces as before. A machine with cores to spare may
# split it again by naming groups here.
set(QX_RENDER_GROUPS "")
# The keys of the self-checks and the trade export: the entry "checks" runs them (with any
# surface whose name begins with one), the others leave them out.
set(QX_RENDER_CHECKS undo widths round3 moments menus trades)
# Seconds an entry takes on two busy cores: CTest starts the costly entries first.
set(QX_RENDER_COST 30)
# The entry drawing every surface takes the longest of all: started first, and its outer bound
# (the check's own limit still follows the surfaces drawn) leaves room for its 340 surfaces.
set(QX_RENDER_ALL_COST 300)
set(QX_RENDER_ALL_TIMEOUT 1500)
set(QX_RENDER_START_SECONDS 150)
set(QX_RENDER_SURFACE_SECONDS 4)

# The entries that draw every surface, at the usual size and at the other text sizes, write no
# PNG files ("--no-png"): the run's folder is a temporary one that goes when the check ends, so
# nobody opens CI's images. The harness draws each image and lists it in "drawn.txt" with its
# size, a digest and whether it is blank, and the check asserts from that list what it asserted
# from the files (no blank image, light and dark apart, every expected surface drawn) besides the
# layout and shortening reports. Encoding took a quarter of an entry's CPU time. To look at the
# images, run the program with "--render-surfaces DIR --sample"; the entry "steady", which
# compares the files of two runs, still writes them.
set(QX_RENDER_IMAGES --no-png)

# The README's picture of the main window, docs/main-window.png, is this surface as the harness
# draws it at the usual size in light: the entry that draws the surface draws it once more to a
# file (a start of a few seconds) and compares the committed picture's pixels with it, so a change
# to the window shows the picture is stale.
set(QX_RENDER_PICTURE ws-overview)
set(QX_RENDER_PICTURE_FILE ${CMAKE_SOURCE_DIR}/docs/main-window.png)

# Shortenings that hide a name or a figure, found and not mended yet: each entry drawing
# surfaces lets a line of "elided.txt" beginning with one of these pass, and lists it. The one
# now is by design: a token name longer than the standing widget's three lines at its least
# size, which the widget's fixed face cannot show whole.
set(QX_RENDER_KNOWN_ELIDED "widget-standing-long, elided widget text")

function(qx_known_elided out)
  set(options "")
  foreach(start ${QX_RENDER_KNOWN_ELIDED})
    list(APPEND options --allow-elided "${start}")
  endforeach()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

function(qx_add_render_check folder)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(check_render ${folder}/Harness/CheckRender.cpp)
  target_link_libraries(check_render PRIVATE Qt6::Gui)
  # The image checks are the harness's own (Harness/ImageCheck.h).
  target_include_directories(check_render PRIVATE ${folder}/.. ${CMAKE_SOURCE_DIR}/Apps/Quarvenix)
  if(NOT QX_APP_TEST_BUILD)
    return()
  endif()
  set(groups ${QX_RENDER_GROUPS})
  list(REMOVE_DUPLICATES groups)
  # The trades list of the sample is drawn in every split; the entry that draws it says so.
  qx_render_group_of(ws-trades trades_group)
  qx_render_group_of(${QX_RENDER_PICTURE} picture_group)
  set(picture --picture ${QX_RENDER_PICTURE}-light.png=${QX_RENDER_PICTURE_FILE})
  foreach(group ${groups})
    # The longer groups that begin with this one are theirs.
    set(except "")
    foreach(other ${groups})
      string(FIND "${other}" "${group}" at)
      if(at EQUAL 0 AND NOT other STREQUAL group)
        list(APPEND except ${other})
      endif()
    endforeach()
    qx_known_elided(known)
    set(options ${known} ${QX_RENDER_IMAGES} --render-only ${group})
    if(except)
      string(REPLACE ";" "," except "${except}")
      list(APPEND options --render-except ${except})
    endif()
    if(group STREQUAL trades_group)
      list(PREPEND options --expect ws-trades)
    endif()
    if(group STREQUAL picture_group)
      list(PREPEND options ${picture})
    endif()
    string(REGEX REPLACE "-$" "" name "${group}")
    qx_add_render_entry(RenderHarness.${name} ${options})
  endforeach()
  set(all ${groups} ${QX_RENDER_CHECKS})
  string(REPLACE ";" "," all "${all}")
  qx_known_elided(known)
  set(options ${known} ${QX_RENDER_IMAGES} --render-except ${all})
  if(NOT trades_group)
    list(PREPEND options --expect ws-trades)
  endif()
  if(NOT picture_group)
    list(PREPEND options ${picture})
  endif()
  if(groups)
    qx_add_render_entry(RenderHarness.rest --or-none ${options})
  else()
    qx_add_render_entry(RenderHarness.all ${options})
    set_tests_properties(RenderHarness.all PROPERTIES COST ${QX_RENDER_ALL_COST} TIMEOUT ${QX_RENDER_ALL_TIMEOUT})
  endif()
  # The self-checks and the trade export, in their order and over the same model: every other
  # surface is left out. The run must write every file, with no "FAIL" line.
  qx_checks_only_except(checks_except)
  qx_add_render_entry(RenderHarness.checks --or-none --checks --render-except ${checks_except})
  # Started as a trader would start it, without XDG folders: the run keeps to a profile of its
  # own and writes nothing to the one below HOME.
  qx_add_render_entry(RenderHarness.profile --or-none --own-profile --render-only menus)
  # Two runs of the "re" surfaces (the reading screens, the problem reports, the regime chips,
  # the replay chart) an hour apart on the model's clock: an image that changes between them
  # must belong to a surface the harness marks as unsteady.
  qx_add_render_entry(RenderHarness.steady --steady --render-only re)
  # The shortening rule over a made-up report: of its six lines a cut name, a sentence that
  # loses its figure, a sentence that loses a token's symbol and a line the rule cannot read are
  # faults; two sentences that lose only their last words (one keeping its figure) are not. A
  # rule weakened or made blind fails the count.
  add_test(NAME RenderHarness.elisionRule COMMAND check_render --elision ${folder}/Harness/elided-example.txt)
  set_tests_properties(RenderHarness.elisionRule PROPERTIES LABELS ui PASS_REGULAR_EXPRESSION
                       "\n4 of 6 shortenings hide a word of a name or a figure\n")
  # The figures check over a made-up report: of its five figures two keys were drawn with two
  # values. A check made blind fails the count.
  add_test(NAME RenderHarness.figureRule COMMAND check_render --figures ${folder}/Harness/figures-example.txt)
  set_tests_properties(RenderHarness.figureRule PROPERTIES LABELS ui PASS_REGULAR_EXPRESSION
                       "(^|\n)2 of 5 figures drawn with two values\n")
  # The image checks over made-up lists of a run without PNG files: of the six surfaces drawn in
  # both looks only one is drawn right (the others blank in either look, without pixels, alike
  # in both or without a dark image), and a line with a cut digest is not read; of the three
  # drawn in light alone one is drawn right. A check made blind fails the count.
  add_test(NAME RenderHarness.imageRule COMMAND check_render --drawn ${folder}/Harness/drawn-example.txt)
  set_tests_properties(RenderHarness.imageRule PROPERTIES LABELS ui PASS_REGULAR_EXPRESSION
                       "(^|\n)5 of 6 surfaces are not drawn right; lines not read: 1\n")
  add_test(NAME RenderHarness.imageRuleLightOnly
           COMMAND check_render --drawn ${folder}/Harness/drawn-light-example.txt --light-only)
  set_tests_properties(RenderHarness.imageRuleLightOnly PROPERTIES LABELS ui PASS_REGULAR_EXPRESSION
                       "(^|\n)2 of 3 surfaces are not drawn right; lines not read: 0\n")
endfunction()

# The longest group of QX_RENDER_GROUPS that begins the surface name `surface`, or "" when none
# does (the surface is then the rest's).
function(qx_render_group_of surface out)
  set(found "")
  foreach(group ${QX_RENDER_GROUPS})
    string(FIND "${surface}" "${group}" at)
    string(LENGTH "${group}" length)
    string(LENGTH "${found}" longest)
    if(at EQUAL 0 AND length GREATER longest)
      set(found ${group})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The prefixes that leave out every surface name (lower-case letters, digits, "-", "_" and
# ".") that neither begins a self-check's key nor begins with one: at each beginning of a key,
# every character that does not go on to a key.
function(qx_checks_only_except out)
  set(characters a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9 - _ .)
  set(starts "")
  set(open "")
  foreach(key ${QX_RENDER_CHECKS})
    string(LENGTH "${key}" length)
    foreach(at RANGE 0 ${length})
      string(SUBSTRING "${key}" 0 ${at} start)
      list(APPEND starts "=${start}")
      if(at LESS length)
        list(APPEND open "=${start}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES open)
  set(prefixes "")
  foreach(marked ${open})
    string(SUBSTRING "${marked}" 1 -1 start)
    foreach(character ${characters})
      list(FIND starts "=${start}${character}" known)
      if(known EQUAL -1)
        list(APPEND prefixes "${start}${character}")
      endif()
    endforeach()
  endforeach()
  string(REPLACE ";" "," prefixes "${prefixes}")
  set(${out} "${prefixes}" PARENT_SCOPE)
endfunction()

function(qx_add_render_entry name)
  add_test(NAME ${name} COMMAND check_render $<TARGET_FILE:Quarvenix> ${QX_RENDER_START_SECONDS}
                                --per-surface ${QX_RENDER_SURFACE_SECONDS} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS ui COST ${QX_RENDER_COST} TIMEOUT 900)
endfunction()

# The layout gate at the other text sizes the settings offer: every surface drawn at each size,
# split by the same prefixes as the run at the usual size, and each entry's layout report must
# be empty. QX_TEXT_SIZE_GATES lists every size the settings offer but the usual one, which
# the entries above draw. Each size is an entry of its own: the harness's "--zooms" can draw
# them all in one start, but on two cores one entry that long would outlast the rest of the
# run. At each size the entry that draws them must draw the surfaces of QX_TEXT_SIZE_EXPECT:
# the trades list, and the window's states before the first review (the toolbar and the
# failure's buttons at the window's smallest width).
set(QX_TEXT_SIZE_GATES 0.85 1.15 1.3 1.5)
set(QX_TEXT_SIZE_EXPECT ws-trades root-welcome root-failed-key)
# The sizes drawn in dark as well as light. Light and dark share every size and text, so the
# gate at the others draws light alone, at half the cost; 1.3 keeps both so that a view's dark
# palette is also seen at a larger text.
set(QX_TEXT_SIZE_BOTH_LOOKS 1.3)

function(qx_add_text_size_gates)
  if(NOT QX_APP_TEST_BUILD)
    return()
  endif()
  set(groups ${QX_RENDER_GROUPS})
  list(REMOVE_DUPLICATES groups)
  set(everything ${groups} ${QX_RENDER_CHECKS})
  string(REPLACE ";" "," everything "${everything}")
  qx_known_elided(known)
  foreach(zoom ${QX_TEXT_SIZE_GATES})
    string(REPLACE "." "_" size "${zoom}")
    set(looks ${QX_RENDER_IMAGES})
    if(NOT zoom IN_LIST QX_TEXT_SIZE_BOTH_LOOKS)
      list(APPEND looks --light-only)
    endif()
    # The surfaces each entry must draw, by the group it draws ("" for the rest).
    foreach(surface ${QX_TEXT_SIZE_EXPECT})
      qx_render_group_of(${surface} group)
      list(APPEND expect_${group} --expect ${surface})
    endforeach()
    foreach(group ${groups})
      set(except "")
      foreach(other ${groups})
        string(FIND "${other}" "${group}" at)
        if(at EQUAL 0 AND NOT other STREQUAL group)
          list(APPEND except ${other})
        endif()
      endforeach()
      set(options --or-none ${expect_${group}} ${known} ${looks} --zoom ${zoom} --render-only ${group})
      if(except)
        string(REPLACE ";" "," except "${except}")
        list(APPEND options --render-except ${except})
      endif()
      string(REGEX REPLACE "-$" "" name "${group}")
      qx_add_render_entry(RenderHarnessAt${size}.${name} ${options})
    endforeach()
    if(groups)
      qx_add_render_entry(RenderHarnessAt${size}.rest --or-none ${expect_} ${known} ${looks} --zoom ${zoom}
                          --render-except ${everything})
    else()
      qx_add_render_entry(RenderHarnessAt${size} ${expect_} ${known} ${looks} --zoom ${zoom} --render-except ${everything})
      set_tests_properties(RenderHarnessAt${size} PROPERTIES COST ${QX_RENDER_ALL_COST} TIMEOUT ${QX_RENDER_ALL_TIMEOUT})
    endif()
    foreach(group "" ${groups})
      unset(expect_${group})
    endforeach()
  endforeach()
endfunction()
