#include "dialogs/UIConfigIgnoreFolder.h"

#include "core/Config.h"
#include "dialogs/EntryList.h"
#include "lib/Bind.h"
#include "lib/FileIcons.h"
#include "lib/FileUtil.h"
#include "ui_UIConfigIgnoreFolder.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QListWidgetItem>
#include <QMimeData>
#include <QUrl>

class UIConfigIgnoreFolder::Impl : public Ui_UIConfigIgnoreFolder
{
public:
    class Item : public QListWidgetItem
    {
    public:
        explicit Item(const QString& path) : QListWidgetItem(nullptr, 0)
        {
            setData(Qt::DisplayRole, path);
            setData(Qt::DecorationRole, fileIcon(path));
        }
    };

    explicit Impl(UIConfigIgnoreFolder* page) : page(page) { setupUi(page); }

    void fill()
    {
        listWidget->clear();
        for (const QString& path : qAsConst(gConfig.ignorePaths))
            listWidget->addItem(new Item(path));
    }

    void drop(const QList<QUrl>& urls)
    {
        for (const QUrl& url : urls) {
            const QString path = url.toLocalFile();
            // A link that is no local file gives an empty path, and an empty entry would hide
            // every folder of the tree. Regular files are no folders to ignore.
            if (path.isEmpty() || isFile(path))
                continue;
            gConfig.ignorePaths.append(path);
            listWidget->addItem(new Item(path));
        }
    }

    void remove()
    {
        removeCurrentEntry(listWidget, gConfig.ignorePaths,
                           QCoreApplication::translate("UIConfigIgnoreFolder", "アイテムを選択してください"));
    }

    UIConfigIgnoreFolder* page;
};

UIConfigIgnoreFolder::UIConfigIgnoreFolder(QWidget* parent) : QWidget(parent)
{
    impl = new Impl(this);
    impl->listWidget->setAcceptDrops(true);
    impl->listWidget->installEventFilter(this);
    impl->fill();
    onClicked(impl->button_m, [this](bool) { impl->remove(); });
}

UIConfigIgnoreFolder::~UIConfigIgnoreFolder()
{
    delete impl;
}

bool UIConfigIgnoreFolder::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Anything may be dragged over; only URLs do something when dropped.
        static_cast<QDropEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            return false;
        drop->acceptProposedAction();
        impl->drop(drop->mimeData()->urls());
        return true;
    }
    default:
        return false;
    }
}
