#pragma once

// The frame both wizard windows share: the sunken lines between their parts and the Back, Next and Cancel row.

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

namespace tessel::wizard {

QFrame* bevel(QFrame::Shape shape, QWidget* parent);

// Makes the three buttons (Next the default) and returns them in a row, right-aligned, Cancel set apart.
QHBoxLayout* wizardButtonRow(QWidget* parent, QPushButton*& back, QPushButton*& next, QPushButton*& cancel);

// The windows' icon: four tiles laid edge to edge, drawn here at the sizes a desktop asks for.
QIcon wizardIcon();

}  // namespace tessel::wizard
