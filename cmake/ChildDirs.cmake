# Adds every listed folder (relative to the current source folder) that has a CMakeLists.txt, and
# recursively every such child folder of it. Folders appear as code arrives; a layer adds its files
# to the core library with target_sources() in its own CMakeLists.txt.
#
# P2Q_SKIP_DIRS (a list of folder names) leaves folders out, for building one layer while another
# is being worked on.
set(P2Q_SKIP_DIRS "" CACHE STRING "Folder names to leave out of the build")

function(p2q_add_child_dirs)
  foreach(dir IN LISTS ARGN)
    if(dir IN_LIST P2Q_SKIP_DIRS)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every immediate child folder that has a CMakeLists.txt, in name order.
function(p2q_add_all_child_dirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST P2Q_SKIP_DIRS)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
