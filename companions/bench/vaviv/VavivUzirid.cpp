// VavivUzirid.dll: a file of the benchmark set that the program checks for with the others (it is
// listed in the program's manifest and must be present and intact) but calls nothing in. It exports
// nothing.
namespace {
[[maybe_unused]] constexpr int kNothingExported = 0;
}  // namespace
