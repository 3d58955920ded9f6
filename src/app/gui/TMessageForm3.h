#pragma once
// A notice window with a bold title, the message, the exclamation icon and one "确定" button.
#include <string_view>

#include <QDialog>
#include <QString>

namespace tessel {

class TMessageForm3 : public QDialog {
    Q_OBJECT
public:
    TMessageForm3(std::string_view title, std::string_view text, QWidget* parent = nullptr);

    QString IconResource() const { return m_iconResource; }

private:
    QString m_iconResource;
};

}  // namespace tessel
