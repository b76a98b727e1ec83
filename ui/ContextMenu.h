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

// A row command: it looks up its row when chosen, the first selected row of the tree.
class TreeAction : public QAction
{
public:
    TreeAction(const QString& text, QTreeWidget* tree) : QAction(text, nullptr), tree(tree) {}

    QTreeWidget* tree;
};

class ActionOpenFile : public TreeAction
{
public:
    explicit ActionOpenFile(QTreeWidget* tree);
};

class ActionShowInExplorer : public TreeAction
{
public:
    explicit ActionShowInExplorer(QTreeWidget* tree);
};

class ActionCopyFileName : public TreeAction
{
public:
    explicit ActionCopyFileName(QTreeWidget* tree);
};

class ActionOpenFolder : public TreeAction
{
public:
    explicit ActionOpenFolder(QTreeWidget* tree);
};

class ActionFolderPathCopy : public TreeAction
{
public:
    explicit ActionFolderPathCopy(QTreeWidget* tree);
};

class ActionFolderAddIgnore : public TreeAction
{
public:
    explicit ActionFolderAddIgnore(QTreeWidget* tree);
};

// "文字コードを指定": a submenu of the codes; the chosen one is how the selected file is read.
QMenu* addChooseCodeMenu(ContextMenu* menu, QTreeWidget* tree);

ItemFile* selectedFileItem(QTreeWidget* tree);
ItemFolder* selectedFolderItem(QTreeWidget* tree);

void installFileContextMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder);
void installFolderContextMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder);
