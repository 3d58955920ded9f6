# Writes the manifest of the program folder: the SHA-256 of every binary and companion the build
# places there, one line per file, "<sha256>  <name>" (the format of sha256sum), names relative to
# the folder and sorted. The program loads or starts a companion only while its bytes still match.
#
#   cmake -DFOLDER=<program folder> -DFILES=<name;name;...> [-DOUTPUT=<manifest>] -P WriteManifest.cmake
#
# FILES lists our own files only: files the program writes at run time (settings, log) must not be
# listed. A name may be separated by ";" or "|" and may hold "/" for a file in a subfolder. A listed
# file that does not exist fails the build, so a manifest is never incomplete. OUTPUT defaults to
# <FOLDER>/Kestrix.manifest; it is replaced in one rename, never left half-written.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED FOLDER OR NOT IS_DIRECTORY "${FOLDER}")
    message(FATAL_ERROR "WriteManifest: FOLDER must name the program folder (got '${FOLDER}')")
endif()
if(NOT DEFINED OUTPUT OR OUTPUT STREQUAL "")
    set(OUTPUT "${FOLDER}/Kestrix.manifest")
endif()

string(REPLACE "|" ";" names "${FILES}")
list(REMOVE_ITEM names "")
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
    message(FATAL_ERROR "WriteManifest: FILES lists no file")
endif()

set(content "")
foreach(name IN LISTS names)
    if(IS_ABSOLUTE "${name}" OR name MATCHES "(^|/)\\.\\.?(/|$)" OR name MATCHES "//" OR name MATCHES "\\\\")
        message(FATAL_ERROR "WriteManifest: '${name}' is not a name inside the program folder")
    endif()
    set(file "${FOLDER}/${name}")
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "WriteManifest: ${file} does not exist")
    endif()
    file(SHA256 "${file}" hash)
    string(APPEND content "${hash}  ${name}\n")
endforeach()

set(temporary "${OUTPUT}.tmp")
file(WRITE "${temporary}" "${content}")
file(RENAME "${temporary}" "${OUTPUT}")
