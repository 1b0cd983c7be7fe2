# The font configuration that the tests, the benchmarks and the fuzz targets run with
# (FONTCONFIG_FILE): fonts.conf with the hinting of Debian's default, and fonts-hintfull.conf
# with the full hinting many desktops ask for, for the comparisons that must hold under both.
set(QPH_TEST_FONT_DIR /usr/share/fonts/truetype/dejavu)
set(QPH_TEST_ARABIC_FONT_DIR /usr/share/fonts/opentype/fonts-hosny-amiri)
set(QPH_TEST_EMOJI_FONT_DIR /usr/share/fonts/truetype/noto)
set(QPH_TEST_FONT_CACHE ${CMAKE_BINARY_DIR}/fonts/cache)
foreach(style slight full)
    set(QPH_TEST_FONT_HINTSTYLE hint${style})
    set(name fonts.conf)
    if(style STREQUAL full)
        set(name fonts-hintfull.conf)
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/fonts.conf.in ${CMAKE_BINARY_DIR}/fonts/${name} @ONLY)
endforeach()
set(QPH_TEST_FONTCONFIG ${CMAKE_BINARY_DIR}/fonts/fonts.conf)
set(QPH_TEST_FONTCONFIG_HINTFULL ${CMAKE_BINARY_DIR}/fonts/fonts-hintfull.conf)
