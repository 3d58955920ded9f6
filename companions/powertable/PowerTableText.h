#pragma once
// The power table as it is written in PowerTable.tsv, compiled into the library at build time.

namespace tessel::powertable {

/// The text of PowerTable.tsv: lines of category, vendor, model and watts separated by TABs;
/// blank lines and lines that begin with "#" carry no row.
extern const char kPowerTableText[];

}  // namespace tessel::powertable
