#include "dialogs/UIConfigIgnoreFolder.h"

#include "core/Config.h"
#include "dialogs/EntryList.h"
#include "lib/Bind.h"
#include "lib/FileIcons.h"
#include "lib/FileUtil.h"
#include "statusbar/UIStatusBar.h"
#include "ui_UIConfigIgnoreFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPushButton>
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

    explicit Impl(UIConfigIgnoreFolder* page) : page(page)
    {
        setupUi(page);
        // A typed path is added with the button or Enter; the chooser adds the folder chosen.
        pathEdit = new QLineEdit(page);
        pathEdit->setObjectName(QStringLiteral("lineEdit_path"));
        pathEdit->setPlaceholderText(tr("除外するフォルダーのパスを入力して追加します"));
        pathEdit->setClearButtonEnabled(true);
        auto* addButton = new QPushButton(tr("追加"), page);
        addButton->setObjectName(QStringLiteral("button_add"));
        auto* chooseButton = new QPushButton(tr("選ぶ..."), page);
        chooseButton->setObjectName(QStringLiteral("button_choose"));
        chooseButton->setToolTip(tr("除外するフォルダーを選んで追加します"));
        auto* row = new QHBoxLayout;
        row->addWidget(pathEdit);
        row->addWidget(addButton);
        row->addWidget(chooseButton);
        verticalLayout->insertLayout(1, row);
        QObject::connect(addButton, &QPushButton::clicked, page, [this] { addTyped(); });
        QObject::connect(pathEdit, &QLineEdit::returnPressed, page, [this] { addTyped(); });
        QObject::connect(chooseButton, &QPushButton::clicked, page, [this] { choose(); });
    }

    static QString tr(const char* text) { return QCoreApplication::translate("UIConfigIgnoreFolder", text); }

    // Stored absolute and clean, as the window compares them; a folder already listed or no
    // folder at all is not added, and the status bar says why.
    bool addFolder(const QString& given)
    {
        const QFileInfo info(given);
        if (given.trimmed().isEmpty() || !info.isDir()) {
            UIStatusBar::showWarning(tr("フォルダーが見つかりません: %1").arg(given), 10000);
            return false;
        }
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (gConfig.ignorePaths.contains(path)) {
            UIStatusBar::showMessage(tr("登録済みです: %1").arg(path), 10000);
            return false;
        }
        gConfig.ignorePaths.append(path);
        listWidget->addItem(new Item(path));
        UIStatusBar::showMessage(tr("除外フォルダーに追加しました: %1").arg(path), 10000);
        return true;
    }

    void addTyped()
    {
        if (addFolder(pathEdit->text()))
            pathEdit->clear();
    }

    void choose()
    {
        // The toolkit's own dialog, the same on every desktop and under the tests.
        const QString folder =
            QFileDialog::getExistingDirectory(page, tr("除外するフォルダーを選ぶ"), QString(),
                                              QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (!folder.isEmpty())
            addFolder(folder);
    }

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
    QLineEdit* pathEdit = nullptr;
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
