#pragma once
// The program's font names ("宋体", "微软雅黑") resolved to the CJK fonts installed here.
namespace tessel {

/// Registers the installed CJK family as the substitute of the program's font names and makes
/// "微软雅黑" the application font. Call once after the QApplication exists.
void InstallProgramFonts();

}  // namespace tessel
