# The Windows build's own parts: SQLite compiled from its amalgamation, and under Wine the
# programs that the build and the tests run.
enable_language(C)

# GCC 12's -Wrestrict warns about std::string's own inlined copies (a known false alarm of that
# version, seen only with this compiler's optimisation).
add_compile_options(-Wno-restrict)

set(P2Q_SQLITE_AMALGAMATION_DIR "" CACHE PATH
    "Folder holding SQLite's sqlite3.c and sqlite3.h (scripts/setup-windows-deps.sh puts them in <build>/deps)")
if(NOT EXISTS "${P2Q_SQLITE_AMALGAMATION_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLite's amalgamation is not in P2Q_SQLITE_AMALGAMATION_DIR (\"${P2Q_SQLITE_AMALGAMATION_DIR}\"): "
                      "run scripts/setup-windows-deps.sh and pass -DP2Q_SQLITE_AMALGAMATION_DIR=<build>/deps/sqlite-3.40.1")
endif()

# The options of Debian's own SQLite build that bear on what is written or on what a statement
# means, so that the Windows programs write the same database files as the Linux ones: freed
# content zeroed, recursive triggers, LIKE never matching blobs, the math functions, column
# metadata, and the same limit on bound parameters.
add_library(p2q_sqlite3 STATIC ${P2Q_SQLITE_AMALGAMATION_DIR}/sqlite3.c)
target_include_directories(p2q_sqlite3 SYSTEM PUBLIC ${P2Q_SQLITE_AMALGAMATION_DIR})
target_compile_definitions(p2q_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_SECURE_DELETE
  SQLITE_DEFAULT_RECURSIVE_TRIGGERS
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_TEMP_STORE=1
  SQLITE_DEFAULT_SECTOR_SIZE=4096
  SQLITE_OMIT_LOAD_EXTENSION)
# Third-party code: built with its own defaults, without the project's warnings.
set_target_properties(p2q_sqlite3 PROPERTIES COMPILE_OPTIONS "-w")
add_library(SQLite::SQLite3 ALIAS p2q_sqlite3)

# Under Wine when cross-building: each build folder has its own Wine prefix.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
