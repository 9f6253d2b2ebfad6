# Uninstalling what `cmake --install` put in place: `cmake --build <build> --target uninstall`.
#
# cmake --install lists the files it wrote in install_manifest.txt but not the folders it had to
# create for them. So the first step of every installation notes, in install_folders.txt, each
# destination folder (and each parent up to the prefix) that does not exist yet; uninstalling
# removes the listed files, then those folders when they are empty. Folders that were there
# before, or that hold anything else now, stay.
set(LEXOVO_INSTALL_FOLDERS_FILE ${CMAKE_BINARY_DIR}/install_folders.txt)

install(CODE "
    set(_folders_file \"${LEXOVO_INSTALL_FOLDERS_FILE}\")
    set(_prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    # Every destination of this build's install rules, from the generated install scripts.
    file(GLOB_RECURSE _scripts \"${CMAKE_BINARY_DIR}/cmake_install.cmake\"
         \"${CMAKE_BINARY_DIR}/*/cmake_install.cmake\")
    set(_destinations)
    foreach(_script IN LISTS _scripts)
        file(STRINGS \"\${_script}\" _lines REGEX \"DESTINATION \\\"[^\\\"]+\\\"\")
        foreach(_line IN LISTS _lines)
            string(REGEX MATCH \"DESTINATION \\\"([^\\\"]+)\\\"\" _ \"\${_line}\")
            string(REPLACE \"\\\${CMAKE_INSTALL_PREFIX}\" \"\${CMAKE_INSTALL_PREFIX}\" _dest \"\${CMAKE_MATCH_1}\")
            list(APPEND _destinations \"\$ENV{DESTDIR}\${_dest}\")
        endforeach()
    endforeach()
    # Folders noted by an earlier installation that are still there stay noted.
    set(_created)
    if(EXISTS \"\${_folders_file}\")
        file(STRINGS \"\${_folders_file}\" _earlier)
        foreach(_folder IN LISTS _earlier)
            if(IS_DIRECTORY \"\${_folder}\")
                list(APPEND _created \"\${_folder}\")
            endif()
        endforeach()
    endif()
    foreach(_dest IN LISTS _destinations)
        cmake_path(NORMAL_PATH _dest)
        string(REGEX REPLACE \"/+$\" \"\" _folder \"\${_dest}\")
        while(NOT _folder STREQUAL \"\" AND NOT _folder STREQUAL \"/\"
              AND NOT _folder STREQUAL \"\${_prefix}\" AND NOT EXISTS \"\${_folder}\")
            list(APPEND _created \"\${_folder}\")
            cmake_path(GET _folder PARENT_PATH _folder)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES _created)
    list(JOIN _created \"\\n\" _text)
    file(WRITE \"\${_folders_file}\" \"\${_text}\\n\")
")

if(NOT TARGET uninstall)
    add_custom_target(uninstall
        COMMAND ${CMAKE_COMMAND}
                -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
                -DFOLDERS=${LEXOVO_INSTALL_FOLDERS_FILE}
                -P ${CMAKE_CURRENT_LIST_DIR}/UninstallRun.cmake
        COMMENT "Removing the installed files and the folders the installation created"
        VERBATIM)
endif()
