/*
 * Lays the scan's per-block classes out on a 30-column grid, shows 23 rows of it, and measures the
 * progress bar. Blocks are numbered in read order, and block b sits at row b / 30, column b % 30;
 * GridWindow (painting) and BlockAtCell (hit testing) use this same arithmetic, so what is drawn
 * and what is clicked always agree. LiveFirstRow and GridScrollAfterScan both pick the first row
 * in view from the block count alone.
 */
#include "diskcheck/CheckGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diskcheck/DiskCheckRules.h"

namespace tessel {

std::uint64_t GridRowsOf(std::uint64_t blocks) {
    // Rounds up, so a partly filled row counts: 700 blocks give (700 + 29) / 30 = 24 rows, and 0
    // blocks give 0.
    return (blocks + kGridColumns - 1) / kGridColumns;
}

std::uint64_t LiveFirstRow(std::uint64_t blocks) {
    const std::uint64_t rows = GridRowsOf(blocks);
    // With 24 rows this gives 24 − 23 = 1; with 23 rows or fewer the view stays at row 0.
    return rows > kGridRows ? rows - kGridRows : 0;
}

GridScroll GridScrollAfterScan(std::uint64_t blocks) {
    const std::uint64_t last = LiveFirstRow(blocks);
    // Maximum and position are the same value, so the bar opens on the page the live view last
    // showed.
    return {last, last};
}

std::vector<GridCell> GridWindow(std::span<const std::uint8_t> classes, std::uint64_t firstRow) {
    std::vector<GridCell> cells;
    const std::uint64_t first = firstRow * kGridColumns;
    // A first row past the scanned blocks gives an empty window instead of an out-of-range read.
    if (first >= classes.size()) return cells;
    // Stops at 690 cells or at the last block, whichever comes first, so the bottom row may be
    // partly filled.
    const std::uint64_t end = std::min<std::uint64_t>(classes.size(), first + std::uint64_t{kGridRows} * kGridColumns);
    cells.reserve(static_cast<std::size_t>(end - first));
    for (std::uint64_t block = first; block < end; ++block) {
        const std::uint64_t offset = block - first;
        // Column and row are relative to the window, while `block` keeps the absolute number for
        // later lookups.
        cells.push_back({static_cast<int>(offset % kGridColumns), static_cast<int>(offset / kGridColumns),
                         classes[static_cast<std::size_t>(block)], block});
    }
    return cells;
}

bool BlockAtCell(std::uint64_t blocks, std::uint64_t firstRow, int column, int row, std::uint64_t& block) {
    if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows) return false;
    const std::uint64_t candidate =
        (firstRow + static_cast<std::uint64_t>(row)) * kGridColumns + static_cast<std::uint64_t>(column);
    // With 700 blocks and firstRow 1, row 22 column 9 gives 23 × 30 + 9 = 699, which is accepted;
    // column 10 gives 700, which is refused.
    if (candidate >= blocks) return false;
    block = candidate;
    return true;
}

ScanProgressView ProgressOf(std::uint64_t totalBytes, std::uint64_t blocksDone) {
    ScanProgressView view;
    // Integer division drops a partial last block, so an entry smaller than 256 KiB has no total
    // and the bar stays unknown.
    const std::uint64_t total = totalBytes / kCheckBlockSize;
    if (total == 0) return view;
    view.known = true;
    const double fraction = static_cast<double>(blocksDone) / static_cast<double>(total);
    view.fraction = std::min(1.0, fraction);
    // Done blocks can pass this whole-block total: with 2.5 blocks of bytes the total is 2, a
    // third read makes the fraction 1.5, and the text is pinned at "100%".
    if (blocksDone <= total) {
        char text[32];
        (void)std::snprintf(text, sizeof text, "%.1f%%", fraction * 100.0);
        view.text = text;
    } else {
        view.text = "100%";
    }
    // The text stays hidden until at least 0.05% is done, since anything less prints as "0.0%".
    view.textShown = view.text != "0.0%";
    return view;
}

int ProgressFillHeight(const ScanProgressView& view, int height) {
    if (!view.known) return 0;
    // The fill is scaled to height − 1 and rounded: with height 101 and fraction 0.5 it is 50. It
    // never drops below 1, so a bar at 0% still fills one pixel.
    return std::max(1, static_cast<int>(std::lround(view.fraction * (height - 1))));
}

}  // namespace tessel
