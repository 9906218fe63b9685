# Libraries of the Windows build (mingw-w64, see mingw-w64-x86_64.cmake), as the targets that the
# Linux build finds on the system:
#   - Boost and fmt from Debian's headers, through a folder that holds only those two (the whole
#     system include folder would bring glibc's headers before mingw's own C library);
#     Boost.JSON and Boost.URL compiled in one source file, fmt header-only;
#   - OpenSSL and zlib as static libraries that scripts/build-windows builds from Debian's sources
#     into TOVRA_WINDOWS_DEPS;
#   - GoogleTest from Debian's sources (/usr/src/googletest), for the tests.

set(TOVRA_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix"
    CACHE PATH "Prefix of the OpenSSL and zlib libraries built for Windows")
set(TOVRA_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where Debian's Boost and fmt headers are")

set(headers "${CMAKE_BINARY_DIR}/deps/include")
file(MAKE_DIRECTORY "${headers}")
foreach(dir boost fmt)
  if(NOT EXISTS "${TOVRA_HOST_INCLUDE_DIR}/${dir}")
    message(FATAL_ERROR "${TOVRA_HOST_INCLUDE_DIR}/${dir} is missing (libboost1.81-dev, libfmt-dev)")
  endif()
  if(NOT EXISTS "${headers}/${dir}")
    file(CREATE_LINK "${TOVRA_HOST_INCLUDE_DIR}/${dir}" "${headers}/${dir}" SYMBOLIC)
  endif()
endforeach()

# tovra.exe's icon and version information (packaging/windows).
enable_language(RC)

# Windows 10 and later; no min/max macros from windows.h.
set(TOVRA_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)

add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${headers}"
  INTERFACE_COMPILE_DEFINITIONS "${TOVRA_WINDOWS_DEFINITIONS};BOOST_ALL_NO_LIB"
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

add_library(tovra_boost_sources STATIC "${CMAKE_CURRENT_LIST_DIR}/windows/boost_sources.cpp")
target_link_libraries(tovra_boost_sources PUBLIC Boost::headers)
add_library(Boost::json ALIAS tovra_boost_sources)
add_library(Boost::url ALIAS tovra_boost_sources)

add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${headers}"
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

foreach(lib ssl crypto z)
  if(NOT EXISTS "${TOVRA_WINDOWS_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "${TOVRA_WINDOWS_DEPS}/lib/lib${lib}.a is missing: scripts/build-windows "
                        "builds it")
  endif()
endforeach()
add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${TOVRA_WINDOWS_DEPS}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVRA_WINDOWS_DEPS}/include"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32")
add_library(OpenSSL::SSL STATIC IMPORTED GLOBAL)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION "${TOVRA_WINDOWS_DEPS}/lib/libssl.a"
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
set_target_properties(ZLIB::ZLIB PROPERTIES
  IMPORTED_LOCATION "${TOVRA_WINDOWS_DEPS}/lib/libz.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TOVRA_WINDOWS_DEPS}/include")

if(TOVRA_BUILD_TESTS)
  set(TOVRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${TOVRA_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
endif()
