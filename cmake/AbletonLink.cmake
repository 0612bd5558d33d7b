# Ableton Link: Debian's header-only library (ableton-link-dev, with the
# standalone asio of libasio-dev), the same headers for the Linux and the
# Windows build. Only those two trees are put on the include path, through
# links in the build folder, so a cross build does not see the rest of the
# system's /usr/include.
set(VELKA_LINK_HEADERS /usr/include CACHE PATH "Where ableton/Link.hpp and asio.hpp are")
set(velkaLinkInclude ${CMAKE_BINARY_DIR}/ableton-link-include)
foreach(entry ableton asio asio.hpp)
  if(NOT EXISTS ${VELKA_LINK_HEADERS}/${entry})
    message(FATAL_ERROR "Ableton Link: ${VELKA_LINK_HEADERS}/${entry} is missing (scripts/setup installs ableton-link-dev and libasio-dev)")
  endif()
  file(MAKE_DIRECTORY ${velkaLinkInclude})
  file(CREATE_LINK ${VELKA_LINK_HEADERS}/${entry} ${velkaLinkInclude}/${entry} SYMBOLIC)
endforeach()

add_library(velka_ableton_link INTERFACE)
target_include_directories(velka_ableton_link SYSTEM INTERFACE ${velkaLinkInclude})
if(WIN32)
  # Link names some Windows headers as they are spelled on Windows; MinGW's
  # are all lower case, and a cross build's file system minds the case.
  foreach(header WS2tcpip.h WinSock2.h Windows.h)
    string(TOLOWER ${header} lower)
    file(WRITE ${velkaLinkInclude}/${header} "#include <${lower}>\n")
  endforeach()
  target_compile_definitions(velka_ableton_link INTERFACE LINK_PLATFORM_WINDOWS=1)
  target_link_libraries(velka_ableton_link INTERFACE ws2_32 iphlpapi winmm)
else()
  target_compile_definitions(velka_ableton_link INTERFACE LINK_PLATFORM_UNIX=1 LINK_PLATFORM_LINUX=1)
  target_link_libraries(velka_ableton_link INTERFACE Threads::Threads)
endif()
