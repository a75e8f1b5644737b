#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QWidget;
class StatusItemHost;

// The program's presence in the tray: an icon, or the status text in its
// colour, and a click that opens or closes the popover.
class StatusItemPopup : public QObject
{
    Q_OBJECT

public:
    // `text` null: icon mode. `host` null: the best host this desktop has.
    StatusItemPopup(QWidget *viewController, const QIcon &image, const QIcon &alternateImage,
                    const QString &text, const std::optional<QColor> &color,
                    std::unique_ptr<StatusItemHost> host = {}, QObject *parent = nullptr);
    ~StatusItemPopup() override;

    void refreshStatusItemText(const QString &text, const std::optional<QColor> &color);

private:
    QWidget *m_viewController = nullptr;
    std::unique_ptr<StatusItemHost> m_host;
};
