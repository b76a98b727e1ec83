#include "dialogs/UIConfigIgnoreFolder.h"

#include "core/Config.h"
#include "dialogs/EntryList.h"
#include "lib/Bind.h"
#include "lib/DesktopOpen.h"
#include "lib/FileIcons.h"
#include "lib/FileUtil.h"
#include "lib/PathUtil.h"
#include "statusbar/UIStatusBar.h"
#include "ui_UIConfigIgnoreFolder.h"
#include "windowtext/WindowText.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

class UIConfigIgnoreFolder::Impl : public Ui_UIConfigIgnoreFolder
{
public:
    class Item : public QListWidgetItem
    {
    public:
        explicit Item(const QString& path) : QListWidgetItem(nullptr, 0)
        {
            setData(Qt::DisplayRole, path);
            // Names and relative paths are folders too, wherever they are.
            setData(Qt::DecorationRole, fileIcon(fileIconKey(path, true)));
        }
    };

    explicit Impl(UIConfigIgnoreFolder* page) : page(page)
    {
        setupUi(page);
        // A typed path is added with the button or Enter; the chooser adds the folder chosen.
        pathEdit = new QLineEdit(page);
        pathEdit->setObjectName(QStringLiteral("lineEdit_path"));
        pathEdit->setPlaceholderText(tr("フォルダーの名前 (build、.vs など) かパスを入力して追加します"));
        pathEdit->setToolTip(tr("名前はどの深さのフォルダーにも当てはまります。\n"
                                "パスは絶対パスか、リストアップしたフォルダーからの相対パスです。"));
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
        // Why a typed entry was not added stays on the page until the next one.
        refusal = new QLabel(page);
        refusal->setObjectName(QStringLiteral("label_refusal"));
        refusal->setWordWrap(true);
        refusal->setStyleSheet(QStringLiteral("color: #b00020;"));
        refusal->hide();
        verticalLayout->insertWidget(2, refusal);
        QObject::connect(addButton, &QPushButton::clicked, page, [this] { addTyped(); });
        QObject::connect(pathEdit, &QLineEdit::returnPressed, page, [this] { addTyped(); });
        QObject::connect(chooseButton, &QPushButton::clicked, page, [this] { choose(); });
    }

    static QString tr(const char* text) { return QCoreApplication::translate("UIConfigIgnoreFolder", text); }

    void refuse(const QString& text)
    {
        refusal->setText(text);
        refusal->show();
        UIStatusBar::showWarning(text, 10000);
    }

    // A name, a relative path or an absolute path of an existing folder, kept as typed but
    // clean; an entry that could match nothing, or everything, is refused with why.
    bool addFolder(const QString& given)
    {
        const QString typed = given.trimmed();
        const EIgnoreEntryProblem problem = ignoreEntryProblem(typed);
        if (problem != EIgnoreEntryProblem::None) {
            refuse(windowText(problem).arg(typed));
            return false;
        }
        const QString entry = cleanIgnoreEntry(typed);
        refusal->hide();
        if (std::any_of(gConfig.ignorePaths.cbegin(), gConfig.ignorePaths.cend(),
                        [&entry](const QString& listed) { return sameIgnoreEntry(listed, entry); })) {
            UIStatusBar::showMessage(tr("登録済みです: %1").arg(entry), 10000);
            return false;
        }
        gConfig.ignorePaths.append(entry);
        listWidget->addItem(new Item(entry));
        UIStatusBar::showMessage(tr("除外フォルダーに追加しました: %1").arg(entry), 10000);
        return true;
    }

    void addTyped()
    {
        if (addFolder(pathEdit->text()))
            pathEdit->clear();
    }

    void choose()
    {
        const QString folder = QFileDialog::getExistingDirectory(page, tr("除外するフォルダーを選ぶ"),
                                                                 listedFolder(), folderDialogOptions());
        if (!folder.isEmpty())
            addFolder(folder);
    }

    // The first folder of the last listing, where the folders to ignore usually are.
    static QString listedFolder()
    {
        for (const QString& path : qAsConst(gConfig.lastInput)) {
            const QFileInfo info(path);
            if (info.isDir())
                return info.absoluteFilePath();
            if (info.isFile())
                return info.absolutePath();
        }
        return QString();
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
            // Kept with the system's separators, as a typed path is.
            const QString entry = cleanIgnoreEntry(path);
            gConfig.ignorePaths.append(entry);
            listWidget->addItem(new Item(entry));
        }
    }

    void remove()
    {
        removeCurrentEntry(listWidget, gConfig.ignorePaths,
                           QCoreApplication::translate("UIConfigIgnoreFolder", "アイテムを選択してください"));
    }

    UIConfigIgnoreFolder* page;
    QLineEdit* pathEdit = nullptr;
    QLabel* refusal = nullptr;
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
