#include "ItemFolder.h"

#include "Config.h"
#include "ItemFile.h"

ItemFolder::ItemFolder(const QString& path, const ScanSettings& settings) : path(path)
{
    setText(0, path);
    iconKey = fileIconKey(path);
    QList<QTreeWidgetItem*> children;
    // No suffix means no pattern, not the empty pattern.
    if (!settings.suffixes.isEmpty()) {
        forEachFile(path, settings.nameFilter(), 0, [&](const QString& file) {
            children.append(new ItemFile(file, settings));
            return true;
        });
    }
    addChildren(children);
}

ItemFolder::~ItemFolder() = default;

QList<ItemFile*> ItemFolder::files() const
{
    QList<ItemFile*> result;
    for (int i = 0; i < childCount(); ++i) {
        if (auto* file = dynamic_cast<ItemFile*>(child(i)))
            result.append(file);
    }
    return result;
}

void ItemFolder::updateHidden()
{
    bool hidden = true;
    for (const ItemFile* file : files()) {
        if (!file->isHidden()) {
            hidden = false;
            break;
        }
    }
    if (gConfig.isIgnoredPath(path))
        hidden = true;
    if (isHidden() != hidden)
        setHidden(hidden);
}

void ItemFolder::applyIcons()
{
    setIcon(0, fileIcon(iconKey));
    for (ItemFile* file : files())
        file->applyIcon();
}

void ItemFolder::openFolder()
{
    openWithDesktop(path);
}
