# Included by the root CMakeLists.txt before any target: what every target of the
# game, its tools and its tests shares.

# --- The version, written once in project(), and what goes with it

# The game's reverse-DNS id: the desktop entry, the AppStream metadata, the window's class.
set(BOLVEX_APP_ID org.bolvex.bolvex)
# The day this version was released, for the AppStream metadata (the Debian
# changelog's top entry must carry the same day; the package test checks it).
set(BOLVEX_RELEASE_DATE 2026-12-15)

# The version the game names itself by, on its screens and to the other side
# of a network match: the project's. A test build may be given another, to
# show two versions turning each other away; nothing else may.
set(BOLVEX_TEST_VERSION "" CACHE STRING
    "Another version for the game to name itself by, for a test build only (empty: the project's)")
if(BOLVEX_TEST_VERSION)
  set(BOLVEX_VERSION_TEXT ${BOLVEX_TEST_VERSION})
else()
  set(BOLVEX_VERSION_TEXT ${PROJECT_VERSION})
endif()

# BOLVEX_VERSION (and its parts) and BOLVEX_APP_ID for the game's own code, on
# every target's include path: #include "bolvex_version.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/bolvex_version.h.in
               ${CMAKE_BINARY_DIR}/generated/bolvex_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

# --- Hardening and reproducible builds

if(WIN32)
  # The hardening flags are the toolchain file's, which Allegro's own build
  # shares. The link map names every library and object linked into the exe:
  # tools/windows/licences.py writes the zip's LICENSE.txt from it.
  add_link_options("LINKER:-Map=${CMAKE_BINARY_DIR}/$<TARGET_PROPERTY:NAME>.map")
elseif(NOT BOLVEX_FUZZ)
  # Debian's build flags, as a Debian package build takes them, with every
  # hardening feature on: fortify, stack protector, relro with bindnow, PIE
  # (the compiler's default). Less their -g -O2: optimising is the build type's
  # choice, and the package ships stripped. The source folder is mapped to "."
  # in whatever the compiler records (dpkg-buildflags takes it from the
  # working folder). The fuzz build, clang's with sanitizers, takes none of this.
  find_program(BOLVEX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${BOLVEX_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(deb_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  add_compile_options(${deb_CPPFLAGS} ${deb_CXXFLAGS})
  add_link_options(${deb_LDFLAGS})

  # Two that hardening-check looks for and Debian 12's defaults leave out, where
  # the compiler has them (-fcf-protection is x86's).
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "BOLVEX_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()
  # The control-flow marks (IBT, SHSTK) reach the executable only when every
  # object linked carries them, and Debian 12's C start files carry none: the
  # linker is told the executable has them, as its own code does. They only
  # take effect where the C library and every library loaded carry them too.
  if(BOLVEX_HAS_fcf_protection)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "LINKER:-z,ibt,-z,shstk" BOLVEX_HAS_CET_MARKS)
    if(BOLVEX_HAS_CET_MARKS)
      add_link_options("LINKER:-z,ibt,-z,shstk")
    endif()
  endif()
endif()

# The build folder is mapped away too, wherever it is (given after the source
# folder's mapping, this one wins for the files under it).
if(NOT BOLVEX_FUZZ)
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endif()
