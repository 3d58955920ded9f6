// Display3D.exe: the temperature stress test the temperature page starts twice, with "1" (a
// full-screen 3D scene that keeps the graphics processor busy) and "2" (a load on every
// processor). Both show how long they have run and the temperatures the program publishes, and end
// on Esc, when their window is closed, or on SIGTERM (the benchmark page ends them that way).
// The helper library "D3DX81ab.dll" and the pictures "Tessel.bmp" (the main window, captured by
// the page) and "Light.png" are read from the program folder. See StressOptions.h for the options
// tests use; at the end a line on stdout reports what was done.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CompanionBlock.h"
#include "ProcessorLoad.h"
#include "SceneThread.h"
#include "StressLibrary.h"
#include "StressOptions.h"
#include "TStressWindow.h"
#include "platform/ProcessInit.h"
#include "platform/SystemFolders.h"
#include "platform/TerminationRequest.h"
#include "ui/Fonts.h"
#include "ui/QuitOnTermination.h"

namespace {

using namespace tessel;
using namespace tessel::stress;

// The picture at `path` as RGBA rows, top first; empty when it cannot be read.
Picture ReadPicture(const std::filesystem::path& path) {
    const QImage image = QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGBA8888);
    Picture picture;
    if (image.isNull()) return picture;
    picture.width = image.width();
    picture.height = image.height();
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(picture.rgba.data() + static_cast<std::size_t>(y) * row, image.constScanLine(y), row);
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    platform::InitProcess("Display3D");
    platform::WatchTerminationRequests();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const ParsedStressOptions parsed = ParseStressArguments(arguments);
    if (!parsed.options) {
        std::cerr << "Display3D.exe: " << parsed.error << "\n" << kStressUsage << "\n";
        return 2;
    }
    const StressOptions& options = *parsed.options;
    QApplication application(argc, argv);
    InstallProgramFonts();

    const std::filesystem::path folder = platform::ProgramFolder();
    std::string error;
    const std::unique_ptr<StressLibrary> library = StressLibrary::Open(folder, error);
    if (!library) {
        std::cerr << "Display3D.exe: " << error << "\n";
        return 1;
    }

    std::vector<std::string> notes;
    std::unique_ptr<SceneThread> scene;
    std::unique_ptr<ProcessorLoad> load;
    if (options.mode == StressMode::Graphics) {
        Picture screen = ReadPicture(folder / "Tessel.bmp");
        Picture light = ReadPicture(folder / "Light.png");
        if (screen.Empty()) notes.emplace_back("未找到 Tessel.bmp，物体不显示主窗口画面");
        if (light.Empty()) notes.emplace_back("未找到 Light.png，不显示光晕");
        // The first frames are rendered for the whole screen, the size the window is about to take.
        const QScreen* display = QGuiApplication::primaryScreen();
        const QSize size = display != nullptr ? display->size() * display->devicePixelRatio() : QSize(640, 480);
        scene = std::make_unique<SceneThread>(*library, std::move(screen), std::move(light), size.width(),
                                              size.height(), options.frames);
        if (!scene->Started(error)) {
            std::cerr << "Display3D.exe: cannot render the scene: " << error << "\n";
            return 1;
        }
    } else {
        load = std::make_unique<ProcessorLoad>(
            OnlineProcessorCount(),
            [&library](std::uint64_t rounds, std::uint64_t seed) { return library->ProcessorLoad(rounds, seed); });
    }

    // The first line says the test runs; the tests wait for it.
    if (scene) {
        std::cout << "Display3D.exe 1: rendering with " << scene->Renderer() << std::endl;
    } else {
        std::cout << "Display3D.exe 2: " << load->Workers() << " workers running" << std::endl;
    }

    companion::CompanionBlock block;
    TStressWindow window(options, block, scene.get(), load.get(), notes, [] { QApplication::quit(); });
    if (scene) {
        // Without a window manager (Xvfb, a bare X server) nobody enlarges the window: it is given
        // the whole screen itself.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->geometry());
        window.showFullScreen();
    } else {
        window.show();
    }
    window.activateWindow();
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &application, [] { QApplication::quit(); });
    if (options.seconds) end.start(static_cast<int>(std::min(*options.seconds * 1000.0, 2.0e9)));
    const int result = [] {
        const QuitOnTermination quit;
        return QApplication::exec();
    }();
    if (load) load->Stop();

    // The file's extension names the format (".png", ".bmp").
    if (!options.saveFrame.empty() && !window.grab().save(QString::fromStdString(options.saveFrame.string()))) {
        std::cerr << "Display3D.exe: cannot save " << options.saveFrame << "\n";
    }
    if (scene) {
        std::cout << "Display3D.exe 1: " << scene->Frames() << " frames rendered by " << scene->Renderer() << "\n";
    } else {
        std::cout << "Display3D.exe 2: " << load->Workers() << " workers, " << load->Slices() << " slices\n";
    }
    if (window.RenderFailed()) return 1;
    return result;
}
