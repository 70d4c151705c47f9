# Compiles a set of JUCE modules once into a static library that other targets link.
# Usage: boomcurl_add_juce_library(<target> MODULES juce::... [DEFINITIONS NAME=VALUE...])
#
# Everything that links the library sees the modules' headers (as system headers, so the framework's
# own warnings stay out of our build logs) and the same configuration macros the modules were built with.
function(boomcurl_add_juce_library target)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})

    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags ${BOOMCURL_IMAGE_LIBRARIES} PkgConfig::BOOMCURL_CODECS
               PkgConfig::BOOMCURL_FFTW)

    target_compile_definitions(${target}
        PRIVATE
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
            JUCE_DSP_USE_STATIC_FFTW=1
            ${BOOMCURL_PLATFORM_DEFINITIONS}
            ${ARG_DEFINITIONS}
        INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)

    target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)

    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Warning flags for the project's own code (never applied to the framework's sources).
function(boomcurl_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic
                                             -Wno-missing-field-initializers)
endfunction()
