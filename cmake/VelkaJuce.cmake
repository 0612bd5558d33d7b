# JUCE is compiled once, into the static library velka_juce. The module
# targets are linked PRIVATE; their include directories and compile
# definitions are re-exported so the app, its library and every test that
# links velka_juce sees the same configuration without compiling JUCE again.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/WriteIfDifferent.cmake)
if(UNIX AND NOT APPLE)
  include(${CMAKE_CURRENT_LIST_DIR}/JuceIdleTimers.cmake)
endif()

# Debian's JUCE leaves out its bundled zlib, libpng and libjpeg. On Linux the
# system's libraries serve; for Windows static MinGW builds of them are made
# once in the build folder from Debian's source packages.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(VELKA_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "Static MinGW builds of libpng and libjpeg")
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-deps ${VELKA_WINDOWS_DEPS}
                  RESULT_VARIABLE depsResult)
  if(NOT depsResult EQUAL 0)
    message(FATAL_ERROR "scripts/windows-deps failed: ${depsResult}")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELKA_WINDOWS_DEPS}/prefix)
  # zlib's import library would make the program need zlib1.dll.
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(velka_juce STATIC)
target_sources(velka_juce PRIVATE ${CMAKE_CURRENT_LIST_DIR}/velka_juce_anchor.cpp)
target_link_libraries(velka_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
  PUBLIC
    PNG::PNG
    JPEG::JPEG)
target_compile_definitions(velka_juce PRIVATE
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0)

# The audio device types and plug-in formats of each platform (LV2 on Linux
# only, through JUCE's bundled lilv); with MinGW
# also the jpeglib.h shim that JUCE's JPEG loader needs.
if(WIN32)
  target_include_directories(velka_juce BEFORE PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mingw-jpeg)
  target_compile_definitions(velka_juce PRIVATE
    JUCE_WASAPI=1
    JUCE_DIRECTSOUND=1
    JUCE_ASIO=0
    JUCE_PLUGINHOST_VST3=1)
else()
  # JACK audio is our own device type, on the JACK client of our MIDI ports.
  target_compile_definitions(velka_juce PRIVATE
    JUCE_JACK=0
    JUCE_ALSA=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1)
  # The LV2 bundle listing reads manifests with the lilv compiled into JUCE.
  target_link_libraries(velka_juce INTERFACE juce::juce_lilv_headers)
endif()
target_include_directories(velka_juce INTERFACE
  $<TARGET_PROPERTY:velka_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(velka_juce INTERFACE
  $<TARGET_PROPERTY:velka_juce,COMPILE_DEFINITIONS>)

# VST2 hosting through Debian's fst headers (GPL-3, like Velka). JUCE's VST2
# host indexes the flexible arrays `speakers[]` and `events[]` as if they had
# the fixed sizes 8 and 2 of the original headers; with flexible arrays it
# writes past the structs it allocates. So a build-time copy of fst.h gets
# those sizes, under the include path JUCE expects.
find_path(FST_INCLUDE_DIR pluginterfaces/fst/fst.h)
if(FST_INCLUDE_DIR)
  set(velkaFstDir ${CMAKE_BINARY_DIR}/fst)
  file(READ ${FST_INCLUDE_DIR}/pluginterfaces/fst/fst.h fstHeader)
  string(REPLACE "t_fstEvent*events[];" "t_fstEvent*events[2];" fstHeader "${fstHeader}")
  string(REPLACE "t_fstSpeakerProperties speakers[];" "t_fstSpeakerProperties speakers[8];" fstHeader "${fstHeader}")
  if(NOT fstHeader MATCHES "events\\[2\\]" OR NOT fstHeader MATCHES "speakers\\[8\\]")
    message(FATAL_ERROR "fst.h changed its event or speaker arrays; cannot size them for JUCE")
  endif()
  velka_write_if_different(${velkaFstDir}/pluginterfaces/vst2.x/fst.h "${fstHeader}")
  foreach(header aeffect.h aeffectx.h)
    velka_write_if_different(${velkaFstDir}/pluginterfaces/vst2.x/${header} "#pragma once\n#define FST2VST 1\n#include \"fst.h\"\n")
  endforeach()
  target_include_directories(velka_juce PRIVATE ${velkaFstDir})
  target_compile_definitions(velka_juce PRIVATE JUCE_PLUGINHOST_VST=1)
  message(STATUS "VST2 hosting: on, through fst headers in ${FST_INCLUDE_DIR}")
else()
  message(STATUS "VST2 hosting: off (no fst headers; install fst-dev to host VST2 plug-ins)")
endif()

# JUCE's OSC module (the session manager's protocol), compiled on its own:
# added to velka_juce it would change the compile flags of every module.
add_library(velka_juce_osc STATIC ${JUCE_MODULES_DIR}/juce_osc/juce_osc.cpp)
target_link_libraries(velka_juce_osc PUBLIC velka_juce)
