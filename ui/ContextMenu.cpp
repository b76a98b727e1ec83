/*
 * Builds the context menus of file and folder rows and runs their commands. A request for a menu
 * first checks the type of the row under the cursor, then fills a new ContextMenu and shows it
 * from the caller's holder. The actions keep the tree rather than a row, so a command finds its
 * row through selectedFileItem() or selectedFolderItem() at the moment it is triggered.
 */
#include "ui/ContextMenu.h"

#include "core/Config.h"
#include "lib/Bind.h"
#include "lib/ErrorReport.h"
#include "lib/PathUtil.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QStyle>
#include <QTreeWidget>

namespace {

const char* const selectionError = "選択アイテムエラー";

// Translations are looked up under the context "QAction", so catalogue entries must use it;
// without a match the Japanese source text itself is shown.
QString actionText(const char* text)
{
    return QCoreApplication::translate("QAction", text);
}

// Runs `command` on the selected file row, or reports that there is none.
void withFile(QTreeWidget* tree, const std::function<void(ItemFile*)>& command)
{
    if (ItemFile* item = selectedFileItem(tree))
        command(item);
    else
        reportError(QString::fromUtf8(selectionError));
}

// A selected file row counts as no selection here, because the cast in selectedFolderItem() gives
// null for it, and the error is reported.
void withFolder(QTreeWidget* tree, const std::function<void(ItemFolder*)>& command)
{
    if (ItemFolder* item = selectedFolderItem(tree))
        command(item);
    else
        reportError(QString::fromUtf8(selectionError));
}

// There is no explorer.exe here: the theme's file manager icon stands for it.
QIcon fileManagerIcon()
{
    return QIcon::fromTheme(QStringLiteral("system-file-manager"),
                            QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

// Item is the row type the menu belongs to. Empty space and rows of another type both make the
// cast null, so nothing is shown and the holder keeps its earlier menu.
template <typename Item>
void showMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder, const QPoint& pos,
              const std::function<void(ContextMenu*)>& fill)
{
    if (!dynamic_cast<Item*>(tree->itemAt(pos)))
        return;
    // The previous menu and its actions are destroyed here, not when exec() returns, so the menu
    // outlives the command chosen from it.
    holder->reset(new ContextMenu);
    fill(holder->get());
    (*holder)->exec(tree->viewport()->mapToGlobal(pos));
}

} // namespace

// The actions have no parent and QMenu does not take ownership in addAction(), so they are deleted
// here, while the menu they remove themselves from still exists.
ContextMenu::~ContextMenu()
{
    qDeleteAll(ownedActions);
}

// The action must come from new and be added once, since the destructor deletes each entry of the
// list. Separators and submenus belong to the menu itself and stay out of it.
void ContextMenu::addOwnedAction(QAction* action)
{
    ownedActions << action;
    addAction(action);
}

ActionOpenFile::ActionOpenFile(QTreeWidget* tree) : TreeAction(actionText("開く"), tree)
{
    // Inside the lambda this->tree is the member; a plain tree would name the constructor's
    // parameter, which is not captured. The connection ends with the action, its sender.
    connect(this, &QAction::triggered,
            [this] { withFile(this->tree, [](ItemFile* item) { item->openFile(); }); });
}

ActionShowInExplorer::ActionShowInExplorer(QTreeWidget* tree)
    : TreeAction(actionText("ファイルの場所を開く"), tree)
{
    connect(this, &QAction::triggered,
            [this] { withFile(this->tree, [](ItemFile* item) { item->openFolder(); }); });
}

ActionCopyFileName::ActionCopyFileName(QTreeWidget* tree)
    : TreeAction(actionText("ファイル名をクリップボードにコピー"), tree)
{
    connect(this, &QAction::triggered, [this] {
        withFile(this->tree, [](ItemFile* item) {
            QApplication::clipboard()->setText(item->fileName(), QClipboard::Clipboard);
        });
    });
}

ActionOpenFolder::ActionOpenFolder(QTreeWidget* tree) : TreeAction(actionText("フォルダーを開く"), tree)
{
    setIcon(fileManagerIcon());
    connect(this, &QAction::triggered,
            [this] { withFolder(this->tree, [](ItemFolder* item) { item->openFolder(); }); });
}

ActionFolderPathCopy::ActionFolderPathCopy(QTreeWidget* tree)
    : TreeAction(actionText("フォルダーパスをクリップボードにコピー"), tree)
{
    connect(this, &QAction::triggered, [this] {
        withFolder(this->tree, [](ItemFolder* item) {
            // The clipboard gets the path as toNativePath() returns it, while the ignore list is
            // given item->path as it stands.
            QApplication::clipboard()->setText(toNativePath(item->path), QClipboard::Clipboard);
        });
    });
}

ActionFolderAddIgnore::ActionFolderAddIgnore(QTreeWidget* tree)
    : TreeAction(actionText("除外フォルダーパスに追加する"), tree)
{
    connect(this, &QAction::triggered, [this] {
        // Without a selected folder this does nothing, where the other commands report an error.
        if (ItemFolder* item = selectedFolderItem(this->tree))
            gConfig.addIgnorePath(item->path);
    });
}

QMenu* addChooseCodeMenu(ContextMenu* menu, QTreeWidget* tree)
{
    QMenu* codes = menu->addMenu(actionText("文字コードを指定"));
    // Serves only the check marks, set once while the menu is built; with no file selected none is
    // set. The handler looks the row up again.
    const ItemFile* current = selectedFileItem(tree);
    // The codes a file can be read in; ASCII is read as any of them.
    for (int value = int(ECharacterCode::SJIS); value <= int(ECharacterCode::UTF16BE); ++value) {
        // Each integer from SJIS to UTF16BE is cast to a code, so the values between them must all
        // be codes that can be offered here.
        const auto code = std::optional<ECharacterCode>(static_cast<ECharacterCode>(value));
        QAction* action = codes->addAction(characterCodeDisplayName(*code));
        action->setCheckable(true);
        action->setChecked(current && current->chosenCode() == code);
        QObject::connect(action, &QAction::triggered, tree, [tree, code] {
            withFile(tree, [code](ItemFile* item) {
                // The code is set before the refresh, so that the row is redrawn with it.
                item->setChosenCode(*code);
                item->refresh(false);
            });
        });
    }
    return codes;
}

// Null when nothing is selected or the first selected row is not a file; further selected rows are
// not looked at.
ItemFile* selectedFileItem(QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : dynamic_cast<ItemFile*>(selected.first());
}

ItemFolder* selectedFolderItem(QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : dynamic_cast<ItemFolder*>(selected.first());
}

// The handler keeps the holder's address, so the holder must stay alive as long as the tree can
// ask for a menu.
void installFileContextMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder)
{
    onCustomContextMenuRequested(tree, [tree, holder](const QPoint& pos) {
        showMenu<ItemFile>(tree, holder, pos, [tree](ContextMenu* menu) {
            menu->addOwnedAction(new ActionOpenFile(tree));
            menu->addOwnedAction(new ActionShowInExplorer(tree));
            menu->addOwnedAction(new ActionCopyFileName(tree));
            menu->addSeparator();
            addChooseCodeMenu(menu, tree);
        });
    });
}

// Given the same holder as the file menu, each menu shown replaces the last one of either kind.
void installFolderContextMenu(QTreeWidget* tree, std::unique_ptr<ContextMenu>* holder)
{
    onCustomContextMenuRequested(tree, [tree, holder](const QPoint& pos) {
        showMenu<ItemFolder>(tree, holder, pos, [tree](ContextMenu* menu) {
            menu->addOwnedAction(new ActionOpenFolder(tree));
            menu->addOwnedAction(new ActionFolderPathCopy(tree));
            menu->addSeparator();
            menu->addOwnedAction(new ActionFolderAddIgnore(tree));
        });
    });
}
