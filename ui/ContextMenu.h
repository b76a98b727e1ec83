#pragma once

#include <QAction>
#include <QList>
#include <QMenu>

#include <memory>

class ItemFile;
class ItemFolder;
class QTreeWidget;

// A row menu that owns the command actions it shows; kept by the window until the next one.
class ContextMenu : public QMenu
{
public:
    ContextMenu() = default;
    ~ContextMenu() override;

    void addOwnedAction(QAction* action);

    QList<QAction*> ownedActions;
};

// Commands look up their row when chosen: the first selected row of the tree.
class ActionOpenFile : public QAction
{
public:
    explicit ActionOpenFile(QTreeWidget* tree);
    QTreeWidget* tree;
};

class ActionShowInExplorer : public QAction
{
public:
    explicit ActionShowInExplorer(QTreeWidget* tree);
    QTreeWidget* tree;
};

class ActionCopyFileName : public QAction
{
public:
    explicit ActionCopyFileName(QTreeWidget* tree);
    QTreeWidget* tree;
};

class ActionOpenFolder : public QAction
{
public:
    explicit ActionOpenFolder(QTreeWidget* tree);
    QTreeWidget* tree;
};

class ActionFolderPathCopy : public QAction
{
public:
    explicit ActionFolderPathCopy(QTreeWidget* tree);
    QTreeWidget* tree;
};

class ActionFolderAddIgnore : public QAction
{
public:
    explicit ActionFolderAddIgnore(QTreeWidget* tree);
    QTreeWidget* tree;
};

ItemFile* selectedFileItem(QTreeWidget* tree);
ItemFolder* selectedFolderItem(QTreeWidget* tree);

void installFileContextMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder);
void installFolderContextMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder);
