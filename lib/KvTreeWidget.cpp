/*
 * Hands mouse presses, drags and drops to the owner's callables and reports Up and Down as clicks.
 * An unconsumed press falls back to QTreeWidget; drag and drop events never reach it.
 */
#include "lib/KvTreeWidget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

KvTreeWidget::KvTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

KvTreeWidget::~KvTreeWidget() = default;

void KvTreeWidget::mousePressEvent(QMouseEvent* event)
{
    if (mousePressEventHandler && mousePressEventHandler(event))
        return;
    QTreeWidget::mousePressEvent(event);
}

void KvTreeWidget::keyPressEvent(QKeyEvent* event)
{
    // The base class moves the current row first, so currentItem() below is already the new one.
    QTreeWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        emit itemClicked(currentItem(), 0);
}

void KvTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (dragEnterEventHandler)
        dragEnterEventHandler(event);
}

void KvTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (dragMoveEventHandler)
        dragMoveEventHandler(event);
}

void KvTreeWidget::dropEvent(QDropEvent* event)
{
    if (dropEventHandler)
        dropEventHandler(event);
}
