# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers.
# Used for Allegro and ENet themselves (tools/windows/build_allegro.sh and
# build_enet.sh) and for the game; the game also passes
# -DBOLVEX_ALLEGRO_PREFIX, -DBOLVEX_ENET_PREFIX and -DBOLVEX_SODIUM_PREFIX, what
# those scripts and build_sodium.sh built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(bolvex_windows_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${bolvex_windows_triple}-gcc)
set(CMAKE_CXX_COMPILER ${bolvex_windows_triple}-g++)
set(CMAKE_RC_COMPILER ${bolvex_windows_triple}-windres)

# Host programs come from the host; libraries and headers only from the
# cross environment and the Allegro built for it, never from Linux's own.
set(CMAKE_FIND_ROOT_PATH /usr/${bolvex_windows_triple})
# Only their Windows allegro.pc, libenet.pc and libsodium.pc, not Linux's.
set(bolvex_pkg_config_dirs)
foreach(library_prefix ${BOLVEX_ALLEGRO_PREFIX} ${BOLVEX_ENET_PREFIX} ${BOLVEX_SODIUM_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH ${library_prefix})
  list(APPEND bolvex_pkg_config_dirs ${library_prefix}/lib/pkgconfig)
endforeach()
if(bolvex_pkg_config_dirs)
  string(REPLACE ";" ":" bolvex_pkg_config_dirs "${bolvex_pkg_config_dirs}")
  set(ENV{PKG_CONFIG_LIBDIR} "${bolvex_pkg_config_dirs}")
endif()
# miniupnpc and libnatpmp, built by build_miniupnpc.sh and build_natpmp.sh into
# the folder given (their own pkg-config files).
if(BOLVEX_ROUTER_LIBS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${BOLVEX_ROUTER_LIBS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR}
      "$ENV{PKG_CONFIG_LIBDIR}:${BOLVEX_ROUTER_LIBS_PREFIX}/miniupnpc/lib/pkgconfig:${BOLVEX_ROUTER_LIBS_PREFIX}/natpmp/lib/pkgconfig")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BOLVEX_ALLEGRO_PREFIX BOLVEX_ENET_PREFIX
  BOLVEX_SODIUM_PREFIX BOLVEX_ROUTER_LIBS_PREFIX)

# Hardening, for Allegro and the game alike: the stack protector and fortified
# C library calls (their library, libssp, comes in statically like every other
# runtime library with -static, so the exe asks for no DLL that Windows lacks);
# ASLR with high-entropy addresses and DEP, flagged in the PE header.
# Reproducible: the checkout's folder is mapped to "." in whatever the compiler
# records, and the link writes no time stamp into the PE header. The link also
# strips the exe (-s): strip run afterwards would stamp it with the time.
get_filename_component(bolvex_checkout "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(bolvex_windows_compile_flags
    "-ffile-prefix-map=${bolvex_checkout}=. -fstack-protector-strong -D_FORTIFY_SOURCE=2")
set(CMAKE_C_FLAGS_INIT "${bolvex_windows_compile_flags}")
set(CMAKE_CXX_FLAGS_INIT "${bolvex_windows_compile_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -s -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--no-insert-timestamp")
