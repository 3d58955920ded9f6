/*
 * Saves a JPEG picture of the main window. CaptureMainWindow fills any dialog step the caller left
 * empty with a default, hides the pop-ups, grabs the window, asks for a file, saves it and offers
 * to open it. The defaults show a save dialog and a message box under the modal-dialog flag and
 * open the file through RunProgram.
 */
#include "app/gui/CaptureMainWindow.h"

#include <QFileDialog>
#include <QPainter>
#include <QWidget>

#include "app/FileHelpers.h"
#include "app/SystemHelpers.h"
#include "app/gui/MessageBoxes.h"
#include "core/GlobalState.h"
#include "platform/SystemFolders.h"

namespace tessel {
namespace {

// Windows colour 9528100 (0x00BBGGRR).
constexpr QRgb kFrameColour = qRgb(0x24, 0x64, 0x91);
// CSIDL of the desktop folder.
constexpr int kDesktopFolder = 16;

// The lambdas hold `window` and `state` by reference, so the result must not outlive either;
// CaptureMainWindow uses it only within its own call.
CaptureDialogs DefaultDialogs(QWidget& window, GlobalState& state) {
    CaptureDialogs dialogs;
    dialogs.chooseFile = [&window,
                          &state](const std::filesystem::path& suggested) -> std::optional<std::filesystem::path> {
        const ModalDialogScope modal(state);
        const QString chosen = QFileDialog::getSaveFileName(&window, QString::fromUtf8("保存截屏图片"),
                                                            QString::fromStdString(suggested.string()),
                                                            QString::fromUtf8("图片文件(*.jpg)"));
        if (chosen.isEmpty()) return std::nullopt;
        std::filesystem::path path = chosen.toStdString();
        // A name typed without an extension gets ".jpg", so "shot" is saved as "shot.jpg"; a name
        // with another extension is kept as typed.
        if (!path.has_extension()) path += ".jpg";
        return path;
    };
    dialogs.askToOpen = [&window, &state] {
        return ShowMessageBox(state, "完成！截屏图片已经保存。\r点击确定：立即查看图片。", false, &window);
    };
    dialogs.open = [](const std::filesystem::path& file) { RunProgram(file); };
    return dialogs;
}

}  // namespace

QImage GrabWindowImage(QWidget& window, bool drawFrame) {
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A 2-pixel pen centred on a rectangle inset by one pixel covers the outermost two rows and
    // columns: on a 100×80 image the left edge at x=1 paints columns 0 and 1, and the right edge
    // at x=99 paints columns 98 and 99.
    if (drawFrame && !image.isNull()) {
        QPainter painter(&image);
        QPen pen{QColor(kFrameColour)};
        pen.setWidth(2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawRect(QRectF(1, 1, image.width() - 2, image.height() - 2));
    }
    return image;
}

bool CaptureMainWindow(QWidget& window, GlobalState& state, bool drawFrame, CaptureDialogs dialogs) {
    const CaptureDialogs defaults = DefaultDialogs(window, state);
    if (!dialogs.chooseFile) dialogs.chooseFile = defaults.chooseFile;
    if (!dialogs.askToOpen) dialogs.askToOpen = defaults.askToOpen;
    if (!dialogs.open) dialogs.open = defaults.open;

    // Pop-ups are hidden before the grab so they do not appear in the picture.
    state.HideAllPopups();
    const QImage image = GrabWindowImage(window, drawFrame);
    // The desktop, else the pictures or documents folder: a dialog told of a folder that does not
    // exist opens in the working folder, which is the program's own.
    using platform::SpecialFolder;
    auto folder = platform::FirstExistingFolder(
        {GetSpecialFolderPath(kDesktopFolder), platform::SpecialFolderPath(SpecialFolder::Pictures),
         platform::SpecialFolderPath(SpecialFolder::Documents), platform::SpecialFolderPath(SpecialFolder::Home)});
    if (folder.empty()) folder = GetSpecialFolderPath(kDesktopFolder);
    const auto file = dialogs.chooseFile(folder / "截屏图片.jpg");
    if (!file) return false;
    if (!image.save(QString::fromStdString(file->string()), "JPG")) return false;
    if (dialogs.askToOpen()) dialogs.open(*file);
    return true;
}

}  // namespace tessel
