#pragma once
// Check boxes and radio buttons drawn from eight pictures (checked or not, each normal, hover, down
// and disabled): the box at the left, vertically centred, the caption to its right. A click or the
// space key acts on an enabled control; a disabled one ignores the pointer and the keyboard.
#include <array>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/SkinControlRules.h"
#include "ui/SkinPictures.h"

namespace tessel {

/// What the check box and the radio button share; they differ in what a click does.
class TKXCheckControl : public QWidget, public SkinPictureSlots<ui::CheckPicture, ui::kCheckPictureCount> {
    Q_OBJECT
public:
    using Slot = ui::CheckPicture;

    bool Checked() const { return m_checked; }
    void SetCaption(const QString& caption);
    const QString& Caption() const { return m_caption; }
    void SetFontColor(const QColor& colour);
    /// The picture drawn now.
    Slot ShownPicture() const;

signals:
    /// The checked state changed, by the user or the program.
    void toggled(bool checked);
    /// The user clicked the control or pressed space on it.
    void clicked();

protected:
    TKXCheckControl(QWidget* parent, const std::array<const char*, ui::kCheckPictureCount>& pictures);
    /// What a click or the space key does.
    virtual void Activate() = 0;
    /// Sets the flag, redraws and tells `toggled` when it changed.
    void StoreChecked(bool checked);

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void SetLook(bool hover, bool pressed, bool spaceHeld);
    // Activates the control unless it is disabled.
    void UserActivate();

    bool m_checked = false;
    bool m_hover = false;
    bool m_pressed = false;  // the left button went down on the control and is still held
    bool m_spaceHeld = false;
    QString m_caption;
    QColor m_fontColor = kSkinText;
};

/// A check box: a click or space toggles it.
class TKXCheckBox : public TKXCheckControl {
    Q_OBJECT
public:
    explicit TKXCheckBox(QWidget* parent = nullptr);
    void SetChecked(bool checked) { StoreChecked(checked); }

protected:
    void Activate() override { StoreChecked(!Checked()); }
};

/// A radio button: checking it, by a click, space or the program, unchecks every other radio
/// button of the same parent with the same group; unchecking touches no other.
class TKXRadioButton : public TKXCheckControl {
    Q_OBJECT
public:
    explicit TKXRadioButton(QWidget* parent = nullptr);
    void SetChecked(bool checked);
    void SetGroup(int group) { m_group = group; }
    int Group() const { return m_group; }

protected:
    void Activate() override { SetChecked(true); }

private:
    int m_group = 0;
};

}  // namespace tessel
