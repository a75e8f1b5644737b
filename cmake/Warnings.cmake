function(tarvex_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TARVEX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

if(TARVEX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# A program needs only the libraries it uses. Debian's gcc links --as-needed
# by default but drops it when a sanitizer is on, so the ticker server would
# then list the core's simdjson it never calls; say it here for every build.
add_link_options(LINKER:--as-needed)

# Qt's string-safety defines for the product code; tests may use plain literals.
set(TARVEX_STRICT_DEFINES QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)

# Warnings and the string-safety defines, for every target of the product.
function(tarvex_product_target target)
    tarvex_set_warnings(${target})
    target_compile_definitions(${target} PRIVATE ${TARVEX_STRICT_DEFINES})
endfunction()

# The distribution's hardening: checked string and memory calls where the
# optimiser can see the sizes, and a read-only relocation table bound at start.
if(NOT TARVEX_SANITIZE)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro,-z,now)
endif()
