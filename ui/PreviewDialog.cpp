#include "ui/PreviewDialog.h"

#include "jobs/PreviewRun.h"
#include "tree/CompilerText.h"
#include "tree/HazardText.h"
#include "ui/WindowText.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString summaryText(const PreviewFacts& facts)
{
    const PreviewSummary s = summarize(facts.previews);
    QStringList lines;
    const int planned = facts.jobs.size() + facts.refusedByPlan.size();
    lines << QDialog::tr("チェックした %1ファイルを変換すると:").arg(planned);
    lines << QDialog::tr("　書き換えるファイル: %1").arg(s.rewritten);
    lines << QDialog::tr("　すでに指定どおりで内容が変わらないファイル: %1").arg(s.unchanged);
    lines << QDialog::tr("　変換できないファイル: %1").arg(s.refused + facts.refusedByPlan.size());
    // Grouped by the kind of refusal, in the window's words.
    QMap<QString, int> refusedBy;
    for (const auto& refused : facts.refusedByPlan)
        ++refusedBy[refused.second];
    for (const JobPreview& p : facts.previews) {
        const ConvertResult& r = p.result;
        if (r.outcome != EConvertOutcome::Refused)
            continue;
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
    if (s.withHazards > 0)
        lines << QDialog::tr("　0x5C を \\ と読むコンパイラーで意味が変わる行のあるファイル: %1")
                     .arg(s.withHazards);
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
    if (!facts.undoProblem.isEmpty())
        lines << QDialog::tr("元に戻すための保存ができないため変換できません: %1").arg(facts.undoProblem);
    else if (s.rewritten > 0)
        lines << QDialog::tr("書き換える前の内容は保存され、元に戻す (Ctrl+Z) で戻せます。");
    // Only the write itself can tell.
    if (s.rewritten > 0)
        lines << QDialog::tr("ほかのプログラムが開いているファイルは、変換の時に書き換えられないことがあります。");
    return lines.join(QLatin1Char('\n'));
}

QString detailText(const PreviewFacts& facts)
{
    QStringList lines;
    for (const auto& refused : facts.refusedByPlan)
        lines << refused.first + QLatin1Char('\t') + refused.second;
    for (int i = 0; i < facts.previews.size(); ++i) {
        const JobPreview& p = facts.previews.at(i);
        const QString& path = facts.jobs.at(i).path;
        if (p.result.outcome == EConvertOutcome::Refused)
            lines << path + QLatin1Char('\t') + windowReason(p.result);
        for (const BackslashHazard& hazard : p.hazards)
            lines << QStringLiteral("%1:%2: %3").arg(path).arg(hazard.line).arg(windowText(hazard));
        const QString reading = windowText(facts.readings.value(i), facts.jobs.at(i).root);
        if (!reading.isEmpty())
            lines << path + QLatin1Char('\t') + reading;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void showPreview(QWidget* parent, const PreviewFacts& facts, const std::function<void()>& goOn)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("dialog_preview"));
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
    go->setEnabled(facts.undoProblem.isEmpty());
    go->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, dialog, goOn);
    auto* layout = new QVBoxLayout(dialog);
    // Without details the counts take the room, from the top.
    layout->addWidget(summary, detail.isEmpty() ? 1 : 0);
    layout->addWidget(details, 1);
    layout->addWidget(buttons);
    dialog->open();
}
