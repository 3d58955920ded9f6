#pragma once
// The scan's progress bar ("ProgressPanel"): an upright bar filled from the top in #3DC0F7 inside
// a frame, with the percentage in its middle.
#include <QWidget>

#include "diskcheck/CheckGrid.h"

namespace tessel {

class TDiskProgress : public QWidget {
    Q_OBJECT
public:
    explicit TDiskProgress(QWidget* parent = nullptr);
    void Show(const ScanProgressView& view);
    const ScanProgressView& View() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScanProgressView m_view;
};

}  // namespace tessel
