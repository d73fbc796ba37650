# Helpers shared by every folder: one library per folder, one test binary per test file group.

# One precompiled header shared by the Qt-heavy targets. A target that reuses it links the same
# Qt modules so that its compile definitions match and GCC accepts the header.
set(VELMORA_PCH_QT Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Svg)
file(WRITE ${CMAKE_BINARY_DIR}/velmora_pch.cpp "// owner of the shared precompiled header\n")
add_library(velmora_pch STATIC ${CMAKE_BINARY_DIR}/velmora_pch.cpp)
target_link_libraries(velmora_pch PUBLIC ${VELMORA_PCH_QT})
target_precompile_headers(velmora_pch PRIVATE
    <QString> <QStringList> <QByteArray> <QVariant> <QObject> <QPointer> <QTimer>
    <QJsonObject> <QJsonArray> <QJsonValue> <QJsonDocument> <QDir> <QFile> <QImage>
    <QColor> <QRectF> <QPointF> <QSizeF> <QPainter> <functional> <memory> <vector>
    <string> <map> <mutex>)

# The .cpp (or .h) files under the calling folder, recursively, leaving out subfolders that are
# targets of their own (they have a CMakeLists.txt).
function(velmora_folder_files out pattern)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${own})
    get_filename_component(sub ${list} DIRECTORY)
    list(FILTER files EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# velmora_library(NAME [PCH] DEPS dep...): builds every .cpp of the calling folder
# (recursively, but not subfolders with their own CMakeLists.txt) into a static library whose
# include root is src/.
function(velmora_library name)
  cmake_parse_arguments(ARG "PCH" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    velmora_folder_files(srcs "*.cpp")
  endif()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    # A folder with no code yet still gives a target that others can link.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  velmora_folder_files(hdrs "*.h")
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_PCH)
    velmora_use_pch(${name})
  endif()
endfunction()

function(velmora_use_pch target)
  target_link_libraries(${target} PRIVATE ${VELMORA_PCH_QT})
  target_precompile_headers(${target} REUSE_FROM velmora_pch)
endfunction()

# velmora_test(NAME SOURCES a.cpp b.cpp DEPS lib...): a GoogleTest binary with the shared
# test main (QApplication, numeric locale, a fresh VELMORA_HOME).
function(velmora_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_test_main ${ARG_DEPS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The test main picks the offscreen platform; the tree's folders reach tests as definitions.
  target_compile_definitions(${name} PRIVATE VELMORA_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             VELMORA_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Each test carries its folder under tests/ as a label ("kit/core", "download"), so a run can
  # pick layers: the sanitizer runs take the lower libraries only.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  # Listing a test program's tests under a sanitizer on a busy machine has taken 3 s of the
  # default 5; a listing that times out fails the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${folder}")
endfunction()

# Adds every listed subfolder of the calling folder that has a CMakeLists.txt.
function(velmora_add_present_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# velmora_test_folder(NAME DEPS lib...): one test binary from every .cpp of the calling folder
# (recursively, but not subfolders with their own CMakeLists.txt); nothing when the folder has no
# tests yet.
function(velmora_test_folder name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
  velmora_folder_files(srcs "*.cpp")
  if(NOT srcs)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  velmora_test(${name} SOURCES ${srcs} DEPS ${ARG_DEPS} velmora_test_support TIMEOUT ${ARG_TIMEOUT})
  velmora_use_pch(${name})
endfunction()
