#pragma once

#include <QMetaType>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;

// A tree whose Up/Down keys report the new current row through itemClicked, and whose drag,
// drop and mouse-press handling is left to callables the owner stores. An empty callable
// leaves the event unhandled, so rows are never dragged around by the view itself.
class KvTreeWidget : public QTreeWidget
{
public:
    explicit KvTreeWidget(QWidget* parent = nullptr);
    ~KvTreeWidget() override;

    std::function<void(QDragEnterEvent*)> dragEnterEventHandler;
    std::function<void(QDragMoveEvent*)> dragMoveEventHandler;
    std::function<void(QDropEvent*)> dropEventHandler;
    // True when it consumed the press.
    std::function<bool(QMouseEvent*)> mousePressEventHandler;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class KvTreeWidgetItem : public QTreeWidgetItem
{
public:
    KvTreeWidgetItem() = default;
};

// Rows travel between threads and through queued signals as plain pointers.
Q_DECLARE_METATYPE(QTreeWidgetItem*)
