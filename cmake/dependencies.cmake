# TinyXML, zlib, libdeflate and GoogleTest: Debian's packages natively, Debian's source packages
# (fetched by tools/setup.sh) compiled for Windows.
if(WIN32)
  set(_tinyxml "${ZEP_DEPS}/tinyxml")
  add_library(tinyxml STATIC ${_tinyxml}/tinyxml.cpp ${_tinyxml}/tinystr.cpp ${_tinyxml}/tinyxmlerror.cpp
                             ${_tinyxml}/tinyxmlparser.cpp)
  target_include_directories(tinyxml SYSTEM PUBLIC ${_tinyxml})
  target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
  target_compile_options(tinyxml PRIVATE -w)

  set(_deflate "${ZEP_DEPS}/libdeflate")
  file(GLOB _deflate_sources ${_deflate}/lib/*.c ${_deflate}/lib/x86/*.c)
  add_library(deflate STATIC ${_deflate_sources})
  target_include_directories(deflate SYSTEM PUBLIC ${_deflate} PRIVATE ${_deflate}/lib)
  target_compile_options(deflate PRIVATE -w -O2)

  find_library(ZLIB_STATIC NAMES libz.a z REQUIRED)
  add_library(zlib INTERFACE)
  target_link_libraries(zlib INTERFACE ${ZLIB_STATIC})

  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZEP_GTEST GTest::gtest GTest::gtest_main)
  if(NOT TARGET GTest::gtest)
    set(ZEP_GTEST gtest gtest_main)
  endif()
else()
  find_path(TINYXML_INCLUDE tinyxml.h REQUIRED)
  find_library(TINYXML_LIBRARY tinyxml REQUIRED)
  add_library(tinyxml INTERFACE)
  target_include_directories(tinyxml SYSTEM INTERFACE ${TINYXML_INCLUDE})
  target_link_libraries(tinyxml INTERFACE ${TINYXML_LIBRARY})
  target_compile_definitions(tinyxml INTERFACE TIXML_USE_STL)

  find_library(DEFLATE_LIBRARY deflate REQUIRED)
  add_library(deflate INTERFACE)
  target_link_libraries(deflate INTERFACE ${DEFLATE_LIBRARY})

  find_package(ZLIB REQUIRED)
  add_library(zlib INTERFACE)
  target_link_libraries(zlib INTERFACE ZLIB::ZLIB)

  find_package(GTest REQUIRED)
  set(ZEP_GTEST GTest::gtest GTest::gtest_main)
endif()
find_package(Threads REQUIRED)

# nlohmann-json, header-only, from Debian's package for every build. The Windows builds see its
# own folder only, linked into the build tree: the host's /usr/include as a whole holds headers
# of the host's C library that must not stand in for mingw's.
find_path(NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
if(WIN32)
  set(_json_include ${CMAKE_BINARY_DIR}/third-party-include)
  file(MAKE_DIRECTORY ${_json_include})
  file(CREATE_LINK ${NLOHMANN_JSON_INCLUDE}/nlohmann ${_json_include}/nlohmann SYMBOLIC)
  set(NLOHMANN_JSON_INCLUDE ${_json_include})
endif()
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE})
