#include "preferences/AlertListView.h"

TVXView::TVXView(QWidget *parent)
    : QWidget(parent)
{}
