# Helpers shared by every target of ours: warnings, the layer rule, the embedded file version.

# Warnings are errors on our own code only (third-party headers come in as system includes), and
# only in the presets and CI (TESSEL_WARNINGS_AS_ERRORS): a packager's plain build with another
# compiler or optimisation level must not stop on a warning it finds there.
function(tessel_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2 -Wimplicit-fallthrough
        # C++ only: the targets' generated version files are C.
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
    if(TESSEL_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC 12 reports impossible overlaps inside libstdc++'s own "text" + std::string at -O2 and
    # above (GCC bug 105329); the warning says nothing about our code there.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# A logic library must not reach Qt, directly or through what it links; the check at the end of
# configuration walks the link graph of every library registered here.
function(tessel_logic_library target)
    set_property(GLOBAL APPEND PROPERTY TESSEL_LOGIC_LIBRARIES ${target})
endfunction()

function(_tessel_collect_links target out)
    set(seen ${${out}})
    if(target IN_LIST seen)
        return()
    endif()
    list(APPEND seen ${target})
    if(TARGET ${target})
        get_target_property(aliased ${target} ALIASED_TARGET)
        if(aliased)
            _tessel_collect_links(${aliased} seen)
        endif()
        get_target_property(type ${target} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${target} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND links ${iface})
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link MATCHES "^\\$<")
                continue()
            endif()
            _tessel_collect_links(${link} seen)
        endforeach()
    endif()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tessel_check_logic_libraries)
    get_property(libraries GLOBAL PROPERTY TESSEL_LOGIC_LIBRARIES)
    foreach(library IN LISTS libraries)
        set(reached "")
        _tessel_collect_links(${library} reached)
        foreach(link IN LISTS reached)
            if(link MATCHES "^Qt[0-9]*::" OR link MATCHES "^Qt[0-9]*[A-Z]")
                message(FATAL_ERROR "Logic library ${library} links ${link}: Qt belongs to the GUI layer only")
            endif()
        endforeach()
    endforeach()
endfunction()

# Every binary of ours carries its "FileVersion" in the ELF section ".tessel_fileversion", which
# the platform layer reads back the way Windows reads a version resource.
function(tessel_file_version target)
    set(source ${CMAKE_BINARY_DIR}/generated/FileVersion_${target}.c)
    file(GENERATE OUTPUT ${source} CONTENT
"__attribute__((section(\".tessel_fileversion\"), used, visibility(\"hidden\")))
const char tessel_file_version_${target}[] = \"${PROJECT_VERSION}\";
")
    target_sources(${target} PRIVATE ${source})
endfunction()

# Sources of a folder: portable files, plus the files of this platform (Name_linux.cpp).
function(tessel_sources out folder)
    file(GLOB all CONFIGURE_DEPENDS ${folder}/*.cpp)
    set(result "")
    foreach(file IN LISTS all)
        if(file MATCHES "_(windows|macos)\\.cpp$")
            continue()
        endif()
        list(APPEND result ${file})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# A layer of the program: its logic library tessel_<name> from the folder's own sources (no Qt;
# the folder's main.cpp, if any, is left to the executable) and, with the GUI and a gui/ folder,
# its page library tessel_<name>_gui. LINKS are the logic library's public links, PRIVATE_LINKS
# its private ones, GUI_LINKS what the page library needs besides its logic library and Qt Widgets.
function(tessel_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LINKS;PRIVATE_LINKS;GUI_LINKS")
    set(folder ${CMAKE_CURRENT_SOURCE_DIR})
    tessel_sources(sources ${folder})
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(tessel_${name} STATIC ${sources})
    target_include_directories(tessel_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(tessel_${name} PUBLIC ${ARG_LINKS})
    if(ARG_PRIVATE_LINKS)
        target_link_libraries(tessel_${name} PRIVATE ${ARG_PRIVATE_LINKS})
    endif()
    tessel_warnings(tessel_${name})
    tessel_logic_library(tessel_${name})

    # Qt is found at directory scope (src/CMakeLists.txt): found inside a function, the variables
    # its commands rely on would end with the function, and the skin's resources with them.
    if(TESSEL_BUILD_GUI AND IS_DIRECTORY ${folder}/gui)
        tessel_sources(gui_sources ${folder}/gui)
        add_library(tessel_${name}_gui STATIC ${gui_sources})
        set_target_properties(tessel_${name}_gui PROPERTIES AUTOMOC ON)
        target_link_libraries(tessel_${name}_gui PUBLIC tessel_${name} ${ARG_GUI_LINKS} Qt6::Widgets)
        tessel_warnings(tessel_${name}_gui)
    endif()
endfunction()
