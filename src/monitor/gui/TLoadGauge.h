#pragma once
// A load gauge: a column of segment rows, green from the bottom up to the load, light grey above,
// with the value written under it in green.
#include <QWidget>

#include "monitor/TemperaturePageModel.h"

namespace tessel {

class TLoadGauge : public QWidget {
    Q_OBJECT
public:
    explicit TLoadGauge(QWidget* parent = nullptr);
    void SetGauge(const LoadGauge& gauge);
    const LoadGauge& Gauge() const { return m_gauge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LoadGauge m_gauge;
};

}  // namespace tessel
