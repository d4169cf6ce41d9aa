#include "WizardChrome.h"

namespace tessel::wizard {

QFrame* bevel(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QHBoxLayout* wizardButtonRow(QWidget* parent, QPushButton*& back, QPushButton*& next, QPushButton*& cancel) {
    back = new QPushButton("< &Back", parent);
    next = new QPushButton("&Next >", parent);
    cancel = new QPushButton("Cancel", parent);
    next->setDefault(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(back);
    row->addWidget(next);
    row->addSpacing(8);
    row->addWidget(cancel);
    return row;
}

}  // namespace tessel::wizard
