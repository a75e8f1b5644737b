#pragma once

#include <QWidget>

// The alerts list container: rows stack downward from its top edge and keep
// their distance from it when the container's height changes.
class AlertListView : public QWidget
{
    Q_OBJECT

public:
    explicit AlertListView(QWidget *parent = nullptr);
};
