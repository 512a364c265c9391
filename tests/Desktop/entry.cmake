# The desktop entry's program path as cmake/DesktopEntry.cmake writes it, for paths a prefix
# may hold: each must reach the desktop as one argument, with no field code read into it.
# usage: cmake -DSOURCE=<source folder> -DWORK=<temporary folder> -P entry.cmake
include(${SOURCE}/cmake/DesktopEntry.cmake)
file(WRITE ${WORK}/template "[Desktop Entry]\nExec=@QX_EXEC@ %u\nTryExec=@QX_TRY_EXEC@\n")
function(expect program exec try_exec)
  qx_write_desktop_entry(${WORK}/template ${WORK}/entry "${program}")
  file(READ ${WORK}/entry text)
  set(wanted "[Desktop Entry]\nExec=${exec} %u\nTryExec=${try_exec}\n")
  if(NOT text STREQUAL wanted)
    message(SEND_ERROR "For ${program} the entry reads\n${text}\nnot\n${wanted}")
  endif()
endfunction()
# A plain path stays bare, as xdg-open reads an entry itself on a desktop it does not know.
expect("/usr/bin/Quarvenix" "/usr/bin/Quarvenix" "/usr/bin/Quarvenix")
expect("/opt/100%/Quarvenix" "/opt/100%%/Quarvenix" "/opt/100%/Quarvenix")
# A blank would split the argument and "%" would start a field code.
expect("/home/a trader/100% sure/bin/Quarvenix" [["/home/a trader/100%% sure/bin/Quarvenix"]]
       "/home/a trader/100% sure/bin/Quarvenix")
# Inside the quotes these are escaped, and the entry's string value doubles every backslash.
expect([[/opt/$HOME/`x`/"q"/a\b/Quarvenix]] [["/opt/\\$HOME/\\`x\\`/\\"q\\"/a\\\\b/Quarvenix"]]
       [[/opt/$HOME/`x`/"q"/a\\b/Quarvenix]])
message(STATUS "the entry names each program as one argument")
