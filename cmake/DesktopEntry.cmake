# Writes the desktop entry SOURCE to TARGET with its Exec line naming PROGRAM, the installed
# program's full path: by name alone when it lies in /usr/bin (on every PATH), otherwise by full
# path, so that an entry installed under ~/.local or /opt starts the program before that bin
# folder is on the PATH. Used at install time (see resources/CMakeLists.txt).
function(lexovo_write_desktop_entry source program target)
    cmake_path(NORMAL_PATH program)
    if(program STREQUAL "/usr/bin/lexovo-toy")
        set(exec "lexovo-toy")
    elseif(program MATCHES "^[A-Za-z0-9_./+-]+$")
        set(exec "${program}")
    else()
        # A path with spaces or other reserved characters goes in double quotes, with \ " ` $
        # escaped by a backslash inside them; the file format then doubles every backslash.
        string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" quoted "${program}")
        string(REPLACE "\\" "\\\\" quoted "${quoted}")
        set(exec "\"${quoted}\"")
    endif()
    file(READ "${source}" entry)
    string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${exec}" entry "${entry}")
    file(WRITE "${target}" "${entry}")
endfunction()
