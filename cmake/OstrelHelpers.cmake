# Precompiled headers. The Qt and standard headers that most units include are
# compiled once per kind of unit and reused by every target of that kind (the
# targets share their compile flags, which a reused header needs):
#   ostrel_pch_core  computation and file-format libraries (Qt Core/Gui)
#   ostrel_pch_ui    dialog and window libraries and the programs (Qt Widgets)
#   ostrel_pch_test  the test executables (GoogleTest and Qt Widgets)
# Each donor is a tiny library of one empty unit; the others take its header with
# REUSE_FROM. ccache caches units built on a precompiled header only with
# sloppiness pch_defines,time_macros, which the compiler launcher sets below.
set(OSTREL_PCH_CORE
  <algorithm> <cmath> <cstdint> <cstring> <functional> <limits> <memory> <optional>
  <string> <vector>
  <QByteArray> <QColor> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QImage>
  <QList> <QLocale> <QPainter> <QString> <QStringList> <QVariant>)
set(OSTREL_PCH_UI ${OSTREL_PCH_CORE}
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
  <QMessageBox> <QPushButton> <QSpinBox> <QVBoxLayout> <QWidget>)
set(OSTREL_PCH_TEST ${OSTREL_PCH_UI} <gtest/gtest.h> <QTemporaryDir> <QCoreApplication>)

# Test code is compiled at -O1 with line tables only (-g1) in the RelWithDebInfo
# build: it runs briefly, the code under test keeps the build's own flags, and
# this halves the compile time of the GoogleTest-heavy test units. Stack traces
# of the sanitizers still name files and lines.
set(OSTREL_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O1> $<$<CONFIG:RelWithDebInfo>:-g1>)

function(ostrel_pch_donor name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Holds the precompiled header that other targets reuse.\n")
  endif()
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# ostrel_use_pch(TARGET KIND): KIND is core, ui or test.
function(ostrel_use_pch target kind)
  if(OSTREL_PCH AND TARGET ostrel_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM ostrel_pch_${kind})
  endif()
endfunction()

# ostrel_library(NAME [UI] LIBS ...): a static library from every .cpp/.h in the
# current folder (or its ui/ subfolder when UI is given). Globbing keeps the
# folder's CMakeLists stable while units are added.
function(ostrel_library name)
  cmake_parse_arguments(ARG "UI" "DIR" "LIBS" ${ARGN})
  if(ARG_DIR)
    set(dir ${ARG_DIR})
  elseif(ARG_UI)
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  else()
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  if(sources)
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    # Units that link Qt Widgets take the header with the widget classes.
    if("Qt6::Widgets" IN_LIST ARG_LIBS)
      ostrel_use_pch(${name} ui)
    else()
      ostrel_use_pch(${name} core)
    endif()
  else()
    # A folder without units yet still gives a target that dependants can name.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# ostrel_tests(LIBS ...): one GoogleTest executable <folder>_tests built from every
# *_test.cpp in the current folder together with its support/ helpers; linking one
# executable per folder instead of one per file saves most of the link time.
# Each test file is one ctest test, <folder>_<file stem>, that runs the file's
# cases in one process: starting a sanitized process per case cost more than the
# cases themselves. A file listed after ISOLATED instead registers each case as
# <folder>_<file stem>.<suite>.<case> in a process of its own, for cases that
# leave state behind which a later case of the same file must not see.
# Since the files of a folder link together, a file keeps its helper functions,
# classes and fixtures in an anonymous namespace (or gives them names of its own).
# The executable's target name is returned in OSTREL_TEST_TARGET.
function(ostrel_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;ISOLATED" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  set(target ${folder}_tests)
  set(OSTREL_TEST_TARGET ${target} PARENT_SCOPE)
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests} ${helpers})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ostrel_test_main)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${OSTREL_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${target} PRIVATE
    OSTREL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    OSTREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    OSTREL_DATA_DIR="${OSTREL_DATA_DIR}"
    OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  ostrel_use_pch(${target} test)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    # A file's own target name builds the executable that holds its tests.
    if(NOT TARGET ${folder}_${stem})
      add_custom_target(${folder}_${stem})
      add_dependencies(${folder}_${stem} ${target})
    endif()
    # The filter "@<stem>" makes the test main run only that file's tests.
    if(stem IN_LIST ARG_ISOLATED)
      gtest_discover_tests(${target}
        TEST_PREFIX ${folder}_${stem}.
        TEST_FILTER @${stem}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    else()
      add_test(NAME ${folder}_${stem} COMMAND ${target} --gtest_filter=@${stem})
      set_tests_properties(${folder}_${stem} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1200)
    endif()
  endforeach()
endfunction()
