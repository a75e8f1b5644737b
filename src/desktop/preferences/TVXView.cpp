#include "preferences/TVXView.h"

TVXView::TVXView(QWidget *parent)
    : QWidget(parent)
{}
