/*
 * Builds the dialog that tells what a conversion would do before anything is written.
 * showPreview() fills it from one PreviewFacts: summaryText() gives the counts, fileTree() the
 * files to be rewritten with changeText() for each, and detailText() the refusals, hazards and
 * compiler readings line by line. The previews and jobs are matched by index throughout. The
 * dialog opens without blocking, and the user's choice comes back through the two callbacks.
 */
#include "ui/PreviewDialog.h"

#include "jobs/PreviewRun.h"
#include "windowtext/WindowText.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The name is empty for KEEP, which changeText() takes as no line feed change to show.
QString lineFeedName(ELineFeedCode code)
{
    switch (code) {
    case ELineFeedCode::LF:
        return QStringLiteral("LF");
    case ELineFeedCode::CRLF:
        return QStringLiteral("CRLF");
    case ELineFeedCode::CR:
        return QStringLiteral("CR");
    case ELineFeedCode::KEEP:
        break; // each file keeps its own: no change to name
    }
    return QString();
}

// The file's line feeds: one kind by its name, more than one 「混在」, none empty.
QString lineFeedsOf(const LineFeedCounts& counts)
{
    QStringList kinds;
    if (counts.lf > 0)
        kinds << QStringLiteral("LF");
    if (counts.crlf > 0)
        kinds << QStringLiteral("CRLF");
    if (counts.cr > 0)
        kinds << QStringLiteral("CR");
    if (kinds.size() > 1)
        return QDialog::tr("混在");
    // value(0) yields an empty string when no kind was counted, so a file without line feeds needs
    // no case of its own.
    return kinds.value(0);
}

// The files a run rewrites, by folder, each with what changes; folders open, in path order.
QTreeWidget* fileTree(const PreviewFacts& facts, QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("tree_preview"));
    tree->setColumnCount(2);
    tree->setHeaderLabels({QDialog::tr("書き換えるファイル"), QDialog::tr("変更")});
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    // The map sorts the folders by path; within a folder the files keep the order of the jobs.
    QMap<QString, QList<QPair<QString, QString>>> byFolder;
    for (int i = 0; i < facts.previews.size(); ++i) {
        const JobPreview& p = facts.previews.at(i);
        // Skipping must not shift the index, since jobs.at(i) belongs to previews.at(i).
        if (p.result.outcome != EConvertOutcome::Converted)
            continue;
        const QFileInfo info(facts.jobs.at(i).path);
        byFolder[info.path()].append({info.fileName(), changeText(facts.jobs.at(i), p, facts.settings)});
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        auto* folder = new QTreeWidgetItem(tree, {QDir::toNativeSeparators(it.key()),
                                                  QDialog::tr("%1 ファイル").arg(it.value().size())});
        for (const auto& file : it.value())
            new QTreeWidgetItem(folder, {file.first, file.second});
        // Expanding takes effect only on an item that is already in a tree, which the constructor
        // above saw to.
        folder->setExpanded(true);
    }
    tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree->resizeColumnToContents(0);
    tree->resizeColumnToContents(1);
    // Hidden explicitly when nothing is rewritten; showPreview() asks isHidden() to share out the
    // room.
    tree->setVisible(!byFolder.isEmpty());
    return tree;
}

// The first four lines are there for any facts, zeros included; the later ones appear only when
// their count or condition holds.
QString summaryText(const PreviewFacts& facts)
{
    const PreviewSummary s = summarize(facts.previews);
    QStringList lines;
    // Files refused by the plan never became jobs, so they are added here and to the refused
    // count: 8 jobs and 2 such files make 10 planned, and 1 refusal among the previews makes 3
    // refused.
    const int planned = facts.jobs.size() + facts.refusedByPlan.size();
    lines << QDialog::tr("チェックした %1ファイルを変換すると:").arg(planned);
    lines << QDialog::tr("　書き換えるファイル: %1").arg(s.rewritten);
    lines << QDialog::tr("　すでに指定どおりで内容が変わらないファイル: %1").arg(s.unchanged);
    lines << QDialog::tr("　変換できないファイル: %1").arg(s.refused + facts.refusedByPlan.size());
    // Grouped by the kind of refusal, in the window's words.
    QMap<QString, int> refusedBy;
    // The reason text is the key, so a plan refusal and a preview refusal with the same words
    // share one line.
    for (const auto& refused : facts.refusedByPlan)
        ++refusedBy[refused.second];
    for (const JobPreview& p : facts.previews) {
        const RunFileResult& r = p.result;
        if (r.outcome != EConvertOutcome::Refused)
            continue;
        // A stale file is counted under that reason alone, before the conversion's own refusal is
        // looked at. ERefusal::File only points on to the file error, which holds the actual
        // reason.
        if (r.stale != EStale::None)
            ++refusedBy[windowText(r.stale)];
        else
            ++refusedBy[r.conversion.refusal == ERefusal::File ? windowText(r.conversion.file)
                                                               : windowText(r.conversion.refusal)];
    }
    for (auto it = refusedBy.cbegin(); it != refusedBy.cend(); ++it)
        lines << QStringLiteral("　　%1: %2").arg(it.key()).arg(it.value());
    if (facts.hiddenTicked > 0)
        lines << QDialog::tr("　うちスイッチで非表示のファイル: %1 (変換されます)").arg(facts.hiddenTicked);
    if (facts.inIgnoredFolder > 0)
        lines << QDialog::tr("　除外フォルダーのため変換しないファイル: %1").arg(facts.inIgnoredFolder);
    if (facts.gitIgnored > 0)
        lines << QDialog::tr("　.gitignore で除外のため変換しないファイル: %1").arg(facts.gitIgnored);
    if (s.withHazards > 0)
        lines << QDialog::tr("　0x5C を \\ と読むコンパイラーで意味が変わる行のあるファイル: %1")
                     .arg(s.withHazards);
    // Counted apart from the refusals: a reading concerns how a compiler takes the file, not
    // whether it can be converted.
    int misread = 0;
    int undetermined = 0;
    for (const CompilerReading& reading : facts.readings) {
        misread += reading.misread() ? 1 : 0;
        undetermined += reading.verdict == ECompilerVerdict::NotDetermined ? 1 : 0;
    }
    if (undetermined > 0)
        lines << QDialog::tr("　MSVC がどの文字コードとして読むか判断できないファイル: %1").arg(undetermined);
    if (misread > 0)
        lines << QDialog::tr("　Visual Studio などのコンパイラーが別の文字コードとして読むファイル: %1 "
                             "(BOM 付き UTF-8 ならビルドが保たれます)")
                     .arg(misread);
    // The promise of an undo is made only when the earlier contents can be saved and at least one
    // file is rewritten.
    if (!facts.undoProblem.isEmpty())
        lines << QDialog::tr("元に戻すための保存ができないため変換できません: %1").arg(facts.undoProblem);
    else if (s.rewritten > 0)
        lines << QDialog::tr("書き換える前の内容は保存され、元に戻す (Ctrl+Z) で戻せます。");
    // Only the write itself can tell.
    if (s.rewritten > 0)
        lines << QDialog::tr("ほかのプログラムが開いているファイルは、変換の時に書き換えられないことがあります。");
    return lines.join(QLatin1Char('\n'));
}

// One line per finding, so a file may appear several times: its refusal, then each hazard as
// path:line: text, then its compiler reading. Plan refusals come first. An empty result makes
// showPreview() hide the box.
QString detailText(const PreviewFacts& facts)
{
    QStringList lines;
    for (const auto& refused : facts.refusedByPlan)
        lines << refused.first + QLatin1Char('\t') + refused.second;
    for (int i = 0; i < facts.previews.size(); ++i) {
        const JobPreview& p = facts.previews.at(i);
        const QString path = QDir::toNativeSeparators(facts.jobs.at(i).path);
        if (p.result.outcome == EConvertOutcome::Refused)
            lines << path + QLatin1Char('\t') + windowReason(p.result);
        for (const BackslashHazard& hazard : p.hazards)
            lines << QStringLiteral("%1:%2: %3").arg(path).arg(hazard.line).arg(windowText(hazard));
        // value(i) gives a default reading when the list of readings is shorter than the previews,
        // where at(i) would be out of range.
        const QString reading = windowText(facts.readings.value(i), facts.jobs.at(i).root);
        if (!reading.isEmpty())
            lines << path + QLatin1Char('\t') + reading;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Joins the changes of code, line feeds and BOM that apply to one file; empty for a file that is
// not converted.
QString changeText(const ConvertJob& job, const JobPreview& preview, const ConvertSettings& settings)
{
    if (preview.result.outcome != EConvertOutcome::Converted)
        return QString();
    const Detection& source = preview.result.conversion.source;
    // A code set on the job goes before the detected one.
    const ECharacterCode from = job.from.value_or(source.code);
    // A job's own request replaces the general settings for code, line feed and BOM together,
    // never for just one of them.
    const ECharacterCode to = job.request ? job.request->code : settings.target;
    const ELineFeedCode lineFeed = job.request ? job.request->lineFeed : settings.lineFeed;
    const EBomChoice bomChoice = job.request ? job.request->bom : settings.bom;
    const bool bom = bomAfter(bomChoice, source.bom);
    QStringList parts;
    if (from != to)
        parts << characterCodeDisplayName(from) + QStringLiteral(" → ") + characterCodeDisplayName(to);
    const QString target = lineFeedName(lineFeed);
    const QString now = lineFeedsOf(source.lineFeeds);
    // CRLF with target LF gives "CRLF → LF", and mixed line feeds give "混在 → LF", as that word
    // equals no target. KEEP or a file without line feeds adds nothing.
    if (!target.isEmpty() && !now.isEmpty() && now != target)
        parts << now + QStringLiteral(" → ") + target;
    // A BOM only UTF-8 may or may not carry.
    if (to == ECharacterCode::UTF8 && bom != source.bom)
        parts << (bom ? QDialog::tr("BOM を付加") : QDialog::tr("BOM を除去"));
    // A converted file may differ in none of the parts above; it still gets a word, so its column
    // is not blank.
    if (parts.isEmpty())
        parts << QDialog::tr("書き換え");
    return parts.join(QStringLiteral("、"));
}

// Returns while the dialog is still open. The connections hold copies of the callbacks, and facts
// is read only during this call, so the caller need not keep either alive. withBom may be empty,
// which leaves its button out.
void showPreview(QWidget* parent, const PreviewFacts& facts, const std::function<void()>& goOn,
                 const std::function<void()>& withBom)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dialog_preview"));
    // Accepting or rejecting also deletes the dialog, so nobody has to keep the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QDialog::tr("変換の確認"));
    // Sized by its font: room for a path and a reason at any scale.
    dialog->resize(dialog->fontMetrics().averageCharWidth() * 120, dialog->fontMetrics().height() * 22);
    auto* summary = new QLabel(summaryText(facts), dialog);
    summary->setObjectName(QStringLiteral("label_preview"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* details = new QPlainTextEdit(dialog);
    details->setObjectName(QStringLiteral("text_preview"));
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QString detail = detailText(facts);
    details->setPlainText(detail);
    details->setVisible(!detail.isEmpty());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton* go = buttons->addButton(QDialog::tr("変換する"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("button_goOn"));
    // Without a way to save the earlier contents the conversion cannot be started, but the preview
    // can still be read.
    go->setEnabled(facts.undoProblem.isEmpty());
    go->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Hangs on the dialog's accepted signal, so cancelling or closing the window never runs goOn.
    QObject::connect(dialog, &QDialog::accepted, dialog, goOn);
    // UTF-8 with a BOM is read as UTF-8 by MSVC whatever its options: the target that keeps the
    // build, one click away.
    const bool misread = std::any_of(facts.readings.cbegin(), facts.readings.cend(),
                                     [](const CompilerReading& reading) { return reading.misread(); });
    // Offered only where it would change something: a file would be misread, the target is UTF-8
    // and a BOM is not already being added.
    if (withBom && misread && facts.settings.target == ECharacterCode::UTF8 &&
        facts.settings.bom != EBomChoice::Add) {
        // A button of ActionRole neither accepts nor rejects the dialog, so its click is connected
        // by hand below.
        QPushButton* bom =
            buttons->addButton(QDialog::tr("BOM 付きにして確認し直す"), QDialogButtonBox::ActionRole);
        bom->setObjectName(QStringLiteral("button_withBom"));
        bom->setToolTip(QDialog::tr("BOM のチェックを付け、BOM 付き UTF-8 への変換として確認し直します"));
        // Rejecting first closes this preview without running goOn; then withBom takes over.
        QObject::connect(bom, &QPushButton::clicked, dialog, [dialog, withBom] {
            dialog->reject();
            withBom();
        });
    }
    QTreeWidget* files = fileTree(facts, dialog);
    // Beside the compiler's list the file list keeps a few rows, and the dialog grows for them.
    const int line = dialog->fontMetrics().height();
    files->setMinimumHeight(line * 10);
    details->setMinimumHeight(line * 5);
    auto* layout = new QVBoxLayout(dialog);
    // Without a list the counts take the room, from the top.
    layout->addWidget(summary, detail.isEmpty() && files->isHidden() ? 1 : 0);
    layout->addWidget(files, 2);
    layout->addWidget(details, 1);
    layout->addWidget(buttons);
    // Only the height may grow, and the hint is taken once all widgets and their minimum heights
    // are in the layout.
    dialog->resize(dialog->width(), qMax(dialog->height(), layout->sizeHint().height()));
    // Shows the dialog as window modal and returns at once, unlike exec().
    dialog->open();
}
