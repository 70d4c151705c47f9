# The libraries a Windows build links, as targets of the names the Linux build gets from pkg-config. They
# are the static libraries scripts/windows-deps.sh cross-builds from Debian's source packages (and Debian's
# MinGW zlib), installed into one folder: BOOMCURL_WINDOWS_DEPS (from the toolchain file).
if(NOT BOOMCURL_WINDOWS_DEPS OR NOT EXISTS "${BOOMCURL_WINDOWS_DEPS}/lib/libfftw3f.a")
    message(FATAL_ERROR "BOOMCURL_WINDOWS_DEPS must name the folder scripts/windows-deps.sh prints")
endif()

function(boomcurl_windows_library target)
    add_library(${target} INTERFACE IMPORTED)
    list(TRANSFORM ARGN PREPEND "${BOOMCURL_WINDOWS_DEPS}/lib/lib")
    list(TRANSFORM ARGN APPEND ".a")
    # Full paths: beside a static library the linker would otherwise take a DLL's import library.
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${BOOMCURL_WINDOWS_DEPS}/include"
                                               INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

# libFLAC (static: FLAC__NO_DLL); Ogg Vorbis is not built for Windows, and the framework's reader and
# writer for it are left out (every framework library of cmake/JuceLibrary.cmake is compiled with this).
set(BOOMCURL_PLATFORM_DEFINITIONS JUCE_USE_OGGVORBIS=0)
boomcurl_windows_library(PkgConfig::BOOMCURL_CODECS FLAC)
set_property(TARGET PkgConfig::BOOMCURL_CODECS PROPERTY INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)
boomcurl_windows_library(PkgConfig::BOOMCURL_FFTW fftw3f)
# libpng and libjpeg for the framework's image formats, zlib for them and for the framework's zip streams.
boomcurl_windows_library(BoomCurl::images png16 jpeg z)
set(BOOMCURL_IMAGE_LIBRARIES BoomCurl::images)
# The renderer's loudness meter.
boomcurl_windows_library(PkgConfig::BOOMCURL_EBUR128 ebur128)
# Google Benchmark for the engine's benchmarks (static: BENCHMARK_STATIC_DEFINE).
boomcurl_windows_library(benchmark::benchmark benchmark)
set_property(TARGET benchmark::benchmark PROPERTY INTERFACE_COMPILE_DEFINITIONS BENCHMARK_STATIC_DEFINE)
set_property(TARGET benchmark::benchmark APPEND PROPERTY INTERFACE_LINK_LIBRARIES shlwapi)
