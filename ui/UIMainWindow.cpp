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
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

UIMainWindow* UIMainWindow::instance = nullptr;

namespace {

// Rows that arrive within this time are inserted together: each insertion costs the view a
// layout of every row at the next paint, so one per folder would grow with the tree.
constexpr int insertionInterval = 250;
// At most this many rows, files counted, go in at once, so a large batch (many small files)
// still leaves the event loop running between its parts.
constexpr int rowsPerInsertion = 4000;
// Where a row carries the listing it was built for.
constexpr int listingRole = Qt::UserRole + 1;

// Everything a row's colour and hidden state depend on besides its own code.
struct ViewState
{
    ScanSettings settings;
    QStringList ignorePaths;

    static ViewState current() { return {ScanSettings::current(), gConfig.ignorePaths}; }

    bool operator==(const ViewState& other) const
    {
        return settings.target == other.settings.target && settings.ignoreFlag == other.settings.ignoreFlag &&
               settings.ignoreAsciiFlag == other.settings.ignoreAsciiFlag && ignorePaths == other.ignorePaths;
    }
    bool operator!=(const ViewState& other) const { return !(*this == other); }
};

} // namespace

class UIMainWindow::Impl final : public Ui_UIMainWindow, public KvWorker<RequestData>
{
public:
    explicit Impl(UIMainWindow* q);
    ~Impl()
    {
        stop();
        qDeleteAll(pendingRows);
    }

    void initialize();

    void startListing(const QStringList& paths);
    void process(RequestData& request) override;
    void insertItem(QTreeWidgetItem* item);
    // Inserts the pending rows part by part; after the last, ends a finished listing.
    void insertPendingRows();
    // True when none is left.
    bool insertSomePendingRows();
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

    // Rows handed over by the worker and not yet in the tree, in walk order.
    QList<QTreeWidgetItem*> pendingRows;
    QTimer insertionTimer;
    // The state every row in the tree was last refreshed with, unless rowsMixed.
    ViewState rowsShownWith;
    bool rowsMixed = false;
    // The worker ran idle; the finished text waits for the last pending row.
    bool listingEnded = false;
    // The newest listing; rows and requests of an older one are dropped, not shown in its place.
    std::atomic<quint64> listing{0};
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
    insertionTimer.setSingleShot(true);
    QObject::connect(&insertionTimer, &QTimer::timeout, q, [this] { insertPendingRows(); });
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
    // Rows of an earlier listing that arrived before this moment go with the cleared tree.
    insertionTimer.stop();
    listingEnded = false;
    qDeleteAll(pendingRows);
    pendingRows.clear();
    treeWidget->clear();
    UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップ処理中"), -1);
    const ScanSettings settings = ScanSettings::current();
    const quint64 id = ++listing;
    for (const QString& path : paths)
        post(RequestData{path, settings, id});
}

// Worker thread: builds complete rows, touches no widget.
void UIMainWindow::Impl::process(RequestData& request)
{
    const ScanSettings& settings = request.settings;
    // A drop replaces the list: the walk of an earlier drop stops at its next folder.
    const auto current = [&] {
        return request.listing == listing;
    };
    const auto hand = [&](QTreeWidgetItem* item) {
        if (!current()) {
            delete item;
            return false;
        }
        item->setData(0, listingRole, request.listing);
        emit q->addTreeItem(item);
        return true;
    };
    if (!current())
        return;
    if (isFile(request.path)) {
        if (settings.hasTargetSuffix(request.path))
            hand(new ItemFile(request.path, settings));
        return;
    }
    if (!hand(new ItemFolder(request.path, settings)))
        return;
    forEachSubfolder(request.path, QStringLiteral("*"), 1, [&](const QString& folder) {
        if (!current())
            return false;
        emit watcher.progressTextChanged(folder);
        return hand(new ItemFolder(folder, settings));
    });
}

void UIMainWindow::Impl::insertItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Handed over before the newest drop cleared the list.
    if (item->data(0, listingRole).toULongLong() != listing) {
        delete item;
        return;
    }
    pendingRows.append(item);
    if (!insertionTimer.isActive())
        insertionTimer.start(insertionInterval);
}

void UIMainWindow::Impl::insertPendingRows()
{
    insertionTimer.stop();
    if (!pendingRows.isEmpty() && !insertSomePendingRows()) {
        // The rest after the event loop has run once.
        insertionTimer.start(0);
        return;
    }
    if (!listingEnded)
        return;
    listingEnded = false;
    // Every row was refreshed when inserted; only a settings change since then needs another pass.
    if (rowsMixed || ViewState::current() != rowsShownWith)
        refreshView();
    UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップが完了しました"), 5000);
}

bool UIMainWindow::Impl::insertSomePendingRows()
{
    const ViewState state = ViewState::current();
    if (treeWidget->topLevelItemCount() == 0) {
        rowsShownWith = state;
        rowsMixed = false;
    } else if (state != rowsShownWith) {
        rowsMixed = true;
    }
    int count = 0;
    int rowCount = 0;
    while (count < pendingRows.size() && (count == 0 || rowCount < rowsPerInsertion))
        rowCount += 1 + pendingRows.at(count++)->childCount();
    const QList<QTreeWidgetItem*> rows = pendingRows.mid(0, count);
    pendingRows.erase(pendingRows.begin(), pendingRows.begin() + count);
    // One insertion for the batch; the changes below then wait for the view's one relayout.
    treeWidget->addTopLevelItems(rows);
    for (QTreeWidgetItem* item : rows) {
        if (auto* folder = dynamic_cast<ItemFolder*>(item)) {
            folder->applyIcons();
            for (ItemFile* file : folder->files())
                file->refresh(false, state.settings);
            folder->setExpanded(true);
            folder->updateHidden();
        } else if (auto* file = dynamic_cast<ItemFile*>(item)) {
            file->applyIcon();
            file->refresh(false, state.settings);
        }
    }
    return pendingRows.isEmpty();
}

void UIMainWindow::Impl::listingFinished()
{
    listingEnded = true;
    insertPendingRows();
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
    q->listPaths(paths);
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
    rowsShownWith = ViewState::current();
    rowsMixed = false;
    const ScanSettings& settings = rowsShownWith.settings;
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

void UIMainWindow::listPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    impl->startListing(paths);
    gConfig.lastInput = paths;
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
