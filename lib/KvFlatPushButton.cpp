#include "lib/KvFlatPushButton.h"

#include <QEvent>

KvFlatPushButton::KvFlatPushButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    // Not every style turns hover events on for buttons; the bevel depends on them.
    setAttribute(Qt::WA_Hover);
}

bool KvFlatPushButton::event(QEvent* e)
{
    if (e->type() == QEvent::HoverEnter)
        setFlat(false);
    else if (e->type() == QEvent::HoverLeave)
        setFlat(true);
    return QPushButton::event(e);
}
