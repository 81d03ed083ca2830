# The stand-in's sources, a file pair a concern (tests/standin/standin.h says which); the host
# tests and the fuzz targets each build them into a library of their own.
set(OSTRELL_STANDIN_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/call_record.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_world.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_system.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_registry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_shell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_packages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_profile_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_heap.cpp)
