# Settings every target of the project shares: language level, warnings, Qt hygiene.
add_library(lexovo_common_cfg INTERFACE)
target_compile_features(lexovo_common_cfg INTERFACE cxx_std_20)
target_compile_options(lexovo_common_cfg INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(lexovo_common_cfg INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_KEYWORDS          # GIO headers use "signals" as an identifier
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

set(LEXOVO_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(LEXOVO_SANITIZE)
    add_compile_options(-fsanitize=${LEXOVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${LEXOVO_SANITIZE})
endif()
