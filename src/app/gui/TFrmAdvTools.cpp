/*
 * Builds a dialog of the security suite's tools with one button per tool, four to a row. Each
 * button that carries a suite function name calls `function` with that name when clicked, and the
 * one without a name calls `softwareManager` instead. Button finds a button again by its caption.
 */
#include "app/gui/TFrmAdvTools.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/SecuritySuite.h"
#include "ui/DialogParts.h"

namespace tessel {

TFrmAdvTools::TFrmAdvTools(std::function<void(const std::string& name)> function, std::function<void()> softwareManager,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName("pnlAdvTool");
    setWindowTitle(QString::fromUtf8("高级工具"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel("以下工具由Orvex安全卫士提供：", this, "lblAdvTool"));
    auto* grid = new QGridLayout;
    struct Tool {
        const char* caption;
        const char* name;  // null: the software manager
    };
    static constexpr Tool kTools[] = {
        {"清理痕迹", kSuiteCleanTraces},
        {"清理垃圾", kSuiteCleanJunk},
        {"漏洞修复", kSuiteRepairHoles},
        {"开机加速", kSuiteStartupBoost},
        {"游戏优化器", kSuiteGameBooster},
        {"电脑助手", kSuiteAssistant},
        {"软件管家", nullptr},
    };
    int index = 0;
    for (const Tool& tool : kTools) {
        auto* button = new QPushButton(QString::fromUtf8(tool.caption), this);
        button->setMinimumSize(110, 40);
        // Row is index / 4 and column index % 4, so the seven tools fill row 0 columns 0 to 3,
        // then row 1 columns 0 to 2; the seventh (index 6) lands in row 1, column 2.
        grid->addWidget(button, index / 4, index % 4);
        ++index;
        if (tool.name != nullptr) {
            // The name is copied into a std::string inside the lambda, so each button carries its
            // own name and its own copy of `function`.
            connect(button, &QPushButton::clicked, this, [function, name = std::string(tool.name)] { function(name); });
        } else {
            connect(button, &QPushButton::clicked, this, [softwareManager] { softwareManager(); });
        }
    }
    layout->addLayout(grid);
}

// Searches every QPushButton child for an exact text match and returns the first one found; with
// no match the result is null.
QPushButton* TFrmAdvTools::Button(const QString& caption) const {
    for (auto* button : findChildren<QPushButton*>()) {
        if (button->text() == caption) return button;
    }
    return nullptr;
}

}  // namespace tessel
