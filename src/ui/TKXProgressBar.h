#pragma once
// A progress bar drawn from a background picture and a bar picture, both stretched with their ends
// kept; a warning and an error status each have their own pair. The bar fills the background less
// `BorderWidth` on every side, from the left, or from the right when `Reflect`.
#include <cstdint>

#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/SkinPictures.h"

namespace tessel {

class TKXProgressBar : public QWidget, public SkinPictureSlots<std::size_t, 6> {
    Q_OBJECT
public:
    /// The picture slots: a background and a bar for each status.
    enum Slot : std::uint8_t {
        BackgroundImageRes = 0,
        BarImageRes = 1,
        WarnBGImageRes = 2,
        WarnBarImageRes = 3,
        ErrorBGImageRes = 4,
        ErrorBarImageRes = 5,
    };
    enum class Status : std::uint8_t { Normal = 0, Warn = 1, Error = 2 };

    explicit TKXProgressBar(QWidget* parent = nullptr);

    void SetStatus(Status status);
    Status GetStatus() const { return m_status; }
    /// Moving one end of the range past the other takes the other along; the position stays
    /// within the range.
    void SetMin(int min);
    void SetMax(int max);
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetPosition(int position);
    int Position() const { return m_position; }
    void SetReflect(bool reflect);
    void SetBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetRange(int min, int max);

    Status m_status = Status::Normal;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    bool m_reflect = false;
    int m_borderWidth = 1;
};

}  // namespace tessel
