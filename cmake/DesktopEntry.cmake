# Writes the application's desktop entry from its template (Apps/Desktop/app.desktop.in, with
# the build's names filled in), naming the program by its absolute path: a launcher, xdg-open and
# the session then find it whether or not its folder is on PATH (Debian puts ~/.local/bin there
# only when it existed at login). Used at configure time for the build's own copy, which the
# desktop's checks read, and at install time for the installed one.
#
# The template holds @QX_EXEC@ where an Exec line names the program and @QX_TRY_EXEC@ for TryExec.
function(qx_write_desktop_entry template output program)
  if(NOT IS_ABSOLUTE "${program}")
    message(FATAL_ERROR "The desktop entry must name the program by an absolute path, not ${program}")
  endif()
  if(program MATCHES "[\n\r\t]")
    message(FATAL_ERROR "The program's path cannot go into a desktop entry: it holds a line break or a tab")
  endif()
  # Exec: the path as one argument, "%" doubled (no field code). A path with a character the
  # entry's command line reserves goes in quotes, with those the quotes do not protect escaped,
  # then every backslash doubled for the string value the line is; a plain path stays bare, as
  # xdg-open's own reading of an entry (on a desktop it does not know) takes no quotes.
  string(REPLACE "%" "%%" plain "${program}")
  if(program MATCHES "[] \"'\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" quoted "${plain}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" exec "\"${quoted}\"")
  else()
    set(exec "${plain}")
  endif()
  string(REPLACE "\\" "\\\\" try_exec "${program}")
  file(READ "${template}" text)
  string(REPLACE "@QX_EXEC@" "${exec}" text "${text}")
  string(REPLACE "@QX_TRY_EXEC@" "${try_exec}" text "${text}")
  file(WRITE "${output}" "${text}")
endfunction()
