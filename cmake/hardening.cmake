# SPDX-License-Identifier: GPL-3.0-or-later
# The programs that get installed are built hardened as Debian builds its own
# packages (dpkg-buildflags): checked libc calls, stack protector, relocations
# read-only and bound at start. Tests link the same hardened libraries.
if(NAMESMITH_FUZZ)
  return()
endif()
foreach(target namesmith_core namesmith_workbooks namesmith_platform namesmith_forms namesmith namesmith-tablereader
       namesmith-metareader)
  target_compile_options(${target} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security)
  # The checked calls need the optimiser; a debug build goes without.
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endforeach()
foreach(target namesmith namesmith-tablereader namesmith-metareader)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_options(${target} PRIVATE -pie -Wl,-z,relro -Wl,-z,now)
endforeach()
