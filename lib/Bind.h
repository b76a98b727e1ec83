#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Each helper connects one widget signal to a callable; the connection lives as long as the widget.

// Called only for clicks that leave the button unchecked (every click of a plain button).
void onClick(QAbstractButton* button, std::function<void()> callable);
void onClicked(QAbstractButton* button, std::function<void(bool)> callable);
void onCurrentTextChanged(QComboBox* box, std::function<void(const QString&)> callable);
void onCustomContextMenuRequested(QWidget* widget, std::function<void(const QPoint&)> callable);
void onItemDoubleClicked(QTreeWidget* tree, std::function<void(QTreeWidgetItem*, int)> callable);
void onItemSelectionChanged(QListWidget* list, std::function<void()> callable);
void onStateChanged(QCheckBox* box, std::function<void(int)> callable);
void onTextChanged(QLineEdit* edit, std::function<void(const QString&)> callable);
void onTriggered(QAction* action, std::function<void()> callable);
