#include "ItemFolder.h"

#include "Config.h"
#include "DirWalk.h"
#include "ItemFile.h"

#include <QtConcurrent/QtConcurrentMap>

#include <functional>

ItemFolder::ItemFolder(const QString& path, const ScanSettings& settings) : path(path)
{
    setText(0, path);
    iconKey = fileIconKey(path);
    QStringList paths;
    // No suffix means no pattern, not the empty pattern.
    if (!settings.suffixes.isEmpty()) {
        forEachFile(path, settings.nameFilter(), 0, [&](const QString& file) {
            paths.append(file);
            return true;
        });
    }
    // Rows are built side by side on the global pool, so one file is read while another's code
    // is guessed under the filter's lock; the calling thread takes part, and the order stays.
    const std::function<QTreeWidgetItem*(const QString&)> build = [&settings](const QString& file) {
        return new ItemFile(file, settings);
    };
    const QList<QTreeWidgetItem*> children =
        QtConcurrent::blockingMapped<QList<QTreeWidgetItem*>>(paths, build);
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
