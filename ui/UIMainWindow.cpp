#include "ui/UIMainWindow.h"

#include "core/Config.h"
#include "dialogs/UIDialogConfig.h"
#include "dialogs/UIDialogInfo.h"
#include "gitignore/GitIgnore.h"
#include "jobs/ConvertPlan.h"
#include "jobs/ConvertRun.h"
#include "jobs/ConvertSession.h"
#include "jobs/FolderScan.h"
#include "jobs/Parallel.h"
#include "jobs/PreviewRun.h"
#include "jobs/Restore.h"
#include "jobs/RunJournal.h"
#include "lib/Bind.h"
#include "lib/DesktopOpen.h"
#include "lib/DirWalk.h"
#include "lib/FileIcons.h"
#include "lib/FileUtil.h"
#include "rules/EditorConfig.h"
#include "statusbar/UIStatusBar.h"
#include "tree/ColumnWidths.h"
#include "tree/ItemFile.h"
#include "tree/ItemFolder.h"
#include "tree/RowBatcher.h"
#include "tree/RunResultRows.h"
#include "tree/ScanWorker.h"
#include "ui/ContextMenu.h"
#include "ui/PreviewDialog.h"
#include "ui/RefusalsDialog.h"
#include "ui/UICommandBar.h"
#include "ui/WindowPlacement.h"
#include "ui_UIMainWindow.h"
#include "windowtext/WindowText.h"

#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

UIMainWindow* UIMainWindow::instance = nullptr;

// The form and its wiring: the scan worker builds rows, the batcher shows them, the convert
// session previews and runs the ticked files; the window picks them and words what it is told.
class UIMainWindow::Impl final : public Ui_UIMainWindow
{
public:
    explicit Impl(UIMainWindow* q);
    ~Impl()
    {
        // Neither a preview's end nor a run's results may reach a deleted window.
        session.disconnect();
        restoreWatcher.disconnect();
        restoreWatcher.waitForFinished();
        stopRun();
        scan.stop();
        // Held for this window's listing at start only.
        holdFileIconLookups(false);
    }

    void initialize();
    void placeWindow();
    void addEmptyHint();

    void startListing(const QStringList& paths);
    void addGitIgnoreSwitch();
    // Folder boxes follow their files' ticks; the counts in the status bar follow the rows.
    void followTicks();
    void showCounts();
    void tickTinted();
    QTimer* countsTimer = nullptr;
    // The tool bar's button of a checkable action shows a check box beside its text.
    void showAsSwitch(QAction* action);
    // What the listing left out, for the status line at its end: "、" and the sentences, or empty.
    QString leftOutText() const;
    // After a listing that left out files of other source suffixes: a button that adds them.
    void offerLeftOutSuffixes();
    void addLeftOutSuffixes();
    // The listing remembered from the last session, once the window has shown itself.
    void listRemembered();
    void listingEnded();
    // "N件読めませんでした" after `before`, a click away from the list.
    void showUnreadCount(const QString& before);
    bool handleDrop(QDropEvent* event);
    void listDropped(const QStringList& paths);
    void chooseFolder();
    void saveWindowState();

    void tickAllFiles(bool checked);
    // While a run or a restore goes on, whose rows cannot be listed anew: the switches and the
    // settings, whose change would need that, wait for its end.
    void lockListingSettings(bool locked);
    bool runningOrRestoring() const { return session.running() || restoreWatcher.isRunning(); }
    // Previews the ticked files; the run starts when the user goes on.
    void convertTicked();
    void previewReady(quint64 listed, const RunPreview& found, const JournalProblem& undo);
    void startRun(quint64 listed);
    // A preview or a run was asked for a listing that is no longer shown.
    void listingReplaced();
    void runFinished(const ConvertSummary& summary);
    // Cancels a run and waits for the files in hand.
    void stopRun();
    // Asks, then restores the last conversion that was not undone yet.
    void undoLastRun();
    void restoreEnded(const RestoreSummary& summary, const QVector<ScannedFile>& again);
    void openDoubleClicked(QTreeWidgetItem* item, int column);

    UIMainWindow* q;
    std::unique_ptr<ContextMenu> contextMenu;
    ScanWorker scan;
    std::unique_ptr<RowBatcher> batcher;
    QLabel* emptyHint = nullptr;
    QSize formSize;
    QAction* actionOpen = nullptr;
    QAction* actionEditorConfig = nullptr;
    QAction* actionGitIgnore = nullptr;
    // What the walks of the current listing left out.
    LeftOut leftOut;
    bool listing = false;
    // The remembered listing waits for the first paint and the scan worker; a listing asked for
    // before then replaces it.
    bool rememberedPending = false;
    bool painted = false;
    bool started = false;
    // Icons are looked up once the listing at start has ended and painted.
    bool iconsAfterListing = false;
    bool iconsAfterPaint = false;
    void lookUpIcons();
    // Previews and runs the ticked files, one at a time, for the listing shown.
    ConvertSession session;
    // What the window tells of the plan beside the preview and the run.
    ConvertPlan plan;
    ConvertSettings previewSettings;
    QVector<ShownProblem> unhandled;
    // A restore in progress: its summary and the restored files detected again.
    using Restored = QPair<RestoreSummary, QVector<ScannedFile>>;
    QFutureWatcher<Restored> restoreWatcher;
    QAction* actionUndo = nullptr;
    // The run's rows, which show its results a batch at a time.
    std::unique_ptr<RunResultRows> runRows;
    // The entries the last listing could not list, or the files the last run refused, in the
    // window's words, for the status bar's list.
    QVector<ShownProblem> refusals;
    bool refusalsOfRun = false;
    // Paths of the last drop that lie in an ignored folder, so their rows stay hidden.
    QStringList ignoredDrops;
};

UIMainWindow::Impl::Impl(UIMainWindow* q) : q(q), scan(q)
{
    UIMainWindow::instance = q;
    scan.setObjectName(QStringLiteral("scanWorker"));
    setupUi(q);
    // Room for file names until the user's own header layout is restored.
    sizeColumnsFromFont(treeWidget);
    treeWidget->setAcceptDrops(true);
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    treeWidget->installEventFilter(q);
    formSize = q->size();
    addEmptyHint();
    actionOpen = new QAction(q->style()->standardIcon(QStyle::SP_DirOpenIcon), UIMainWindow::tr("開く"), q);
    actionOpen->setObjectName(QStringLiteral("actionOpen"));
    actionOpen->setShortcut(QKeySequence::Open);
    actionOpen->setToolTip(UIMainWindow::tr("フォルダーを選んでリストアップします (Ctrl+O)"));
    toolBar->addAction(actionOpen);
    // The switch: each file held to its .editorconfig instead of the command bar's choice.
    actionEditorConfig = new QAction(UIMainWindow::tr("editorconfig に従う"), q);
    actionEditorConfig->setObjectName(QStringLiteral("actionEditorConfig"));
    actionEditorConfig->setCheckable(true);
    actionEditorConfig->setChecked(gConfig.editorConfigFlag);
    actionEditorConfig->setToolTip(UIMainWindow::tr(
        "各ファイルを .editorconfig の charset と end_of_line に合わせて色付けし、変換します"));
    actionEditorConfig->setVisible(editorConfigSupported());
    toolBar->addAction(actionEditorConfig);
    QObject::connect(actionEditorConfig, &QAction::toggled, q, [this](bool on) {
        gConfig.editorConfigFlag = on;
        // Rows read their .editorconfig when built: the dropped folders are listed again.
        if (!gConfig.lastInput.isEmpty())
            listDropped(gConfig.lastInput);
    });
    addGitIgnoreSwitch();
    showAsSwitch(actionEditorConfig);
    showAsSwitch(actionGitIgnore);
    commandBar->setEditorConfigMode(gConfig.editorConfigFlag);
    QObject::connect(actionEditorConfig, &QAction::toggled, commandBar, &UICommandBar::setEditorConfigMode);
    actionUndo = new QAction(q->style()->standardIcon(QStyle::SP_ArrowBack), UIMainWindow::tr("元に戻す"), q);
    actionUndo->setObjectName(QStringLiteral("actionUndo"));
    actionUndo->setShortcut(QKeySequence::Undo);
    actionUndo->setToolTip(UIMainWindow::tr("最後の変換で書き換えたファイルを元に戻します (Ctrl+Z)"));
    toolBar->addAction(actionUndo);
    batcher = std::make_unique<RowBatcher>(treeWidget);
    // Emitted on the worker, queued to the batcher.
    QObject::connect(&scan, &ScanWorker::rowReady, batcher.get(), &RowBatcher::add);
    QObject::connect(&scan, &ScanWorker::listingEnded, batcher.get(), &RowBatcher::scanEnded);
    QObject::connect(&scan, &ScanWorker::progress, q,
                     [](const QString& folder) { UIStatusBar::showMessage(folder, 5000); });
    QObject::connect(batcher.get(), &RowBatcher::finished, q, [this] { listingEnded(); });
    // Entries the walk could not list are counted at the end and listed like refused files.
    QObject::connect(&scan, &ScanWorker::problem, q,
                     [this](quint64 id, const QString& path, const WalkProblem& why) {
                         if (id != scan.currentListing())
                             return;
                         refusals.append({path, windowText(why)});
                     });
    QObject::connect(statusBar, &UIStatusBar::cancelClicked, q, [this] { session.cancel(); });
    QObject::connect(&session, &ConvertSession::previewReady, q,
                     [this](quint64 listed, const RunPreview& found, const JournalProblem& undo) {
                         previewReady(listed, found, undo);
                     });
    QObject::connect(&session, &ConvertSession::previewVoided, q, [this](quint64) {
        commandBar->setRunning(false);
        statusBar->hideProgress();
        listingReplaced();
    });
    QObject::connect(&session, &ConvertSession::previewProgress, q,
                     [this](quint64, int done, int total) { statusBar->showProgress(done, total); });
    QObject::connect(&session, &ConvertSession::previewCancelled, q, [this](quint64) {
        commandBar->setRunning(false);
        statusBar->hideProgress();
        UIStatusBar::showMessage(UIMainWindow::tr("変換の内容の確認を中止しました"), 5000);
    });
    QObject::connect(&session, &ConvertSession::fileDone, q, [this](quint64, const RunFileResult& result) {
        if (runRows)
            runRows->add(result);
    });
    QObject::connect(&session, &ConvertSession::runFinished, q,
                     [this](quint64, const ConvertSummary& summary) { runFinished(summary); });
    QObject::connect(statusBar, &UIStatusBar::warningClicked, q, [this] {
        if (!refusals.isEmpty())
            showRefusals(this->q,
                         refusalsOfRun ? UIMainWindow::tr("変換できなかったファイル")
                                       : UIMainWindow::tr("読めなかったファイルとフォルダー"),
                         refusals);
    });
    rememberedPending = !gConfig.lastInput.isEmpty();
}

void UIMainWindow::Impl::initialize()
{
    placeWindow();
    treeWidget->header()->restoreState(QByteArray::fromHex(gConfig.fileTreeHeader.toUtf8()));
    installFileContextMenu(treeWidget, &contextMenu);
    installFolderContextMenu(treeWidget, &contextMenu);
    onTriggered(actionSettings, [this] { q->openSettings(); });
    onTriggered(actionInfo, [this] { q->openInfo(); });
    onTriggered(actionOpen, [this] { chooseFolder(); });
    onTriggered(actionUndo, [this] { undoLastRun(); });
    QObject::connect(
        q, &UIMainWindow::signal_closeWindow, q, [this] { scan.stop(); }, Qt::DirectConnection);
    QObject::connect(commandBar, &UICommandBar::buttonConvert, commandBar, [this] { convertTicked(); });
    QObject::connect(commandBar, &UICommandBar::viewStateChange, commandBar,
                     [this] { batcher->refreshView(); });
    QObject::connect(commandBar, &UICommandBar::selectFileFlag, commandBar,
                     [this](bool checked) { tickAllFiles(checked); });
    QObject::connect(commandBar, &UICommandBar::selectTinted, commandBar, [this] { tickTinted(); });
    followTicks();
    commandBar->connectControls();
    // The window as context: the settings outlive it.
    QObject::connect(&gConfig, &Config::viewStateChange, q, [this] { batcher->refreshView(); });
    onItemDoubleClicked(treeWidget,
                        [this](QTreeWidgetItem* item, int column) { openDoubleClicked(item, column); });
    scan.start();
    started = true;
    listRemembered();
}

// The settings' geometry, unless it would open the window where it cannot be reached or used.
void UIMainWindow::Impl::placeWindow()
{
    // A first start has no stored size (-1 × -1): the form's size stands, where it fits.
    const QSize size = gConfig.size.isValid() && Config::loadNotice().isEmpty() ? gConfig.size : q->size();
    // The tree needs room for a few rows besides the bars around it; the form's own size is
    // always enough.
    QSize needed = q->minimumSizeHint();
    needed.rheight() += qMax(0, 160 - treeWidget->minimumSizeHint().height());
    needed = needed.boundedTo(formSize);
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    }
    // A first start has no place of its own yet, nor has a start from a settings file that was
    // moved aside: the middle of the primary screen.
    const bool firstStart = !gConfig.size.isValid() || !Config::loadNotice().isEmpty();
    QRect placed;
    if (!firstStart || screens.isEmpty()) {
        placed = placedGeometry(QRect(gConfig.pos, size), needed, screens);
    } else {
        // Centred as the window will be shown: its layout may need more than the form (other
        // fonts), and it grows to that; a screen too small for that shrinks it.
        const QRect centred = centredGeometry(size.expandedTo(q->minimumSizeHint()), screens.first());
        placed = QRect(centred.topLeft(), size.boundedTo(screens.first().size()));
    }
    q->move(placed.topLeft());
    if (!firstStart || placed.size() != size)
        q->resize(placed.size());
}

void UIMainWindow::Impl::addEmptyHint()
{
    emptyHint = new QLabel(UIMainWindow::tr("ここにフォルダーやファイルをドロップしてください\n"
                                            "(Ctrl+O でフォルダーを選べます)"),
                           treeWidget->viewport());
    emptyHint->setObjectName(QStringLiteral("label_emptyHint"));
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyHint->setEnabled(false);
    // Drops and clicks go to the tree beneath.
    emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(treeWidget->viewport());
    layout->addWidget(emptyHint, 0, Qt::AlignCenter);
    QAbstractItemModel* model = treeWidget->model();
    const auto update = [this] {
        emptyHint->setVisible(treeWidget->topLevelItemCount() == 0);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, emptyHint, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, emptyHint, update);
    QObject::connect(model, &QAbstractItemModel::modelReset, emptyHint, update);
}

void UIMainWindow::Impl::listRemembered()
{
    if (!rememberedPending || !painted || !started)
        return;
    rememberedPending = false;
    startListing(gConfig.lastInput);
}

void UIMainWindow::Impl::showAsSwitch(QAction* action)
{
    QIcon icon;
    const int size = q->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const qreal scale = q->devicePixelRatioF();
    for (const bool on : {false, true}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QStyleOptionButton option;
        option.initFrom(toolBar);
        option.rect = QRect(0, 0, size, size);
        option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        q->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, toolBar);
        painter.end();
        icon.addPixmap(pixmap, QIcon::Normal, on ? QIcon::On : QIcon::Off);
    }
    action->setIcon(icon);
    if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void UIMainWindow::Impl::followTicks()
{
    countsTimer = new QTimer(q);
    countsTimer->setSingleShot(true);
    countsTimer->setInterval(100);
    QObject::connect(countsTimer, &QTimer::timeout, q, [this] { showCounts(); });
    QObject::connect(treeWidget, &QTreeWidget::itemChanged, q, [this](QTreeWidgetItem* item, int column) {
        if (column == 0 && dynamic_cast<ItemFile*>(item)) {
            if (auto* folder = dynamic_cast<ItemFolder*>(item->parent()))
                folder->ticksChanged();
        }
        countsTimer->start();
    });
    const auto later = [this] { countsTimer->start(); };
    QObject::connect(batcher.get(), &RowBatcher::finished, q, later);
    QObject::connect(&gConfig, &Config::viewStateChange, q, later);
    QObject::connect(commandBar, &UICommandBar::viewStateChange, q, later);
}

void UIMainWindow::Impl::showCounts()
{
    int listed = 0;
    int shown = 0;
    int ticked = 0;
    int tinted = 0;
    forEachFileItem(treeWidget, [&](ItemFile* file) {
        ++listed;
        const bool hidden = file->isHidden() || (file->parent() && file->parent()->isHidden());
        shown += hidden ? 0 : 1;
        ticked += file->checkState(0) == Qt::Checked ? 1 : 0;
        tinted += file->isTinted() && !hidden ? 1 : 0;
    });
    if (listed == 0) {
        UIStatusBar::showCounts(QString());
        return;
    }
    const QString files = shown == listed ? UIMainWindow::tr("%1 ファイル").arg(listed)
                                          : UIMainWindow::tr("%1 ファイル (表示 %2)").arg(listed).arg(shown);
    UIStatusBar::showCounts(UIMainWindow::tr("%1、チェック %2、色付き %3").arg(files).arg(ticked).arg(tinted));
}

void UIMainWindow::Impl::tickTinted()
{
    forEachFileItem(treeWidget, [](ItemFile* file) {
        if (!file->isHidden())
            file->setCheckState(0, file->isTinted() ? Qt::Checked : Qt::Unchecked);
    });
}

// The switch beside the .editorconfig one: what git ignores is not listed.
void UIMainWindow::Impl::addGitIgnoreSwitch()
{
    actionGitIgnore = new QAction(UIMainWindow::tr(".gitignore に従う"), q);
    actionGitIgnore->setObjectName(QStringLiteral("actionGitIgnore"));
    actionGitIgnore->setCheckable(true);
    actionGitIgnore->setChecked(gConfig.gitIgnoreFlag);
    actionGitIgnore->setToolTip(
        UIMainWindow::tr("git が無視するファイルとフォルダー (.gitignore など) をリストアップしません"));
    actionGitIgnore->setVisible(gitIgnoreSupported());
    toolBar->addAction(actionGitIgnore);
    QObject::connect(actionGitIgnore, &QAction::toggled, q, [this](bool on) {
        gConfig.gitIgnoreFlag = on;
        if (!gConfig.lastInput.isEmpty())
            listDropped(gConfig.lastInput);
    });
    QObject::connect(statusBar, &UIStatusBar::offerClicked, q, [this] { addLeftOutSuffixes(); });
    QObject::connect(&scan, &ScanWorker::leftOut, q, [this](quint64 id, const LeftOut& what) {
        if (id == scan.currentListing())
            leftOut.add(what);
    });
}

QString UIMainWindow::Impl::leftOutText() const
{
    QString text;
    for (const QString& part : {gitIgnoredText(leftOut), otherSuffixesText(leftOut)}) {
        if (!part.isEmpty())
            text += QStringLiteral("、") + part;
    }
    return text;
}

void UIMainWindow::Impl::offerLeftOutSuffixes()
{
    if (leftOut.otherSuffixes.isEmpty())
        return;
    QStringList names;
    for (const QString& suffix : leftOut.otherSuffixes.keys())
        names << QStringLiteral(".") + suffix;
    UIStatusBar::showOffer(UIMainWindow::tr("拡張子に追加"),
                           UIMainWindow::tr("%1 を対象の拡張子に加えてリストアップし直します")
                               .arg(names.join(QStringLiteral("、"))));
}

void UIMainWindow::Impl::addLeftOutSuffixes()
{
    // Not while a run's rows cannot be listed anew: the suffixes would not match the rows.
    if (runningOrRestoring()) {
        UIStatusBar::showWarning(UIMainWindow::tr("変換中はリストアップできません"), 5000);
        return;
    }
    const QStringList added = leftOut.otherSuffixes.keys();
    for (const QString& suffix : added) {
        if (!gConfig.suffixes.contains(suffix, Qt::CaseInsensitive))
            gConfig.suffixes.append(suffix);
    }
    if (!gConfig.lastInput.isEmpty())
        listDropped(gConfig.lastInput);
}

void UIMainWindow::Impl::startListing(const QStringList& paths)
{
    rememberedPending = false;
    // Rows reach the batcher queued, so none of the new listing can come before it is told.
    batcher->startListing(scan.startListing(paths));
    session.setListing(scan.currentListing());
    leftOut = LeftOut();
    listing = true;
    commandBar->setListing(true);
    refusals.clear();
    refusalsOfRun = false;
    UIStatusBar::showMessage(QStringLiteral("ファイルのリストアップ処理中"), -1);
}

void UIMainWindow::Impl::listingEnded()
{
    listing = false;
    commandBar->setListing(false);
    QString text = QStringLiteral("ファイルのリストアップが完了しました") + leftOutText();
    if (!ignoredDrops.isEmpty())
        text += QStringLiteral("、") + UIMainWindow::tr("除外フォルダーのため表示しません: %1")
                                           .arg(ignoredDrops.join(QStringLiteral(", ")));
    if (!refusals.isEmpty())
        showUnreadCount(text + QStringLiteral("、"));
    else if (!ignoredDrops.isEmpty())
        UIStatusBar::showWarning(text, -1);
    else
        UIStatusBar::showMessage(text, 5000);
    offerLeftOutSuffixes();
    if (iconsAfterListing) {
        iconsAfterListing = false;
        // Once the last rows and the finished text have painted, as a call queued now would
        // come before the paint.
        iconsAfterPaint = true;
        q->update();
    }
}

void UIMainWindow::Impl::lookUpIcons()
{
    holdFileIconLookups(false);
    warmFileIcons(gConfig.suffixes);
    forEachFolderItem(treeWidget, [](ItemFolder* folder) { folder->applyIcon(); });
    treeWidget->viewport()->update();
}

void UIMainWindow::Impl::showUnreadCount(const QString& before)
{
    UIStatusBar::showDetailedWarning(before + UIMainWindow::tr("%1件読めませんでした").arg(refusals.size()),
                                     -1,
                                     UIMainWindow::tr("クリックで読めなかったファイルと理由を表示します"));
}

bool UIMainWindow::Impl::handleDrop(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A URL that names no local file would become an empty path.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (!paths.isEmpty())
        listDropped(paths);
    return true;
}

void UIMainWindow::Impl::listDropped(const QStringList& paths)
{
    // The run's results belong on the rows it was started from.
    if (session.running()) {
        UIStatusBar::showWarning(UIMainWindow::tr("変換中はリストアップできません"), 5000);
        return;
    }
    startListing(paths);
    gConfig.lastInput = paths;
    // Their rows stay hidden: the user is told why, once the listing is done.
    ignoredDrops.clear();
    for (const QString& path : paths) {
        if (gConfig.isIgnoredPath(path) || (isFile(path) && gConfig.isInIgnoredFolder(path)))
            ignoredDrops << QDir::toNativeSeparators(path);
    }
}

void UIMainWindow::Impl::chooseFolder()
{
    const QString start = gConfig.lastInput.isEmpty() ? QString() : gConfig.lastInput.first();
    const QString folder = QFileDialog::getExistingDirectory(q, UIMainWindow::tr("フォルダーを開く"), start,
                                                             folderDialogOptions());
    if (!folder.isEmpty())
        listDropped({folder});
}

void UIMainWindow::Impl::saveWindowState()
{
    // A maximized window's geometry is the screen's; the one it returns to is kept instead.
    gConfig.maximized = q->isMaximized();
    if (!gConfig.maximized) {
        gConfig.pos = q->pos();
        gConfig.size = q->size();
    }
    gConfig.fileTreeHeader = QString::fromLatin1(treeWidget->header()->saveState().toHex());
}

void UIMainWindow::Impl::tickAllFiles(bool checked)
{
    forEachFileItem(treeWidget, [checked](ItemFile* file) {
        if (!file->isHidden())
            file->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    });
}

void UIMainWindow::Impl::lockListingSettings(bool locked)
{
    for (QAction* action : {actionEditorConfig, actionGitIgnore, actionSettings})
        action->setEnabled(!locked);
}

// Previews the run in the background; hidden rows that are ticked are converted too, files
// under an ignored folder are not.
void UIMainWindow::Impl::convertTicked()
{
    if (session.busy() || restoreWatcher.isRunning())
        return;
    if (listing) {
        UIStatusBar::showMessage(UIMainWindow::tr("リストアップ中です。完了してから変換してください"), 5000);
        return;
    }
    const quint64 listed = scan.currentListing();
    QVector<PickedFile> picked;
    forEachFileItem(treeWidget, [&](ItemFile* file) {
        if (file->checkState(0) != Qt::Checked)
            return;
        const bool hidden = file->isHidden() || (file->parent() && file->parent()->isHidden());
        picked.append({file->path, file->size, file->modified, file->chosenCode(), file->root, hidden,
                       file->detection, file->wanted, file->rootIdentity});
    });
    plan = planConversion(picked, gConfig.editorConfigFlag, gConfig.gitIgnoreFlag);
    // Refused before the run: marked now, listed with the run's refusals.
    unhandled.clear();
    for (const NotPlanned& left : plan.left) {
        if (!left.refused())
            continue;
        const QString reason = windowText(left);
        if (ItemFile* row = batcher->fileRow(listed, left.path))
            row->setRefused(reason);
        unhandled.append({left.path, reason});
    }
    if (plan.jobs.isEmpty() && unhandled.isEmpty()) {
        UIStatusBar::showMessage(UIMainWindow::tr("変換するファイルはありません"), 5000);
        return;
    }
    ConvertSettings settings = ConvertSettings::current();
    settings.detectAfter = true;
    previewSettings = settings;
    commandBar->setRunning(true);
    UIStatusBar::showMessage(UIMainWindow::tr("変換の内容を確認中"), -1);
    if (session.preview(plan, settings) && !plan.jobs.isEmpty())
        statusBar->showProgress(0, plan.jobs.size());
}

void UIMainWindow::Impl::previewReady(quint64 listed, const RunPreview& found, const JournalProblem& undo)
{
    commandBar->setRunning(false);
    statusBar->hideProgress();
    UIStatusBar::showMessage(UIMainWindow::tr("変換の内容を確認しました"), 5000);
    PreviewFacts facts{plan.jobs,        found.previews, plan.hidden, plan.count(ENotPlanned::IgnoredFolder),
                       windowText(undo), found.readings, unhandled};
    facts.settings = previewSettings;
    facts.gitIgnored = plan.count(ENotPlanned::GitIgnored);
    // In .editorconfig mode each file's own rules decide: no box to tick.
    std::function<void()> withBom;
    if (!gConfig.editorConfigFlag)
        withBom = [this] {
            commandBar->addBom();
            convertTicked();
        };
    showPreview(
        q, facts, [this, listed] { startRun(listed); }, withBom);
}

void UIMainWindow::Impl::listingReplaced()
{
    // The user listed other files meanwhile: nothing of the old list is converted unasked.
    UIStatusBar::showWarning(UIMainWindow::tr("リストが変わったため変換を取りやめました"), 5000);
}

// Starts the run in the background with the jobs the user saw in the preview.
void UIMainWindow::Impl::startRun(quint64 listed)
{
    switch (session.startRun(listed)) {
    case ConvertSession::EStart::Busy:
        return;
    case ConvertSession::EStart::Stale:
        listingReplaced();
        return;
    case ConvertSession::EStart::Started:
        break;
    }
    runRows = std::make_unique<RunResultRows>(
        plan.jobs.size(), [this, listed](const QString& path) { return batcher->fileRow(listed, path); },
        [](const RunFileResult& result) { return windowReason(result); });
    refusals = unhandled;
    refusalsOfRun = true;
    QObject::connect(runRows.get(), &RunResultRows::progress, q,
                     [this](int done, int total) { statusBar->showProgress(done, total); });
    QObject::connect(runRows.get(), &RunResultRows::refused, q,
                     [this](const QString& path, const QString& reason) {
                         refusals.append({path, reason});
                     });
    commandBar->setRunning(true);
    lockListingSettings(true);
    statusBar->showProgress(0, plan.jobs.size());
    UIStatusBar::showMessage(UIMainWindow::tr("変換中"), -1);
}

void UIMainWindow::Impl::runFinished(const ConvertSummary& summary)
{
    runRows->flush();
    runRows.reset();
    commandBar->setRunning(false);
    lockListingSettings(false);
    statusBar->hideProgress();
    // The originals could not be kept: the run ended before its first file.
    if (!summary.notKept.isNone()) {
        UIStatusBar::showWarning(UIMainWindow::tr("元に戻すための保存ができないため変換しませんでした: ") +
                                     windowText(summary.notKept),
                                 -1);
        return;
    }
    // A converted file may now be hidden by the filters; its folder follows.
    forEachFolderItem(treeWidget, [](ItemFolder* folder) { folder->updateHidden(); });
    QString text = UIMainWindow::tr("%1ファイル変換しました").arg(summary.converted);
    // Files already as asked were not rewritten: counted apart from the converted ones.
    if (summary.unchanged > 0)
        text += UIMainWindow::tr("、%1ファイル変更なし").arg(summary.unchanged);
    if (summary.cancelled)
        text = UIMainWindow::tr("中止しました: ") + text +
               UIMainWindow::tr("、%1ファイル未変換")
                   .arg(summary.total - summary.converted - summary.unchanged - summary.refused);
    const int skipped = plan.count(ENotPlanned::IgnoredFolder);
    if (skipped > 0)
        text += UIMainWindow::tr("、除外フォルダーの%1ファイルは対象外").arg(skipped);
    const int gitIgnored = plan.count(ENotPlanned::GitIgnored);
    if (gitIgnored > 0)
        text += UIMainWindow::tr("、.gitignore で除外の%1ファイルは対象外").arg(gitIgnored);
    const int unasked = plan.count(ENotPlanned::NotAsked);
    if (unasked > 0)
        text += UIMainWindow::tr("、.editorconfig の指定がない%1ファイルは対象外").arg(unasked);
    // Refused by the run, or before it (a charset ruvex does not handle).
    const int refused = refusals.size();
    // A refused file is never counted as converted; a click on the warning lists each reason.
    if (refused == 0)
        UIStatusBar::showMessage(text, 5000);
    else
        UIStatusBar::showDetailedWarning(
            text + QStringLiteral("、") + UIMainWindow::tr("%1ファイル変換できませんでした").arg(refused), -1,
            UIMainWindow::tr("クリックで変換できなかったファイルと理由を表示します"));
}

void UIMainWindow::Impl::stopRun()
{
    if (!session.running())
        return;
    // Files in hand are finished; their results go with the window's rows.
    session.stop();
    runRows.reset();
}

void UIMainWindow::Impl::undoLastRun()
{
    if (session.busy() || restoreWatcher.isRunning() || listing)
        return;
    const RunInfo last = lastRestorableRun();
    if (last.id.isEmpty()) {
        UIStatusBar::showMessage(UIMainWindow::tr("元に戻せる変換はありません"), 5000);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Question, UIMainWindow::tr("元に戻す"),
                        UIMainWindow::tr("%1 の変換で書き換えた %2ファイルを元に戻しますか?\n"
                                         "その後に変更されたファイルは戻さずにそのまま残します。")
                            .arg(last.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                            .arg(last.files.size()),
                        QMessageBox::Yes | QMessageBox::Cancel, q);
    box->setObjectName(QStringLiteral("dialog_undo"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, q, [this, box, last](int) {
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        commandBar->setRunning(true);
        lockListingSettings(true);
        UIStatusBar::showMessage(UIMainWindow::tr("元に戻しています"), -1);
        const qint64 limit = qint64(gConfig.undoLimitMiB) * 1024 * 1024;
        restoreWatcher.disconnect();
        QObject::connect(&restoreWatcher, &QFutureWatcherBase::finished, q, [this] {
            const Restored done = restoreWatcher.result();
            restoreEnded(done.first, done.second);
        });
        restoreWatcher.setFuture(QtConcurrent::run(&jobPool(), [last, limit] {
            Restored done;
            done.first = restoreRun(last, limit);
            for (const RestoreResult& result : qAsConst(done.first.results)) {
                if (result.outcome != ERestoreOutcome::Restored)
                    continue;
                ScannedFile again{result.path, {}, {}};
                detectScanned(again);
                done.second.append(again);
            }
            return done;
        }));
    });
    box->open();
}

// Shows the restore like a run: restored rows detected again, the others marked and listed.
void UIMainWindow::Impl::restoreEnded(const RestoreSummary& summary, const QVector<ScannedFile>& again)
{
    commandBar->setRunning(false);
    lockListingSettings(false);
    if (!summary.refusedToStart.isNone()) {
        UIStatusBar::showWarning(
            UIMainWindow::tr("元に戻せませんでした: ") + windowText(summary.refusedToStart), -1);
        return;
    }
    // The rows of whatever listing is shown now.
    const quint64 shown = scan.currentListing();
    const RowTargetSettings settings = RowTargetSettings::current();
    for (const ScannedFile& file : again) {
        if (ItemFile* row = batcher->fileRow(shown, file.path)) {
            row->setConverted(file.detection, file.size, file.modified);
            row->refresh(false, settings);
        }
    }
    refusals.clear();
    for (const RestoreResult& result : summary.results) {
        if (result.outcome == ERestoreOutcome::Restored || result.outcome == ERestoreOutcome::AlreadyOriginal)
            continue;
        const QString reason = windowText(result);
        refusals.append({result.path, reason});
        if (ItemFile* row = batcher->fileRow(shown, result.path))
            row->setRefused(reason);
    }
    forEachFolderItem(treeWidget, [](ItemFolder* folder) { folder->updateHidden(); });
    const int restored =
        summary.count(ERestoreOutcome::Restored) + summary.count(ERestoreOutcome::AlreadyOriginal);
    const QString text = UIMainWindow::tr("%1ファイル元に戻しました").arg(restored);
    if (refusals.isEmpty())
        UIStatusBar::showMessage(text, 5000);
    else
        UIStatusBar::showDetailedWarning(
            text + QStringLiteral("、") + UIMainWindow::tr("%1ファイル戻せませんでした").arg(refusals.size()),
            -1, UIMainWindow::tr("クリックで戻さなかったファイルと理由を表示します"));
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

void UIMainWindow::listPaths(const QStringList& paths, const QStringList& missing)
{
    if (!paths.isEmpty())
        impl->listDropped(paths);
    for (const QString& path : missing)
        impl->refusals.append({path, tr("見つかりません")});
    // A listing under way counts them at its end.
    if (!missing.isEmpty() && !impl->listing)
        impl->showUnreadCount(QString());
}

bool UIMainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && !impl->painted) {
        impl->painted = true;
        // After this paint has reached the screen.
        QTimer::singleShot(0, this, [this] {
            impl->listRemembered();
            // The remembered listing's rows first: their icons follow its last row.
            impl->iconsAfterListing = impl->listing;
            holdFileIconLookups(impl->iconsAfterListing);
            if (!impl->iconsAfterListing)
                warmFileIcons(gConfig.suffixes);
        });
    }
    if (event->type() == QEvent::Paint && impl->iconsAfterPaint) {
        impl->iconsAfterPaint = false;
        QTimer::singleShot(0, this, [this] { impl->lookUpIcons(); });
    }
    return QMainWindow::event(event);
}

void UIMainWindow::openSettings()
{
    if (impl->runningOrRestoring())
        return;
    const QStringList suffixes = gConfig.suffixes;
    const QStringList ignored = gConfig.ignorePaths;
    UIDialogConfig dialog(this);
    dialog.exec();
    // Other suffixes list other files, and ignored folders are not walked: the dropped
    // folders are listed again when a suffix changed or an ignored folder was taken off.
    const bool ignoredTakenOff = std::any_of(ignored.cbegin(), ignored.cend(), [](const QString& entry) {
        return !gConfig.ignorePaths.contains(entry);
    });
    if ((gConfig.suffixes != suffixes || ignoredTakenOff) && !gConfig.lastInput.isEmpty())
        impl->listDropped(gConfig.lastInput);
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
    // Files in hand are finished, the rest left as they are.
    impl->stopRun();
    emit signal_closeWindow();
    impl->saveWindowState();
    event->accept();
}
