#pragma once
// The parts of a "multipart/form-data" body: each part's field name, file name, type and bytes.
// The body is read strictly: a part must start with the boundary line and have its head end in an
// empty line, and the closing boundary must be there; anything else refuses the whole body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::webservice {

struct FormPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string bytes;
};

/// The boundary of a Content-Type value ("multipart/form-data; boundary=xyz", quoted or not);
/// nothing when it is not a multipart form or names no boundary.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

/// The parts of `body`; nothing when it is not a well-formed form of that boundary.
std::optional<std::vector<FormPart>> ParseMultipartForm(std::string_view body, std::string_view boundary);

}  // namespace tessel::webservice
