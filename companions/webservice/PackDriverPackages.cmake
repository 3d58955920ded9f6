# Packs each folder of "driverpackages" (an INF and the files it installs) into the zip archive the
# driver service serves as "<folder>.zip", and turns the archives into a C++ source holding each
# one's name, its INF's name and its bytes, so the stand-in needs no data files at run time.
#
#   cmake -DFOLDER=<driverpackages> -DWORK=<scratch folder> -DOUTPUT=<DriverPackagesData.cpp>
#         -P PackDriverPackages.cmake
#
# A package is data only: a folder holding a program, a link, no INF or two INFs at its top is
# refused, and so is a folder whose name is not a plain file name.

if(NOT FOLDER OR NOT WORK OR NOT OUTPUT)
    message(FATAL_ERROR "PackDriverPackages: FOLDER, WORK and OUTPUT must be given")
endif()
file(MAKE_DIRECTORY "${WORK}")
file(GLOB names RELATIVE "${FOLDER}" "${FOLDER}/*")
list(SORT names)
set(arrays "")
set(entries "")
set(number 0)
foreach(name IN LISTS names)
    if(NOT IS_DIRECTORY "${FOLDER}/${name}")
        continue()
    endif()
    if(NOT name MATCHES "^[A-Za-z0-9][A-Za-z0-9._-]*$")
        message(FATAL_ERROR "PackDriverPackages: ${name}: not a plain package name")
    endif()
    set(source "${FOLDER}/${name}")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${source}" "${source}/*")
    list(SORT files)
    foreach(file IN LISTS files)
        if(IS_SYMLINK "${source}/${file}")
            message(FATAL_ERROR "PackDriverPackages: ${name}/${file}: a link")
        endif()
        if(file MATCHES "\\.([Ee][Xx][Ee]|[Mm][Ss][Ii]|[Ss][Hh]|[Bb][Aa][Tt]|[Cc][Mm][Dd]|[Cc][Oo][Mm]|[Dd][Ee][Bb])$")
            message(FATAL_ERROR "PackDriverPackages: ${name}/${file}: packages hold no programs")
        endif()
    endforeach()
    file(GLOB infs RELATIVE "${source}" "${source}/*.inf" "${source}/*.INF")
    list(LENGTH infs infCount)
    if(NOT infCount EQUAL 1)
        message(FATAL_ERROR "PackDriverPackages: ${name}: ${infCount} INF files at the top, not 1")
    endif()

    # A fixed time stamp: the same sources give the same archive, so its size is stable.
    set(archive "${WORK}/${name}.zip")
    file(REMOVE "${archive}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${archive}" --format=zip --mtime=2024-01-02 -- ${files}
                    WORKING_DIRECTORY "${source}"
                    RESULT_VARIABLE packed)
    if(NOT packed EQUAL 0)
        message(FATAL_ERROR "PackDriverPackages: ${name}: packing failed (${packed})")
    endif()
    file(READ "${archive}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(APPEND arrays "const unsigned char kPackage${number}[] = {${bytes}};\n")
    string(APPEND entries "    {\"${name}.zip\", \"${infs}\", kPackage${number}, ${size}},\n")
    math(EXPR number "${number} + 1")
endforeach()
if(number EQUAL 0)
    message(FATAL_ERROR "PackDriverPackages: no package folder in ${FOLDER}")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from the folder \"driverpackages\" by PackDriverPackages.cmake; edit the packages, not this.
#include \"webservice/DriverRoutes.h\"

namespace tessel::webservice {
namespace {

${arrays}
}  // namespace

extern const ServedDriverPackage kServedDriverPackages[];
extern const std::size_t kServedDriverPackageCount;
const ServedDriverPackage kServedDriverPackages[] = {
${entries}};
const std::size_t kServedDriverPackageCount = sizeof kServedDriverPackages / sizeof kServedDriverPackages[0];

}  // namespace tessel::webservice
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
