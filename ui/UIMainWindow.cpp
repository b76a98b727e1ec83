#include "ui/UIMainWindow.h"

#include "core/Config.h"
#include "dialogs/UIDialogConfig.h"
#include "dialogs/UIDialogInfo.h"
#include "jobs/ConvertRun.h"
#include "lib/Bind.h"
#include "lib/DirWalk.h"
#include "lib/DesktopOpen.h"
#include "statusbar/UIStatusBar.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/RowBatcher.h"
#include "tree/ScanWorker.h"
#include "ui/ContextMenu.h"
#include "ui/UICommandBar.h"
#include "ui_UIMainWindow.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include <memory>

UIMainWindow* UIMainWindow::instance = nullptr;

// The form and its wiring: the scan worker builds rows, the batcher shows them, a convert run
// rewrites the ticked files; the window only builds their requests.
class UIMainWindow::Impl final : public Ui_UIMainWindow
{
public:
    explicit Impl(UIMainWindow* q);
    ~Impl() { scan.stop(); }

    void initialize();

    void startListing(const QStringList& paths);
    bool handleDrop(QDropEvent* event);
    void saveWindowState();

    void tickAllFiles(bool checked);
    void convertTicked();
    void openDoubleClicked(QTreeWidgetItem* item, int column);

    UIMainWindow* q;
    std::unique_ptr<ContextMenu> contextMenu;
    ScanWorker scan;
    std::unique_ptr<RowBatcher> batcher;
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
    batcher = std::make_unique<RowBatcher>(treeWidget);
    // Emitted on the worker; whoever listens directly sees each row as it is handed over.
    QObject::connect(&scan, &ScanWorker::rowReady, q, &UIMainWindow::addTreeItem, Qt::DirectConnection);
    QObject::connect(q, &UIMainWindow::addTreeItem, q, [this](QTreeWidgetItem* row) { batcher->add(row); });
    QObject::connect(&scan, &ScanWorker::idle, q, [this] { batcher->scanIdle(); });
    QObject::connect(&scan, &ScanWorker::progress, q,
                     [](const QString& folder) { UIStatusBar::showMessage(folder, 5000); });
    QObject::connect(batcher.get(), &RowBatcher::finished, q, [] {
        UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップが完了しました"), 5000);
    });
    if (!gConfig.lastInput.isEmpty())
        startListing(gConfig.lastInput);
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
    QObject::connect(
        q, &UIMainWindow::signal_closeWindow, q, [this] { scan.stop(); }, Qt::DirectConnection);
    QObject::connect(commandBar, &UICommandBar::buttonConvert, commandBar, [this] { convertTicked(); });
    QObject::connect(commandBar, &UICommandBar::viewStateChange, commandBar,
                     [this] { batcher->refreshView(); });
    QObject::connect(commandBar, &UICommandBar::selectFileFlag, commandBar,
                     [this](bool checked) { tickAllFiles(checked); });
    // The window as context: the settings outlive it.
    QObject::connect(&gConfig, &Config::viewStateChange, q, [this] { batcher->refreshView(); });
    onItemDoubleClicked(treeWidget,
                        [this](QTreeWidgetItem* item, int column) { openDoubleClicked(item, column); });
    scan.start();
}

void UIMainWindow::Impl::startListing(const QStringList& paths)
{
    // Rows reach the batcher queued, so none of the new listing can come before it is told.
    batcher->startListing(scan.startListing(paths));
    UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップ処理中"), -1);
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

void UIMainWindow::Impl::tickAllFiles(bool checked)
{
    forEachFileItem(treeWidget, [checked](ItemFile* file) {
        if (!file->isHidden())
            file->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    });
}

// Waits for the run here; hidden rows that are ticked are converted too.
void UIMainWindow::Impl::convertTicked()
{
    QVector<ItemFile*> rows;
    QVector<ConvertJob> jobs;
    forEachFileItem(treeWidget, [&](ItemFile* file) {
        if (file->checkState(0) != Qt::Checked)
            return;
        rows.append(file);
        jobs.append(ConvertJob{file->path, {}});
    });
    ConvertRun run(jobs, ConvertSettings::current());
    const ConvertSummary summary = run.exec();
    for (const ConvertResult& result : run.results()) {
        if (result.outcome == EConvertOutcome::Refused)
            qWarning().noquote() << "not converted:" << result.path << "-" << result.reason;
        rows.at(result.index)->refresh(true);
    }
    const int converted = summary.converted;
    const int failed = summary.refused;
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
    impl = new Impl(this);
}

UIMainWindow::~UIMainWindow()
{
    // The worker must be gone before the rows' window is.
    impl->scan.stop();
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
