#pragma once
// "截屏": a picture of the main window saved as JPEG where the user chooses.
#include <filesystem>
#include <functional>
#include <optional>

#include <QImage>

class QWidget;

namespace tessel {

struct GlobalState;

/// The steps that talk to the user, replaceable in tests.
struct CaptureDialogs {
    /// Asks where to save (the desktop folder, "截屏图片.jpg"); nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& suggested)> chooseFile;
    /// Asks whether to open the saved picture now; true for OK.
    std::function<bool()> askToOpen;
    /// Opens the saved picture.
    std::function<void(const std::filesystem::path&)> open;
};

/// The window's image with an optional 2-pixel frame in the frame colour around it.
QImage GrabWindowImage(QWidget& window, bool drawFrame);

/// Hides the pop-ups, grabs the window, asks for a file, saves it as JPEG and offers to open it.
/// False when cancelled or when the file could not be written.
bool CaptureMainWindow(QWidget& window, GlobalState& state, bool drawFrame = false, CaptureDialogs dialogs = {});

}  // namespace tessel
