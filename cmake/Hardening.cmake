# primepairs_harden(target): the hardening Debian's own packages are built
# with, for optimised builds of what we ship.  The sanitizer and fuzz builds
# turn it off (PRIMEPAIRS_HARDENING=OFF), where it gets in the way; MinGW has
# neither ELF's relro nor glibc's fortified functions.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

set(primepairs_hardening_flags -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 -fstack-protector-strong)
# Position-independent code lets a shared object interpose on any exported
# function, so GCC stops inlining one of ours into another (the value-line
# writer lost its formatter that way); none of ours is meant to be
# interposed.
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection -fno-semantic-interposition)
  string(MAKE_C_IDENTIFIER "primepairs_has${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    list(APPEND primepairs_hardening_flags ${flag})
  endif()
endforeach()

function(primepairs_harden target)
  if(NOT PRIMEPAIRS_HARDENING OR WIN32 OR MSVC)
    return()
  endif()
  set(optimised "$<NOT:$<CONFIG:Debug>>")
  target_compile_options(${target} PRIVATE "$<${optimised}:${primepairs_hardening_flags}>")
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE "$<${optimised}:LINKER:-z,relro;LINKER:-z,now>")
  endif()
endfunction()
