# The Windows tree's tests (scripts/windows.sh): the suites that hold for Windows, cross-built and run
# under Wine through ctest (CMAKE_CROSSCOMPILING_EMULATOR, scripts/wine-run.sh). A test that cannot run on
# Windows is listed all the same, as a disabled test named not_on_windows.* and labelled
# not-on-windows:<why>.

# GoogleTest from the sources Debian's libgtest-dev ships, built with the same compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Programs see paths on Wine's drive Z:, which is the build machine's root.
function(boomcurl_windows_path out path)
    set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

set(vst3_module
    "$<TARGET_GENEX_EVAL:BoomCurl_VST3,$<TARGET_PROPERTY:BoomCurl_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/Contents/x86_64-win/BoomCurl.vst3")
boomcurl_windows_path(vst3_module_path "${vst3_module}")
boomcurl_windows_path(fuzz_dir "${CMAKE_CURRENT_SOURCE_DIR}/fuzz")
boomcurl_windows_path(render_exe "$<TARGET_FILE:boomcurl-render>")
boomcurl_windows_path(shot_exe "$<TARGET_FILE:boomcurl-shot>")
set(BOOMCURL_LINUX_REFERENCE_DIR "${PROJECT_SOURCE_DIR}/build/reference" CACHE PATH
    "Where the Linux stage wrote the demo loop and its render through \"Original\" (scripts/release.sh)")
boomcurl_windows_path(reference_dir "${BOOMCURL_LINUX_REFERENCE_DIR}")

# gtest_discover_tests for one program. NOT_ON_WINDOWS takes pairs of a gtest filter and the reason its
# tests cannot run on Windows: those are listed disabled, named not_on_windows.* and labelled
# not-on-windows:REASON (spaces as underscores). The rest run; WINDOW_TESTS take the X
# display's lock, as on Linux.
function(boomcurl_windows_tests target)
    cmake_parse_arguments(ARG "" "WINDOW_TESTS" "NOT_ON_WINDOWS;PROPERTIES" ${ARGN})
    set(skipped "")
    while(ARG_NOT_ON_WINDOWS)
        list(POP_FRONT ARG_NOT_ON_WINDOWS filter reason)
        string(REPLACE " " "_" reason "${reason}")
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
                             TEST_PREFIX "not_on_windows."
                             PROPERTIES DISABLED TRUE LABELS "not-on-windows:${reason}")
        string(APPEND skipped ":${filter}")
    endwhile()
    string(REGEX REPLACE "^:" "" skipped "${skipped}")
    set(others "${skipped}")
    if(ARG_WINDOW_TESTS)
        set(filter "${ARG_WINDOW_TESTS}")
        if(skipped)
            string(APPEND filter "-${skipped}")
        endif()
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
                             PROPERTIES RESOURCE_LOCK x_display TIMEOUT 300 ${ARG_PROPERTIES})
        string(REGEX REPLACE "^:" "" others "${others}:${ARG_WINDOW_TESTS}")
    endif()
    set(filter "*")
    if(others)
        set(filter "-${others}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
                         PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# A whole source file of the Linux suite that is not built for Windows, listed as one disabled test.
function(boomcurl_not_on_windows name reason)
    add_test(NAME "not_on_windows.${name}" COMMAND ${CMAKE_COMMAND} -E echo "${reason}")
    string(REPLACE " " "_" reason "${reason}")
    set_tests_properties("not_on_windows.${name}" PROPERTIES DISABLED TRUE LABELS "not-on-windows:${reason}")
endfunction()

add_library(boomcurl_testmain STATIC support/TestMain.cpp support/RunProcessWindows.cpp support/Messages.cpp)
target_link_libraries(boomcurl_testmain PUBLIC GTest::gtest PRIVATE boomcurl_juce)
target_compile_options(boomcurl_testmain PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/support/WindowsCompat.h)

# ---- The engine's components, headless ------------------------------------------------------------
add_executable(boomcurl_engine_tests engine/SplitterTest.cpp engine/FilterComponentsTest.cpp
                                     engine/OversamplerTest.cpp engine/AlignmentTest.cpp
                                     engine/FoldShaperTest.cpp engine/FoldEngineTest.cpp
                                     engine/VectorClonesTest.cpp)
target_link_libraries(boomcurl_engine_tests PRIVATE boomcurl_engine boomcurl_testmain)
target_include_directories(boomcurl_engine_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
boomcurl_warnings(boomcurl_engine_tests)
boomcurl_windows_tests(boomcurl_engine_tests)
# Once more on the plain paths only (Wine hands the variable to the program).
add_test(NAME plain_paths.engine_tests COMMAND boomcurl_engine_tests)
set_tests_properties(plain_paths.engine_tests PROPERTIES ENVIRONMENT BOOMCURL_PLAIN_PATHS=1)

# ---- The processor, session, host state, presets and hostile input ---------------------------------
add_executable(boomcurl_tests
    unit/ParametersTest.cpp
    unit/ProcessorTest.cpp
    unit/AudioPathTest.cpp
    unit/SessionTest.cpp
    unit/StateTest.cpp
    unit/PresetLibraryTest.cpp
    unit/HostileInputTest.cpp
    unit/ModeSwitchTest.cpp
    windows/PlacesTest.cpp)
target_link_libraries(boomcurl_tests PRIVATE BoomCurl boomcurl_testmain)
target_include_directories(boomcurl_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(boomcurl_tests PRIVATE BOOMCURL_FUZZ_DIR="${fuzz_dir}")
boomcurl_warnings(boomcurl_tests)
boomcurl_windows_tests(boomcurl_tests NOT_ON_WINDOWS
    "HostileInput.ShowingThePresetsFolderLeavesNoZombie"
    "stands in for the Linux desktop's xdg-open and counts zombies in /proc"
    "PresetLibrary.DeleteKeepsTheSoundAndGoesToTheTrash"
    "reads the freedesktop.org trash's records (WindowsPlaces.DeletedPresetGoesToTheRecycleBin tests the Recycle Bin)"
    "PresetLibrary.FailuresLeaveEverythingAsItWas"
    "Wine's ReplaceFile moves a folder standing where the preset goes aside, where Windows refuses")
boomcurl_not_on_windows(RealtimeSafety_allocation_and_lock_counter
    "counts allocations by replacing glibc's malloc and locks by wrapping pthread_mutex_lock at link time")
boomcurl_not_on_windows(ThreadSafety_FFTW_threads_library
    "looks for FFTW's shared threads library, which on Windows is linked into the module with FFTW itself")
boomcurl_not_on_windows(RenderTool_and_RenderFiles_as_programs
    "drive the renderer through POSIX process, signal, symbolic-link and resource-limit calls")

# ---- Every input the fuzz targets found trouble with, and their seeds -------------------------------
add_executable(boomcurl_fuzz_regressions fuzz/RegressionMain.cpp fuzz/FuzzStateBlock.cpp fuzz/FuzzSessionTree.cpp
                                         fuzz/FuzzPresetFile.cpp)
set_source_files_properties(fuzz/FuzzStateBlock.cpp PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=fuzzStateBlock)
set_source_files_properties(fuzz/FuzzSessionTree.cpp PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=fuzzSessionTree)
set_source_files_properties(fuzz/FuzzPresetFile.cpp PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=fuzzPresetFile)
target_link_libraries(boomcurl_fuzz_regressions PRIVATE BoomCurl boomcurl_testmain)
target_compile_definitions(boomcurl_fuzz_regressions PRIVATE BOOMCURL_FUZZ_DIR="${fuzz_dir}")
boomcurl_warnings(boomcurl_fuzz_regressions)
boomcurl_windows_tests(boomcurl_fuzz_regressions)

# ---- Shared visuals, headless: menus, fonts, logo glow ------------------------------------------------
add_executable(boomcurl_ui_tests ui/LookAndFeelTest.cpp ui/LogoGlowTest.cpp)
target_link_libraries(boomcurl_ui_tests PRIVATE boomcurl_ui boomcurl_testmain)
target_include_directories(boomcurl_ui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
boomcurl_warnings(boomcurl_ui_tests)
boomcurl_windows_tests(boomcurl_ui_tests)

# ---- The committed panel art against its table --------------------------------------------------------
boomcurl_windows_path(art_dir "${PROJECT_SOURCE_DIR}/resources/art")
add_executable(boomcurl_art_tests art/ArtTest.cpp)
target_link_libraries(boomcurl_art_tests PRIVATE boomcurl_juce boomcurl_testmain)
target_include_directories(boomcurl_art_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(boomcurl_art_tests PRIVATE BOOMCURL_ART_DIR="${art_dir}")
boomcurl_warnings(boomcurl_art_tests)
boomcurl_windows_tests(boomcurl_art_tests)

# ---- The panel's parts headless: artwork, cached pictures, disc motion and rendering, help texts --------
file(GLOB panel_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/panel/*.cpp)
add_executable(boomcurl_panel_tests ${panel_test_sources})
target_link_libraries(boomcurl_panel_tests PRIVATE BoomCurl boomcurl_testmain)
target_include_directories(boomcurl_panel_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(boomcurl_panel_tests PRIVATE BOOMCURL_ART_DIR="${art_dir}")
boomcurl_warnings(boomcurl_panel_tests)
boomcurl_windows_tests(boomcurl_panel_tests)

boomcurl_not_on_windows(Soak_long_runs
    "minutes of audio per case: the stage keeps to its time budget, and the soak's engine and processor code is the code the Linux stage soaks")

# ---- The built VST3 module through the framework's own VST3 hosting, built for Windows ----------------
boomcurl_add_juce_library(boomcurl_hostjuce
    MODULES juce::juce_audio_processors juce::juce_audio_formats
    DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_MODAL_LOOPS_PERMITTED=1)
add_executable(boomcurl_hosttests host/Vst3HostTest.cpp host/HostileStateHostTest.cpp host/ReopenHostTest.cpp
                                  windows/HostTest.cpp host/HostTestMain.cpp support/RunProcessWindows.cpp
                                  ${PROJECT_SOURCE_DIR}/ui/WindowSystem.cpp)
target_link_libraries(boomcurl_hosttests PRIVATE boomcurl_hostjuce GTest::gtest)
target_include_directories(boomcurl_hosttests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
target_compile_options(boomcurl_hosttests PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/support/WindowsCompat.h)
# The framework's VST3 host finds a Windows module when given the DLL inside the bundle (given the bundle
# folder, it finds nothing). These tests also run on the installer's copy (BOOMCURL_INSTALLED_VST3_MODULE).
target_compile_definitions(boomcurl_hosttests PRIVATE
    BOOMCURL_VST3_BUNDLE="${vst3_module_path}"
    BOOMCURL_READS_INSTALLED_MODULE=1
    BOOMCURL_FUZZ_DIR="${fuzz_dir}"
    BOOMCURL_RENDER_EXE="${render_exe}"
    BOOMCURL_REFERENCE_DIR="${reference_dir}")
add_dependencies(boomcurl_hosttests BoomCurl_VST3 boomcurl-render)
boomcurl_warnings(boomcurl_hosttests)
boomcurl_windows_tests(boomcurl_hosttests WINDOW_TESTS "WindowsHost.Editor*")
boomcurl_not_on_windows(Lv2Host_and_Ardour "LV2 and Ardour's hosts are built for Linux only")

# ---- The editor under Wine: real input through the system's queue, pictures read from the screen, the
# screenshot tool against the Linux build's shots ----------------------------------------------------------
add_executable(boomcurl_editor_tests windows/EditorTest.cpp editor/ShotToolTest.cpp)
target_link_libraries(boomcurl_editor_tests PRIVATE BoomCurl boomcurl_testmain)
target_include_directories(boomcurl_editor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(boomcurl_editor_tests PRIVATE BOOMCURL_SHOT_EXE="${shot_exe}"
                                                         BOOMCURL_REFERENCE_DIR="${reference_dir}")
add_dependencies(boomcurl_editor_tests boomcurl-shot)
boomcurl_warnings(boomcurl_editor_tests)
boomcurl_windows_tests(boomcurl_editor_tests WINDOW_TESTS "*" PROPERTIES LABELS editor NOT_ON_WINDOWS
    "ShotTool.BadInputIsOneSentenceAndExitCodeTwo"
    "ends with a sentence about the X display at DISPLAY, which Windows programs do not use")
boomcurl_not_on_windows(BareXServerShot "an X server without a window manager's atoms: X11 only")
