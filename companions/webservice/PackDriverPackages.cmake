# Packs each folder of "driverpackages" (an INF and the files it installs) into the zip archive the
# driver service serves as "<folder>.zip", and turns the archives into a C++ source holding each
# one's name, its INF's name and its bytes, so the stand-in needs no data files at run time.
#
#   cmake -DFOLDER=<driverpackages> -DWORK=<scratch folder> -DOUTPUT=<DriverPackagesData.cpp>
#         -P PackDriverPackages.cmake
#
# A package is data only: a folder holding a program, a link, no INF or two INFs at its top is
# refused, and so is a folder whose name is not a plain file name.
#
# A package may bring its payload as a Debian package: its sub-folder "deb-src" is that package's
# tree (DEBIAN/control and the files it installs), built here with dpkg-deb and put into the archive
# beside the INF. The tree holds data only too: no maintainer script (dpkg would run it), no program
# and no link. Without dpkg-deb on the build machine such a package is left out, and the build says
# so.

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
    file(GLOB_RECURSE all LIST_DIRECTORIES false RELATIVE "${source}" "${source}/*")
    list(SORT all)
    set(files "")
    set(debTree "")
    foreach(file IN LISTS all)
        if(IS_SYMLINK "${source}/${file}")
            message(FATAL_ERROR "PackDriverPackages: ${name}/${file}: a link")
        endif()
        if(file MATCHES "\\.([Ee][Xx][Ee]|[Mm][Ss][Ii]|[Ss][Hh]|[Bb][Aa][Tt]|[Cc][Mm][Dd]|[Cc][Oo][Mm]|[Dd][Ee][Bb])$")
            message(FATAL_ERROR "PackDriverPackages: ${name}/${file}: packages hold no programs")
        endif()
        if(file MATCHES "^deb-src/")
            if(file MATCHES "^deb-src/DEBIAN/" AND NOT file STREQUAL "deb-src/DEBIAN/control")
                message(FATAL_ERROR "PackDriverPackages: ${name}/${file}: a Debian package here holds no scripts")
            endif()
            list(APPEND debTree "${file}")
        else()
            list(APPEND files "${file}")
        endif()
    endforeach()
    file(GLOB infs RELATIVE "${source}" "${source}/*.inf" "${source}/*.INF")
    list(LENGTH infs infCount)
    if(NOT infCount EQUAL 1)
        message(FATAL_ERROR "PackDriverPackages: ${name}: ${infCount} INF files at the top, not 1")
    endif()

    set(packFrom "${source}")
    if(debTree)
        list(FIND debTree "deb-src/DEBIAN/control" control)
        if(control EQUAL -1)
            message(FATAL_ERROR "PackDriverPackages: ${name}/deb-src: no DEBIAN/control")
        endif()
        find_program(DPKG_DEB dpkg-deb)
        if(NOT DPKG_DEB)
            message(WARNING "PackDriverPackages: ${name}: dpkg-deb is not installed, so its Debian package "
                            "cannot be built; the package is left out")
            continue()
        endif()
        # The tree is copied with fixed modes and built with a fixed time, so the same sources give
        # the same .deb; the archive is packed from a folder holding the package's files and the .deb.
        set(staging "${WORK}/${name}")
        file(REMOVE_RECURSE "${staging}")
        file(COPY "${source}/deb-src/" DESTINATION "${staging}/tree"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
             DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                   WORLD_EXECUTE)
        file(MAKE_DIRECTORY "${staging}/files")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=1704153600 LC_ALL=C.UTF-8
                                "${DPKG_DEB}" --root-owner-group --build "${staging}/tree" "${staging}/files"
                        RESULT_VARIABLE built
                        ERROR_VARIABLE buildError
                        OUTPUT_QUIET)
        file(GLOB debs RELATIVE "${staging}/files" "${staging}/files/*.deb")
        list(LENGTH debs debCount)
        if(NOT built EQUAL 0 OR NOT debCount EQUAL 1)
            message(FATAL_ERROR "PackDriverPackages: ${name}: dpkg-deb failed (${built}): ${buildError}")
        endif()
        foreach(file IN LISTS files)
            get_filename_component(folder "${staging}/files/${file}" DIRECTORY)
            file(COPY "${source}/${file}" DESTINATION "${folder}")
        endforeach()
        list(APPEND files ${debs})
        list(SORT files)
        set(packFrom "${staging}/files")
    endif()

    # A fixed time stamp: the same sources give the same archive, so its size is stable.
    set(archive "${WORK}/${name}.zip")
    file(REMOVE "${archive}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${archive}" --format=zip --mtime=2024-01-02 -- ${files}
                    WORKING_DIRECTORY "${packFrom}"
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
