# Turns the buying guide's pages and pictures (the folder "pages") into a C++ source holding each
# file's name (relative to the folder) and text, so the stand-in needs no data files at run time.
#
#   cmake -DFOLDER=<pages> -DOUTPUT=<GuidePagesText.cpp> -P EmbedPages.cmake

if(NOT FOLDER OR NOT OUTPUT)
    message(FATAL_ERROR "EmbedPages: FOLDER and OUTPUT must be given")
endif()
file(GLOB_RECURSE files RELATIVE "${FOLDER}" "${FOLDER}/*.html" "${FOLDER}/*.css" "${FOLDER}/*.svg")
list(SORT files)
set(entries "")
foreach(name IN LISTS files)
    file(READ "${FOLDER}/${name}" text)
    string(FIND "${text}" ")page\"" closing)
    if(NOT closing EQUAL -1)
        message(FATAL_ERROR "EmbedPages: ${name} holds the string's closing delimiter")
    endif()
    string(APPEND entries "    {\"${name}\", R\"page(${text})page\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the folder \"pages\" by EmbedPages.cmake; edit the pages, not this.
#include \"webservice/GuideRoutes.h\"

namespace tessel::webservice {

extern const GuideFile kGuideFiles[];
extern const std::size_t kGuideFileCount;
const GuideFile kGuideFiles[] = {
${entries}};
const std::size_t kGuideFileCount = sizeof kGuideFiles / sizeof kGuideFiles[0];

}  // namespace tessel::webservice
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
