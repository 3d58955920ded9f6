#pragma once
// The picture controls of the skin: a base that draws its picture by one of three models, the
// picture button and the picture panels (TKXStandardButton, TKXStandardPanel, TKXStandardPanelEx).
#include <functional>

#include <QImage>
#include <QWidget>

#include "ui/SkinGeometry.h"

namespace tessel {

class TKXBaseControl : public QWidget {
    Q_OBJECT
public:
    explicit TKXBaseControl(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }
    void SetDrawModel(ui::DrawModel model);
    ui::DrawModel GetDrawModel() const { return m_drawModel; }
    void SetOffsets(int offLeft, int offTop);
    void SetImageModel(ui::ImageModel model, int frames);
    ui::ControlState State() const { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void SetState(ui::ControlState state);
    /// Draws the picture by the model into the client rectangle.
    void DrawPicture(QPainter& painter) const;
    /// The control takes the size of its picture; without a picture it keeps its size.
    void FitToPicture();
    /// The control takes the size of one frame of its picture.
    void FitToFrame();
    virtual void PictureChanged() {}

    QImage m_picture;
    ui::DrawModel m_drawModel = ui::DrawModel::DrawNormal;
    int m_offLeft = 3;
    int m_offTop = 3;
    ui::ImageModel m_imageModel = ui::ImageModel::VerticalModel;
    int m_frames = 3;
    ui::ControlState m_state = ui::ControlState::Normal;
};

/// A picture button: its frames follow the pointer, its caption sits centred on the picture.
class TKXStandardButton : public TKXBaseControl {
    Q_OBJECT
public:
    explicit TKXStandardButton(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    const QString& Caption() const { return m_caption; }
    void SetTextRect(int top, int left);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void PictureChanged() override;

private:
    QString m_caption;
    int m_textTop = 0;
    int m_textLeft = 0;
};

/// A picture panel; its paint handler may draw instead of the picture.
class TKXStandardPanel : public TKXBaseControl {
    Q_OBJECT
public:
    /// Returns true when it drew the panel itself (the picture is then not drawn).
    using PaintHandler = std::function<bool(QPainter&)>;
    explicit TKXStandardPanel(QWidget* parent = nullptr);
    void SetOnPaint(PaintHandler handler) { m_onPaint = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void PictureChanged() override;

private:
    PaintHandler m_onPaint;
};

/// The picture panel that also lays out a picture of frames (`DrawNImage`) by its `ImageModel`:
/// with that model it takes the size of one frame and shows the frame of the state it is given
/// (a panel has no pointer states of its own; disabling it shows the disabled frame).
class TKXStandardPanelEx : public TKXStandardPanel {
    Q_OBJECT
public:
    explicit TKXStandardPanelEx(QWidget* parent = nullptr);
    using TKXBaseControl::SetImageModel;
    void SetImageModel(ui::ImageModel model) { SetImageModel(model, m_frames); }
    ui::ImageModel GetImageModel() const { return m_imageModel; }
    void ShowFrame(ui::ControlState state) { SetState(state); }

protected:
    void PictureChanged() override;
};

}  // namespace tessel
