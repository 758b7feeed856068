# What each library may include, held by the compiler.
#
# Includes are written from the top of the tree ("platform/pc/text_screen.h").
# A target does not get the tree itself as its include folder: it gets an
# include root of its own in the build tree, which holds links to just the
# folders and headers it may use (HACKING.md, "What each room may include").
# An include of anything else is not found, so a step against the layering
# fails to compile.  The roots are made anew at each configure, and a glob
# (platform/*.h) is checked again at each build, so a new header is seen.
# scripts/check-layers holds the exact rules for every file; the roots hold
# the rooms, and with a room's face the few headers that face itself needs.

set(LUMO_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

# The platform's own headers beside its rooms.  The base: the services
# record, the failure report and the log's text.
set(lumo_base platform/services.h platform/failure_report.h platform/log_text.h)
# The public face of the DOS personality; dos_path.h and dos_open_files.h
# are its inside.
set(lumo_dos_face platform/dos/dos_files.h platform/dos/dos_errors.h
    platform/dos/file_stamp.h platform/dos/drive_roots.h)
# What the layers above the platform see of it: its own headers but the
# monitor's wire protocol, which only linux/ speaks, and the public DOS
# headers, which host_config.h and dos_files.h bring with them.
set(lumo_platform_face ${lumo_base} platform/host_config.h ${lumo_dos_face})
# What tools/ may use of linux/: the child-process unit, the telnet codec,
# and the line codec and queue they share with the door's lines.
set(lumo_linux_for_tools platform/linux/child_process.h platform/linux/telnet_codec.h
    platform/linux/line_codec.h platform/linux/line_queue.h)

# lumo_link_into(ROOT PATH): a link at ROOT/PATH to PATH of the tree.  A
# path inside a folder already linked is seen already; it is not linked
# again, since that would write through the folder's link into the tree.
function(lumo_link_into root path)
  set(above ${path})
  while(above MATCHES "/")
    get_filename_component(above ${above} DIRECTORY)
    if(IS_SYMLINK ${root}/${above})
      return()
    endif()
  endwhile()
  if(IS_DIRECTORY ${root}/${path} AND NOT IS_SYMLINK ${root}/${path})
    message(FATAL_ERROR "${root}: list the folder ${path} before headers inside it")
  endif()
  get_filename_component(folder ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
endfunction()

# lumo_sees(TARGET PATH...): TARGET includes only what PATH... name, each a
# folder, a header or a glob of headers, from the top of the tree.
function(lumo_sees target)
  set(root ${LUMO_INCLUDE_ROOTS}/${target})
  # Removes the links themselves, never what they point at.
  file(REMOVE_RECURSE ${root})
  foreach(pattern ${ARGN})
    file(GLOB matches CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${pattern})
    if(NOT matches)
      message(FATAL_ERROR "lumo_sees(${target}): nothing at ${pattern}")
    endif()
    foreach(path ${matches})
      lumo_link_into(${root} ${path})
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()
