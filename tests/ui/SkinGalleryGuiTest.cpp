// Every skinned control in each of its states, side by side: each state must look different from
// the others of its control. With TESSEL_GALLERY_PNG naming a file, the gallery is saved there as a
// picture to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "support/QtTestApplication.h"
#include "ui/SkinPictures.h"
#include "ui/TKXBaseControl.h"
#include "ui/TKXCheckBox.h"
#include "ui/TKXComboBox.h"
#include "ui/TKXImageButton.h"
#include "ui/TKXListBox.h"
#include "ui/TKXPanel.h"
#include "ui/TKXProgressBar.h"
#include "ui/TKXTrackBar.h"

namespace tessel {
namespace {

class SkinGallery : public test::QtApplicationSuite {};

// Fill of the third panel cell, and the colour painted under each tab frame.
const QColor kWindowBlue(0x23, 0x43, 0x74);

// Sends only an enter event, at (4, 4) in the widget with its matching global point, so a control
// that follows enter events takes its hover look. Nothing here sends a leave event afterwards.
void Hover(QWidget& widget) {
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(&widget, &enter);
}

// Hovers first, as a real pointer would, then presses the left button at the same point. No
// release is sent, so the control is still pressed when it is grabbed.
void Press(QWidget& widget) {
    Hover(widget);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// An item view's pointer over its second row.
void HoverSecondRow(QAbstractItemView& view) {
    // The centre of row 1 in viewport coordinates, so the view needs at least two rows. The lists
    // below have three.
    const QPointF over = view.visualRect(view.model()->index(1, 0)).center();
    // The old position (-1, -1) lies outside the view. The event goes to the viewport, whose
    // coordinates `over` is in.
    QHoverEvent hover(QEvent::HoverMove, over, view.viewport()->mapToGlobal(over), QPointF(-1, -1));
    QApplication::sendEvent(view.viewport(), &hover);
}

enum class Look { Normal, Hover, Down, Disabled };

// Normal does nothing and Disabled only turns the widget off. Hover and Down are pointer events,
// so this must run once the control is placed.
void Show(QWidget& widget, Look look) {
    switch (look) {
        case Look::Hover:
            Hover(widget);
            break;
        case Look::Down:
            Press(widget);
            break;
        case Look::Disabled:
            widget.setEnabled(false);
            break;
        case Look::Normal:
            break;
    }
}

// One cell: how the control is made up before the gallery is laid out, and what is done to it
// once it is on the screen (the pointer's events need it placed).
template <typename Control>
struct Cell {
    // Runs before layout, so a size set here becomes the cell's fixed size.
    std::function<void(Control&)> setup;
    // May be empty. The cell is then left as setup made it.
    std::function<void(Control&)> shown{};
};

// Gives one cell per look, all with the same setup, so the cells of a row differ only in state.
// kAllLooks gives four cells, Normal to Disabled.
template <typename Control>
std::vector<Cell<Control>> Looks(const std::function<void(Control&)>& setup, std::initializer_list<Look> looks) {
    std::vector<Cell<Control>> cells;
    for (const Look look : looks) cells.push_back({setup, [look](Control& control) { Show(control, look); }});
    return cells;
}

// Deduced as std::initializer_list<Look>, so it passes straight to Looks. Its order is the column
// order of those rows.
const auto kAllLooks = {Look::Normal, Look::Hover, Look::Down, Look::Disabled};

// The gallery: a row a control, its cells left to right, on the page colour.
class Gallery : public QWidget {
public:
    // The name labels failure messages. `cells` holds the controls in column order, without the
    // label.
    struct Row {
        QString name;
        std::vector<QWidget*> cells;
    };

    // The grid becomes the gallery's layout. With autoFillBackground on, the light page colour
    // fills the gallery's background.
    Gallery() : m_grid(new QGridLayout(this)) {
        QPalette page = palette();
        page.setColor(QPalette::Window, QColor(0xF4, 0xF8, 0xFC));
        setPalette(page);
        setAutoFillBackground(true);
        m_grid->setHorizontalSpacing(16);
        m_grid->setVerticalSpacing(10);
    }

    template <typename Control>
    void AddRow(const QString& name, const std::vector<Cell<Control>>& cells) {
        // The new row goes below the existing ones. The label takes column 0 and the controls
        // start at column 1.
        const int row = m_grid->rowCount();
        m_grid->addWidget(new QLabel(name, this), row, 0);
        Row added{name, {}};
        for (const Cell<Control>& cell : cells) {
            auto* control = new Control(this);
            cell.setup(*control);
            // Freezes the size setup chose, or the control's own size, so the grid does not
            // stretch a cell before it is grabbed.
            control->setFixedSize(control->size());
            m_grid->addWidget(control, row, static_cast<int>(added.cells.size()) + 1, Qt::AlignLeft | Qt::AlignVCenter);
            added.cells.push_back(control);
            // Deferred to Arrange. It keeps the control pointer, which is parented to the gallery,
            // and a copy of the function.
            if (cell.shown) m_shown.push_back([control, shown = cell.shown] { shown(*control); });
        }
        m_rows.push_back(std::move(added));
    }

    // The gallery is shown and events are processed before the deferred actions run, because those
    // actions map points to the screen and need every control placed. The actions run in the order
    // the rows and cells were added.
    void Arrange() {
        show();
        QApplication::processEvents();
        for (const auto& shown : m_shown) shown();
    }

    const std::vector<Row>& Rows() const { return m_rows; }

private:
    QGridLayout* m_grid;
    std::vector<std::function<void()>> m_shown;
    std::vector<Row> m_rows;
};

// A picture of four stacked frames (normal, hover, down, disabled) made of the tab pictures.
QImage TabFrames() {
    // The strip takes the first frame's size: one frame wide and four frames high.
    const QImage frames[] = {SkinPicture("tab_normal"), SkinPicture("tab_hover"), SkinPicture("tab_down"),
                             SkinPicture("tab_disabled")};
    QImage picture(frames[0].width(), frames[0].height() * 4, QImage::Format_ARGB32_Premultiplied);
    // Cleared to transparent, so a frame smaller than the first leaves the rest of its slot
    // transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // Frame k starts at y = k × height. With 20-pixel frames, for example, the disabled frame
    // starts at 60, matching the vertical four-frame model set on the panels below.
    for (int k = 0; k < 4; ++k) painter.drawImage(0, k * frames[0].height(), frames[k]);
    return picture;
}

void AddCheckRows(Gallery& gallery) {
    // Static, so group numbers keep counting across both passes and across calls. A first call
    // gives its eight radio cells groups 1 to 8.
    static int group = 0;
    // Unchecked rows first, then checked ones: four rows, a pair for each control.
    for (const bool checked : {false, true}) {
        const QString suffix = checked ? " checked" : "";
        gallery.AddRow(QString("TKXCheckBox") + suffix, Looks<TKXCheckBox>(
                                                            [checked](TKXCheckBox& box) {
                                                                box.SetCaption(QString::fromUtf8("开机自动运行"));
                                                                // Given a fixed size. The radio cells keep their own
                                                                // size.
                                                                box.resize(110, 20);
                                                                box.SetChecked(checked);
                                                            },
                                                            kAllLooks));
        gallery.AddRow(QString("TKXRadioButton") + suffix, Looks<TKXRadioButton>(
                                                               [checked](TKXRadioButton& radio) {
                                                                   radio.SetCaption(QString::fromUtf8("高性能"));
                                                                   // A group a cell, so that all may be checked.
                                                                   radio.SetGroup(++group);
                                                                   radio.SetChecked(checked);
                                                               },
                                                               kAllLooks));
    }
}

void AddButtonRows(Gallery& gallery) {
    gallery.AddRow("TKXImageButton",
                   Looks<TKXImageButton>(
                       [](TKXImageButton& button) { button.SetCaption(QString::fromUtf8("立即检测")); }, kAllLooks));
    // Two cells with no action after showing: a 10-pixel-wide button without a caption, and a wide
    // captioned button put down through SetDown rather than a press.
    gallery.AddRow<TKXImageButton>(
        "TKXImageButton narrow, Down",
        {{[](TKXImageButton& button) { button.resize(10, 28); }}, {[](TKXImageButton& button) {
             button.resize(140, 28);
             button.SetCaption(QString::fromUtf8("已选中"));
             button.SetDown(true);
         }}});
}

void AddListRows(Gallery& gallery) {
    gallery.AddRow("TKXComboBox",
                   Looks<TKXComboBox>(
                       [](TKXComboBox& combo) {
                           combo.addItems({QString::fromUtf8("每 5 分钟"), QString::fromUtf8("每 10 分钟")});
                       },
                       kAllLooks));
    // Both variants select row 0 and then hover over row 1, so the pair differs only in whether
    // the focus and hover backgrounds keep their pictures.
    const auto list = [](bool pictures) {
        return Cell<TKXListBox>{
            [pictures](TKXListBox& box) {
                box.resize(140, 90);
                if (!pictures) {
                    // Empty images replace the focus and hover background pictures.
                    box.SetPicture(TKXListBox::FocusBGRes, {});
                    box.SetPicture(TKXListBox::HoverBGRes, {});
                }
                box.addItems({QString::fromUtf8("处理器"), QString::fromUtf8("显卡"), QString::fromUtf8("硬盘")});
                box.setCurrentRow(0);
            },
            [](TKXListBox& box) { HoverSecondRow(box); }};
    };
    gallery.AddRow<TKXListBox>("TKXListBox pictures, colours", {list(true), list(false)});
}

void AddBarRows(Gallery& gallery) {
    using Status = TKXProgressBar::Status;
    // Progress cells set status, position and reflection, and no pointer action follows.
    const auto progress = [](Status status, int position, bool reflect) {
        return Cell<TKXProgressBar>{[=](TKXProgressBar& bar) {
            bar.SetStatus(status);
            bar.SetPosition(position);
            bar.SetReflect(reflect);
        }};
    };
    // All six must differ: 0, 3 and 45 in the normal status, 70 warned, 100 errored, and 45 again
    // with reflection. Comparing 0 with 3 checks that a small position still draws something.
    gallery.AddRow<TKXProgressBar>(
        "TKXProgressBar",
        {progress(Status::Normal, 0, false), progress(Status::Normal, 3, false), progress(Status::Normal, 45, false),
         progress(Status::Warn, 70, false), progress(Status::Error, 100, false), progress(Status::Normal, 45, true)});
    const auto track = [](int position, bool enabled) {
        return Cell<TKXTrackBar>{[=](TKXTrackBar& bar) {
            bar.SetPosition(position);
            bar.setEnabled(enabled);
        }};
    };
    // Positions 0, 5 and 10 enabled, 4 disabled, and a vertical bar at 7 resized to 20 × 80.
    gallery.AddRow<TKXTrackBar>(
        "TKXTrackBar", {track(0, true), track(5, true), track(10, true), track(4, false), {[](TKXTrackBar& bar) {
                            bar.SetOrientation(ui::Orientation::Vertical);
                            bar.resize(20, 80);
                            bar.SetPosition(7);
                        }}});
}

void AddPanelRows(Gallery& gallery) {
    const auto panel = [](bool round, int border, QColor colour) {
        return Cell<TKXPanel>{[=](TKXPanel& shown) {
            shown.resize(90, 40);
            shown.SetRoundRect(round);
            shown.SetRoundSize(8);
            shown.SetBorderWidth(border);
            shown.SetColor(colour);
        }};
    };
    // A square panel with a 1-pixel border, a rounded one with a 2-pixel border, and a borderless
    // rounded one in blue.
    gallery.AddRow<TKXPanel>("TKXPanel",
                             {panel(false, 1, Qt::white), panel(true, 2, Qt::white), panel(true, 0, kWindowBlue)});
    // Built once and copied into each frame cell.
    const QImage tabs = TabFrames();
    const auto frame = [tabs](ui::ControlState state) {
        return Cell<TKXStandardPanelEx>{[tabs, state](TKXStandardPanelEx& shown) {
            shown.SetDrawModel(ui::DrawModel::DrawNImage);
            // Four stacked frames, as TabFrames lays them out. ShowFrame then picks the frame for
            // the cell's state.
            shown.SetImageModel(ui::ImageModel::VerticalModel, 4);
            shown.SetPicture(tabs);
            shown.ShowFrame(state);
            shown.SetOnPaint([&shown](QPainter& painter) {
                // The tabs are drawn for the window's deep blue.
                painter.fillRect(shown.rect(), kWindowBlue);
                return false;
            });
        }};
    };
    gallery.AddRow<TKXStandardPanelEx>("TKXStandardPanelEx",
                                       {frame(ui::ControlState::Normal), frame(ui::ControlState::Hover),
                                        frame(ui::ControlState::Down), frame(ui::ControlState::Disabled)});
}

// Cells are compared only within their own row. Cells in different rows are never compared.
TEST_F(SkinGallery, EveryStateOfEveryControlLooksItsOwn) {
    Gallery gallery;
    AddCheckRows(gallery);
    AddButtonRows(gallery);
    AddListRows(gallery);
    AddBarRows(gallery);
    AddPanelRows(gallery);
    gallery.Arrange();

    for (const Gallery::Row& row : gallery.Rows()) {
        std::vector<QImage> drawn;
        // Each cell is grabbed on its own, so the label and the page around it are not in the
        // picture.
        for (QWidget* cell : row.cells) drawn.push_back(cell->grab().toImage());
        // Each pair i < j is checked once: n cells make n(n − 1) ÷ 2 checks, 15 for the six
        // progress bars.
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            for (std::size_t j = i + 1; j < drawn.size(); ++j) {
                EXPECT_NE(drawn[i], drawn[j]) << row.name.toStdString() << ": cells " << i << " and " << j;
            }
        }
    }
    // The whole gallery, labels included, is saved as PNG. A failed save fails the test and
    // reports the path.
    if (const char* path = std::getenv("TESSEL_GALLERY_PNG")) {
        ASSERT_TRUE(gallery.grab().save(QString::fromLocal8Bit(path), "PNG")) << path;
    }
}

}  // namespace
}  // namespace tessel
