#include "statusbar/StatusItemPopup.h"

// Placeholder until the status item lands.
class StatusItemHost
{
public:
    virtual ~StatusItemHost() = default;
};

StatusItemPopup::StatusItemPopup(QWidget *viewController, const QIcon &, const QIcon &,
                                 const QString &, const std::optional<QColor> &,
                                 std::unique_ptr<StatusItemHost> host, QObject *parent)
    : QObject(parent)
    , m_viewController(viewController)
    , m_host(std::move(host))
{}

StatusItemPopup::~StatusItemPopup() = default;

void StatusItemPopup::refreshStatusItemText(const QString &, const std::optional<QColor> &) {}
