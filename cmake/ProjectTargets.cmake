# Helpers shared by every folder's CMakeLists.txt.

# lk_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [QT [SANITIZE]])
# One GoogleTest executable, its cases registered with CTest one by one.
# QT: the test needs a QApplication (offscreen platform by default); skipped
# in builds without Qt. SANITIZE: a Qt test that sanitizer builds
# (LK_SANITIZE) build and run too; they skip the other Qt tests, to stay short,
# and keep the ones whose objects live across threads.
function(lk_add_test name)
    cmake_parse_arguments(T "QT;SANITIZE" "" "SOURCES;LIBRARIES" ${ARGN})
    if(T_QT AND NOT LK_WITH_QT)
        return()  # a build without Qt runs the core tests only
    endif()
    if(T_QT AND LK_SANITIZE AND NOT T_SANITIZE)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    set_property(GLOBAL APPEND PROPERTY LK_TEST_PROGRAMS ${name})
    target_link_libraries(${name} PRIVATE ${T_LIBRARIES})
    lk_uses_qt(uses_qt ${T_LIBRARIES})
    if(T_QT)
        lk_test_compile_setup(${name} test_headers_qt)
    elseif(uses_qt)
        lk_test_compile_setup(${name} test_headers_core_qt)
    else()
        lk_test_compile_setup(${name} test_headers_core)
    endif()
    target_compile_definitions(${name} PRIVATE
        LK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        PROPERTIES TIMEOUT 300)
endfunction()

# How every test program is compiled. Unoptimised (-O0) in every build type:
# test code checks results, the code under test comes optimised from its
# libraries, and a test file compiles in about half the time of -O2.
# Precompiled headers: GoogleTest and, for the window tests, the common
# QtWidgets headers are parsed once per build (by the targets test_headers_core
# and test_headers_qt, see lk_add_test_header_owners) instead of once per test
# file, most of a test file's compile time at -O0. GCC takes a precompiled
# header only where the compile flags and macros it depends on match and else
# reads the headers themselves: a mismatch costs time, never correctness.
function(lk_test_compile_setup name owner)
    target_compile_options(${name} PRIVATE -O0)
    # -fPIE for all (the compiler's default here; the ones linking Qt get it
    # explicitly, and the headers need the same setting); no moc: test files
    # declare no Qt objects of their own; each test file compiled on its own
    # also where a build joins the library files (CMAKE_UNITY_BUILD).
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON AUTOMOC OFF UNITY_BUILD OFF)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
    if(owner STREQUAL "test_headers_qt")
        target_link_libraries(${name} PRIVATE test_support_qt)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(owner STREQUAL "test_headers_core_qt")
        target_link_libraries(${name} PRIVATE Qt6::Core)  # its compile flags (-fPIC)
    endif()
    if(NOT name STREQUAL owner)
        target_precompile_headers(${name} REUSE_FROM ${owner})
    endif()
endfunction()

# lk_uses_qt(<out> <targets...>): whether compiling against the targets brings
# Qt's compile flags (a Qt target among them or among what they pass on).
function(lk_uses_qt out)
    set(pending ${ARGN})
    set(seen "")
    while(pending)
        list(POP_FRONT pending target)
        if(target MATCHES "^Qt6::")
            set(${out} ON PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${target} OR target IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${target})
        get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
        if(passed)
            foreach(library IN LISTS passed)
                if(NOT library MATCHES "^\\$<")  # $<LINK_ONLY:...> passes no flags
                    list(APPEND pending ${library})
                endif()
            endforeach()
        endif()
    endwhile()
    set(${out} OFF PARENT_SCOPE)
endfunction()

# The owners of the test programs' precompiled headers (never run; built as a
# dependency of the test programs that reuse their headers): GoogleTest for
# the core tests, the same for core tests whose libraries bring Qt's compile
# flags, and GoogleTest with QtWidgets for the window tests. They define
# no macro a test program defines differently (GCC would refuse the header):
# no test data folder, and no Qt6::Test, whose QT_TESTCASE_BUILDDIR names each
# test's folder; <QTest> is therefore not among the headers.
function(lk_add_test_header_owners)
    set(standard <algorithm> <atomic> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
        <fstream> <functional> <limits> <memory> <random> <sstream> <string> <vector>)
    add_executable(test_headers_core EXCLUDE_FROM_ALL support/test_headers.cpp)
    lk_test_compile_setup(test_headers_core test_headers_core)
    target_precompile_headers(test_headers_core PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> ${standard})
    if(LK_WITH_QT)
        add_executable(test_headers_core_qt EXCLUDE_FROM_ALL support/test_headers.cpp)
        lk_test_compile_setup(test_headers_core_qt test_headers_core_qt)
        target_precompile_headers(test_headers_core_qt PRIVATE
            <gtest/gtest.h> <gmock/gmock.h> ${standard})
        add_executable(test_headers_qt EXCLUDE_FROM_ALL support/test_headers.cpp)
        lk_test_compile_setup(test_headers_qt test_headers_qt)
        target_precompile_headers(test_headers_qt PRIVATE
            <gtest/gtest.h> <gmock/gmock.h> ${standard}
            <QApplication> <QCheckBox> <QComboBox> <QImage> <QLabel> <QLineEdit>
            <QPainter> <QPushButton> <QString> <QWidget>)
    endif()
endfunction()
