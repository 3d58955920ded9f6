#pragma once
// The scan grid: 30 cells to a row, 23 rows in view. While a scan runs the view follows the last
// rows; after it, a scroll bar moves the view over every row. The progress bar beside it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel {

inline constexpr int kGridColumns = 30;
inline constexpr int kGridRows = 23;

/// Rows begun by `blocks` blocks.
std::uint64_t GridRowsOf(std::uint64_t blocks);

/// The first row in view while scanning: row 0 until the 24th row begins, then the row that
/// keeps the newest row at the bottom (after 700 blocks: row 1, which starts with block 30).
std::uint64_t LiveFirstRow(std::uint64_t blocks);

/// The scroll bar after a scan: positions 0 … maximum, each the first row in view; the bar starts
/// at the maximum, the last page.
struct GridScroll {
    std::uint64_t maximum = 0;
    std::uint64_t position = 0;
};
GridScroll GridScrollAfterScan(std::uint64_t blocks);

/// One painted cell.
struct GridCell {
    int column = 0;
    int row = 0;
    int responseClass = 0;  // 1 … 7
    std::uint64_t block = 0;
};

/// The cells of the 23 rows from `firstRow`, for the blocks that exist.
std::vector<GridCell> GridWindow(std::span<const std::uint8_t> classes, std::uint64_t firstRow);

/// The block under a cell of the window from `firstRow`; nothing past the scanned blocks.
bool BlockAtCell(std::uint64_t blocks, std::uint64_t firstRow, int column, int row, std::uint64_t& block);

/// The progress bar: the filled part and its text. Total blocks are the entry's size in whole
/// blocks; the text is "%.1f%%" while done does not exceed the total, else "100%", and is not
/// drawn at "0.0%".
struct ScanProgressView {
    bool known = false;   // a total to measure against
    double fraction = 0;  // done / total, at most 1
    std::string text;
    bool textShown = false;
};
ScanProgressView ProgressOf(std::uint64_t totalBytes, std::uint64_t blocksDone);

/// The filled height of a bar `height` pixels high (frame included): at least 1 pixel.
int ProgressFillHeight(const ScanProgressView& view, int height);

}  // namespace tessel
