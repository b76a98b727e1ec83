#include "UIMainWindow.h"

#include "Bind.h"
#include "Config.h"
#include "ContextMenu.h"
#include "Encoding.h"
#include "FileUtil.h"
#include "ItemFile.h"
#include "ItemFolder.h"
#include "KvWorker.h"
#include "RequestData.h"
#include "UICommandBar.h"
#include "UIDialogConfig.h"
#include "UIDialogInfo.h"
#include "UIStatusBar.h"
#include "ui_UIMainWindow.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <memory>

UIMainWindow* UIMainWindow::instance = nullptr;

class UIMainWindow::Impl final : public Ui_UIMainWindow, public KvWorker<RequestData>
{
public:
    explicit Impl(UIMainWindow* q);
    ~Impl() { stop(); }

    void initialize();

    void startListing(const QStringList& paths);
    void process(RequestData& request) override;
    void insertItem(QTreeWidgetItem* item);
    void listingFinished();
    void showProgress(const QString& text);

    bool handleDrop(QDropEvent* event);
    void saveWindowState();

    void forEachFileItem(const std::function<void(ItemFile*)>& f);
    void forEachFolderItem(const std::function<void(ItemFolder*)>& f);
    void refreshView();
    void tickAllFiles(bool checked);
    void convertTicked();
    void openDoubleClicked(QTreeWidgetItem* item, int column);

    UIMainWindow* q;
    std::unique_ptr<ContextMenu> contextMenu;
};

UIMainWindow::Impl::Impl(UIMainWindow* q) : q(q)
{
    UIMainWindow::instance = q;
    setupUi(q);
    // Room for file names until the user's own header layout is restored.
    treeWidget->header()->resizeSection(0, 360);
    treeWidget->setAcceptDrops(true);
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    treeWidget->installEventFilter(q);
    if (!gConfig.lastInput.isEmpty())
        startListing(gConfig.lastInput);
    connect(&watcher, &QFutureWatcher<void>::finished, q, [this] { listingFinished(); });
    connect(&watcher, &QFutureWatcher<void>::progressTextChanged, q,
            [this](const QString& text) { showProgress(text); });
}

void UIMainWindow::Impl::initialize()
{
    q->move(gConfig.pos);
    // A first start has no stored size (-1 × -1): the form's size stands.
    if (gConfig.size.isValid())
        q->resize(gConfig.size);
    treeWidget->header()->restoreState(QByteArray::fromHex(gConfig.fileTreeHeader.toUtf8()));
    installFileContextMenu(treeWidget, &contextMenu);
    installFolderContextMenu(treeWidget, &contextMenu);
    onTriggered(actionSettings, [this] { q->openSettings(); });
    onTriggered(actionInfo, [this] { q->openInfo(); });
    connect(
        q, &UIMainWindow::signal_closeWindow, q, [this] { stop(); }, Qt::DirectConnection);
    connect(q, &UIMainWindow::addTreeItem, q, [this](QTreeWidgetItem* item) { insertItem(item); });
    connect(commandBar, &UICommandBar::buttonConvert, commandBar, [this] { convertTicked(); });
    connect(commandBar, &UICommandBar::viewStateChange, commandBar, [this] { refreshView(); });
    connect(commandBar, &UICommandBar::selectFileFlag, commandBar,
            [this](bool checked) { tickAllFiles(checked); });
    // The window as context: the settings outlive it.
    connect(&gConfig, &Config::viewStateChange, q, [this] { refreshView(); });
    onItemDoubleClicked(treeWidget,
                        [this](QTreeWidgetItem* item, int column) { openDoubleClicked(item, column); });
    start();
}

void UIMainWindow::Impl::startListing(const QStringList& paths)
{
    treeWidget->clear();
    UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップ処理中"), -1);
    const ScanSettings settings = ScanSettings::current();
    for (const QString& path : paths)
        post(RequestData{path, settings});
}

// Worker thread: builds complete rows, touches no widget.
void UIMainWindow::Impl::process(RequestData& request)
{
    const ScanSettings& settings = request.settings;
    if (isFile(request.path)) {
        if (settings.hasTargetSuffix(request.path))
            emit q->addTreeItem(new ItemFile(request.path, settings));
        return;
    }
    emit q->addTreeItem(new ItemFolder(request.path, settings));
    forEachSubfolder(request.path, QStringLiteral("*"), 1, [&](const QString& folder) {
        emit watcher.progressTextChanged(folder);
        emit q->addTreeItem(new ItemFolder(folder, settings));
        return true;
    });
}

void UIMainWindow::Impl::insertItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    treeWidget->addTopLevelItem(item);
    if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
        folder->applyIcons();
        const ScanSettings settings = ScanSettings::current();
        for (ItemFile* file : folder->files())
            file->refresh(false, settings);
        folder->setExpanded(true);
        folder->updateHidden();
    } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
        file->applyIcon();
    }
}

void UIMainWindow::Impl::listingFinished()
{
    refreshView();
    UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップが完了しました"), 5000);
}

void UIMainWindow::Impl::showProgress(const QString& text)
{
    UIStatusBar::showMessage(text, 5000);
}

bool UIMainWindow::Impl::handleDrop(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A URL that names no local file would become an empty path.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return true;
    startListing(paths);
    gConfig.lastInput = paths;
    return true;
}

void UIMainWindow::Impl::saveWindowState()
{
    gConfig.pos = q->pos();
    gConfig.size = q->size();
    gConfig.fileTreeHeader = QString::fromLatin1(treeWidget->header()->saveState().toHex());
}

void UIMainWindow::Impl::forEachFileItem(const std::function<void(ItemFile*)>& f)
{
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = treeWidget->topLevelItem(i);
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            for (ItemFile* file : folder->files())
                f(file);
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            f(file);
        }
    }
}

void UIMainWindow::Impl::forEachFolderItem(const std::function<void(ItemFolder*)>& f)
{
    for (int i = 0; i < treeWidget->topLevelItemCount(); ++i) {
        if (auto* folder = dynamic_cast<ItemFolder*>(treeWidget->topLevelItem(i)))
            f(folder);
    }
}

void UIMainWindow::Impl::refreshView()
{
    const ScanSettings settings = ScanSettings::current();
    forEachFileItem([&](ItemFile* file) { file->refresh(false, settings); });
    forEachFolderItem([](ItemFolder* folder) { folder->updateHidden(); });
}

void UIMainWindow::Impl::tickAllFiles(bool checked)
{
    forEachFileItem([checked](ItemFile* file) {
        if (!file->isHidden())
            file->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    });
}

// Synchronous on the GUI thread; hidden rows that are ticked are converted too.
void UIMainWindow::Impl::convertTicked()
{
    int converted = 0;
    int failed = 0;
    forEachFileItem([&](ItemFile* file) {
        if (file->checkState(0) != Qt::Checked)
            return;
        QString reason;
        if (convertFile(file->path, gConfig.characterCodeValue(), gConfig.lineFeedCodeValue(), gConfig.BOM,
                        &reason)) {
            ++converted;
        } else {
            ++failed;
            qWarning().noquote() << "not converted:" << file->path << "-" << reason;
        }
        file->refresh(true);
    });
    if (converted + failed == 0) {
        UIStatusBar::showMessage(UIMainWindow::tr("変換するファイルはありません"), 5000);
        return;
    }
    const QString done = UIMainWindow::tr("%1ファイル 変換しました").arg(converted);
    // A failed file is never counted as converted; the log holds each path and reason.
    if (failed == 0)
        UIStatusBar::showMessage(done, 5000);
    else
        UIStatusBar::showWarning(done + QStringLiteral("、") +
                                     UIMainWindow::tr("%1ファイル 変換できませんでした").arg(failed),
                                 5000);
}

void UIMainWindow::Impl::openDoubleClicked(QTreeWidgetItem* item, int)
{
    if (auto* file = dynamic_cast<ItemFile*>(item))
        openWithDesktop(file->path);
}

UIMainWindow::UIMainWindow(QWidget* parent) : QMainWindow(parent)
{
    qRegisterMetaType<QTreeWidgetItem*>();
    impl = new Impl(this);
}

UIMainWindow::~UIMainWindow()
{
    // The worker must be gone before the rows' window is.
    impl->stop();
    delete impl;
    // Nobody may reach a destroyed window through the class-wide pointer.
    if (instance == this)
        instance = nullptr;
}

void UIMainWindow::start()
{
    impl->initialize();
    emit signal_start();
}

void UIMainWindow::openSettings()
{
    UIDialogConfig dialog(this);
    dialog.exec();
}

void UIMainWindow::openInfo()
{
    UIDialogInfo dialog(this);
    dialog.exec();
}

bool UIMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched)
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls())
            return impl->handleDrop(drop);
        return false;
    }
    default:
        return false;
    }
}

void UIMainWindow::closeEvent(QCloseEvent* event)
{
    emit signal_closeWindow();
    impl->saveWindowState();
    event->accept();
}
