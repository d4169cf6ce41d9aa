# One interface target carries warnings and, when asked for, the sanitizers; every target links it.
add_library(tessel_options INTERFACE)
target_compile_features(tessel_options INTERFACE cxx_std_20)
target_compile_options(tessel_options INTERFACE -Wall -Wextra)

# Our own builds (scripts, CI) turn warnings into errors; a user's plain build must not fail on a compiler's
# false warning, so the option is off by default.
option(TESSEL_WERROR "Treat compiler warnings as errors" OFF)
if(TESSEL_WERROR)
    target_compile_options(tessel_options INTERFACE -Werror)
endif()
# GCC 12 warns falsely about overlapping copies inside std::string's operator+ when optimising
# (GCC bug 105329); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(tessel_options INTERFACE -Wno-restrict)
endif()

option(TESSEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TESSEL_SANITIZE)
    target_compile_options(tessel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                    -fno-sanitize-recover=undefined)
    target_link_options(tessel_options INTERFACE -fsanitize=address,undefined)
endif()

option(TESSEL_TSAN "Build with ThreadSanitizer (migrations run on a worker thread in the wizard)" OFF)
if(TESSEL_TSAN)
    if(TESSEL_SANITIZE)
        message(FATAL_ERROR "TESSEL_TSAN and TESSEL_SANITIZE cannot be combined")
    endif()
    target_compile_options(tessel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tessel_options INTERFACE -fsanitize=thread)
endif()

# Adds a static library made of every .cpp below the calling folder (backend folders included).
function(tessel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    if(NOT ARG_SOURCES)
        # A layer with headers only so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE tessel_options ${ARG_LINK})
        return()
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC tessel_options ${ARG_LINK})
endfunction()

# Adds one GoogleTest executable of every .cpp in the calling folder and registers its tests with CTest.
function(tessel_test name)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE tessel_options ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
    # Shared test helpers: #include "support/TempFolder.h".
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE TESSEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TESSEL_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures"
                                               TESSEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60)
endfunction()
