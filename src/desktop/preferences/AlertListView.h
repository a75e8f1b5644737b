#pragma once

#include <QWidget>

// The alerts list container. y = 0 is its top edge and rows stack downward,
// which is how Qt lays out children anyway; a row keeps its distance from
// the top when the container's height changes.
class TVXView : public QWidget
{
    Q_OBJECT

public:
    explicit TVXView(QWidget *parent = nullptr);

    bool isFlipped() const { return true; }
};
