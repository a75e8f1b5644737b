#include "preferences/AlertListView.h"

AlertListView::AlertListView(QWidget *parent)
    : QWidget(parent)
{}
