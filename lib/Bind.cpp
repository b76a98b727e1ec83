/*
 * Connects widget signals to plain callables. Each helper moves the callable into the connection
 * and names the sender as its context object too, which is what ties the two lifetimes together;
 * whatever the callable refers to must stay valid as long. Calling a helper twice adds a second
 * connection, and no handle is returned to undo one.
 */
#include "lib/Bind.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

void onClick(QAbstractButton* button, std::function<void()> callable)
{
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [callable = std::move(callable)](bool checked) {
                         // The flag is the state after the click: switching a checkable button on
                         // sends true and is passed over, switching it off sends false.
                         if (!checked)
                             callable();
                     });
}

void onClicked(QAbstractButton* button, std::function<void(bool)> callable)
{
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(callable));
}

void onCurrentTextChanged(QComboBox* box, std::function<void(const QString&)> callable)
{
    QObject::connect(box, &QComboBox::currentTextChanged, box, std::move(callable));
}

void onCustomContextMenuRequested(QWidget* widget, std::function<void(const QPoint&)> callable)
{
    // Qt emits this signal only while the widget's context-menu policy is Qt::CustomContextMenu,
    // which is not set here.
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, std::move(callable));
}

void onItemDoubleClicked(QTreeWidget* tree, std::function<void(QTreeWidgetItem*, int)> callable)
{
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, std::move(callable));
}

void onItemSelectionChanged(QListWidget* list, std::function<void()> callable)
{
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, std::move(callable));
}

void onStateChanged(QCheckBox* box, std::function<void(int)> callable)
{
    QObject::connect(box, &QCheckBox::stateChanged, box, std::move(callable));
}

void onTextChanged(QLineEdit* edit, std::function<void(const QString&)> callable)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, std::move(callable));
}

void onTriggered(QAction* action, std::function<void()> callable)
{
    QObject::connect(action, &QAction::triggered, action,
                     [callable = std::move(callable)](bool) { callable(); });
}
