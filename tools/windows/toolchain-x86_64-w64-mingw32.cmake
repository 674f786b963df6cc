# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers.
# Used for Allegro itself (tools/windows/build_allegro.sh) and for the game;
# the game also passes -DBOLVEX_ALLEGRO_PREFIX=<the Allegro built by that script>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(bolvex_windows_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${bolvex_windows_triple}-gcc)
set(CMAKE_CXX_COMPILER ${bolvex_windows_triple}-g++)
set(CMAKE_RC_COMPILER ${bolvex_windows_triple}-windres)

# Host programs come from the host; libraries and headers only from the
# cross environment and the Allegro built for it, never from Linux's own.
set(CMAKE_FIND_ROOT_PATH /usr/${bolvex_windows_triple})
if(BOLVEX_ALLEGRO_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${BOLVEX_ALLEGRO_PREFIX})
  # Only the Windows allegro.pc, not Linux's.
  set(ENV{PKG_CONFIG_LIBDIR} ${BOLVEX_ALLEGRO_PREFIX}/lib/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BOLVEX_ALLEGRO_PREFIX)
