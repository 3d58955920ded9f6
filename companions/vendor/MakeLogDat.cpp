// MakeLogDat SOURCE TARGET: writes the tips data file TARGET from the UTF-8 INI text SOURCE.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "LogDat.h"
#include "base/TextCodec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: MakeLogDat SOURCE.ini TARGET.dat\n");
        // Exit status 2 marks a usage error, 1 a file that could not be read or written, and 0
        // success.
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        (void)std::fprintf(stderr, "MakeLogDat: cannot read %s\n", argv[1]);
        return 1;
    }
    // The whole source is read as raw bytes, with binary mode keeping line endings. The text is
    // converted to code page 936 before it is wrapped.
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << tessel::logdat::Encode(tessel::Utf8ToCp936(utf8));
    // A target that could not be opened leaves the stream failed, so this one check covers both
    // opening and writing.
    if (!out.flush()) {
        (void)std::fprintf(stderr, "MakeLogDat: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
