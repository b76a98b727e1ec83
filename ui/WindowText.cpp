/*
 * Turns the result codes and records of scanning, converting, journaling and restoring into
 * translated Japanese text for display. The enum overloads of windowText hold the fixed sentences,
 * while the overloads taking a record pick a sentence by its kind and fill in counts, folders or
 * names. windowReason builds the most detailed explanation of a conversion, falling back on the
 * enum texts where there is nothing to add. An empty string stands for "nothing to say", so
 * callers can test for it. Nothing is stored here: each call looks its text up again.
 */
#include "ui/WindowText.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>

namespace {

// Looks the text up under the fixed context "WindowText", which translation entries must carry to
// be found. Without a match, Qt gives back the Japanese source text. The lookup happens at call
// time, so a translator installed later affects later calls.
QString tr(const char* text)
{
    return QCoreApplication::translate("WindowText", text);
}

} // namespace

// Gives the general sentence for a refusal. File has only a broad wording here, since the precise
// cause sits in a separate EFileRefusal that windowReason reads.
QString windowText(ERefusal refusal)
{
    switch (refusal) {
    case ERefusal::None:
        return {};
    case ERefusal::CannotRead:
        return tr("ファイルを読めません");
    case ERefusal::EmptyFile:
        return tr("空のファイルです");
    case ERefusal::TooLarge:
        return tr("大きすぎます");
    case ERefusal::UnknownCode:
        return tr("対応する文字コードのテキストではありません");
    case ERefusal::Uncertain:
        return tr("文字コードを決められません");
    case ERefusal::Invalid:
        return tr("文字コードに合わないバイトがあります");
    case ERefusal::CannotHold:
        return tr("変換先の文字コードにない文字があります");
    case ERefusal::NoRoom:
        return tr("変換結果が収まりません");
    case ERefusal::WriteFailed:
        return tr("書き込めませんでした");
    case ERefusal::File:
        return tr("ファイルの状態により変換しません");
    case ERefusal::NotKept:
        return tr("元に戻すための元の内容を保存できませんでした");
    // Borrows the EStale wording so both report a changed file alike. Such borrowing runs from
    // ERefusal to EStale to EFileRefusal; a call back the other way could recurse without end.
    case ERefusal::NotAsListed:
        return windowText(EStale::Changed);
    }
    return {};
}

QString windowText(EFileRefusal refusal)
{
    switch (refusal) {
    case EFileRefusal::None:
        return {};
    case EFileRefusal::CannotOpen:
    case EFileRefusal::ReadFailed:
        return tr("ファイルを読めません");
    case EFileRefusal::SymbolicLink:
        return tr("シンボリックリンクです");
    case EFileRefusal::NotRegular:
        return tr("通常のファイルではありません");
    case EFileRefusal::TooLarge:
        return tr("大きすぎます");
    case EFileRefusal::HardLinked:
        return tr("ハードリンクがあります");
    case EFileRefusal::ReadOnly:
        return tr("書き込み禁止です");
    case EFileRefusal::InUse:
        return tr("ほかのプログラムが開いています");
    case EFileRefusal::Changed:
        return tr("変換中に変更されました");
    case EFileRefusal::Attributes:
        return tr("所有者・権限・属性を保てません");
    case EFileRefusal::WriteFailed:
        return tr("書き込めませんでした");
    case EFileRefusal::Moved:
        return tr("リストアップの後で移動されたか、リンクに置き換えられました");
    case EFileRefusal::NoHandles:
        return tr("開いているファイルが多すぎます");
    case EFileRefusal::NoMemory:
        return tr("メモリーが足りません");
    }
    // Reached only by a value outside the enumerators above. With no default case, compilers can
    // warn when a new enumerator is left without a text.
    return {};
}

QString windowText(EStale stale)
{
    switch (stale) {
    case EStale::None:
        return {};
    case EStale::Vanished:
        return tr("ファイルがなくなりました");
    case EStale::Changed:
        return tr("リストアップの後で変更されました");
    case EStale::VersionControl:
        return tr("バージョン管理のフォルダーにあります");
    case EStale::Moved:
        return windowText(EFileRefusal::Moved);
    }
    return {};
}

QString windowText(const WalkProblem& problem)
{
    switch (problem.kind) {
    case EWalkProblem::CannotReadFolder:
        // Both errno values mean that permission was denied, so the user gets a cause to act on;
        // any other error gets the plain sentence.
        if (problem.error == EACCES || problem.error == EPERM)
            return tr("フォルダーを読めません (アクセス権がありません)");
        return tr("フォルダーを読めません");
    case EWalkProblem::FolderIncomplete:
        return tr("フォルダーを最後まで読めません");
    case EWalkProblem::BadName:
        return tr("名前がファイル名の文字コードに合いません");
    case EWalkProblem::PathTooLong:
        return tr("パスが長すぎます");
    case EWalkProblem::CannotReadEntry:
        return tr("項目を読めません");
    case EWalkProblem::DanglingLink:
        return tr("リンク先がありません");
    case EWalkProblem::LinkOutside:
        return tr("フォルダーの外へのリンクです");
    case EWalkProblem::NotRegular:
        return tr("通常のファイルではありません");
    case EWalkProblem::VersionControl:
        return tr("バージョン管理のフォルダーにあるため対象外です");
    }
    return {};
}

// Staleness wins: when it is set, the conversion part is not looked at, whatever it holds.
QString windowReason(const ConvertResult& result)
{
    if (result.stale != EStale::None)
        return windowText(result.stale);
    return windowReason(result.conversion);
}

// Adds detail for three refusals: File gives way to the file's own cause, CannotHold lists the
// characters, and Uncertain names the possible readings. The rest use the general sentence.
QString windowReason(const ConversionResult& c)
{
    if (c.refusal == ERefusal::File)
        return windowText(c.file);
    // With an empty list this is skipped, and the general CannotHold sentence is returned further
    // down without a dangling colon.
    if (c.refusal == ERefusal::CannotHold && !c.unholdable.isEmpty()) {
        QStringList where;
        for (const UnholdableCharacter& u : c.unholdable)
            where << tr("%1:%2 '%3' は %4 にありません")
                         .arg(u.line)
                         .arg(u.column)
                         .arg(u.character, characterCodeDisplayName(u.target));
        return windowText(c.refusal) + QStringLiteral(": ") + where.join(QStringLiteral("、"));
    }
    if (c.refusal != ERefusal::Uncertain)
        return windowText(c.refusal);
    // The detected code comes first, followed by the alternatives in their given order. An UNKNOWN
    // alternative is worded as a code the program does not handle instead of being looked up by
    // name.
    QStringList readings{characterCodeDisplayName(c.source.code)};
    for (ECharacterCode code : c.source.alternatives)
        readings << (code == ECharacterCode::UNKNOWN ? tr("ruvex の扱わない文字コード")
                                                     : characterCodeDisplayName(code));
    return tr("文字コードを決められません: %1のいずれとしても読めます")
        .arg(readings.join(QStringLiteral("・")));
}

QString windowText(const RestoreResult& result)
{
    switch (result.outcome) {
    case ERestoreOutcome::Restored:
        return tr("元に戻しました");
    case ERestoreOutcome::AlreadyOriginal:
        return tr("すでに変換前の内容です");
    case ERestoreOutcome::ChangedSince:
        return tr("変換後に変更されているため、戻さずにそのまま残しました");
    case ERestoreOutcome::Missing:
        return tr("ファイルがありません");
    case ERestoreOutcome::NotBelow:
        return tr("記録が変換したフォルダーの外を指しているため、戻しませんでした");
    case ERestoreOutcome::Failed:
        // Leaves the switch so that the return below can choose between two causes.
        break;
    }
    // A recorded file refusal explains the failure best; with None, the saved original itself is
    // reported as damaged or unreadable.
    return result.file != EFileRefusal::None ? windowText(result.file)
                                             : tr("保存した元の内容が壊れているか読めません");
}

QString windowText(const JournalProblem& problem)
{
    switch (problem.kind) {
    case EJournalProblem::None:
        return {};
    case EJournalProblem::OverLimit:
        return tr("元の内容に %1 MiB 必要ですが、保存領域の上限は %2 MiB です")
            .arg(problem.neededMiB())
            .arg(problem.availableMiB());
    case EJournalProblem::NoRoom:
        // Each arg call fills the lowest-numbered marker left, so the values go in by number
        // although %3 stands before %2 in the sentence. Filling the folder last also keeps a "%2"
        // within its name from being replaced by a number.
        return tr("元の内容に %1 MiB 必要ですが、%3 の空きは %2 MiB だけです")
            .arg(problem.neededMiB())
            .arg(problem.availableMiB())
            .arg(problem.folder);
    case EJournalProblem::CannotMakeArea:
        return tr("保存領域 %1 を作れません").arg(problem.folder);
    case EJournalProblem::CannotMakeFolder:
        return tr("保存領域 %1 にフォルダーを作れません").arg(problem.folder);
    case EJournalProblem::CannotWrite:
        return tr("保存領域 %1 に書き込めません").arg(problem.folder);
    // Both strings are filled in one pass, so percent signs in the folder name stay as they are.
    // The reason comes from the EPrivateFolderProblem overload.
    case EJournalProblem::Untrusted:
        return tr("%1 は使いません: %2").arg(problem.folder, windowText(problem.untrusted));
    }
    return {};
}

// Puts a heading above each non-empty list and one path on each line: two removed and one kept
// make five lines. With both lists empty, the result is an empty string.
QString windowText(const LeftoversRemoved& leftovers)
{
    QStringList lines;
    if (!leftovers.paths.isEmpty())
        lines << tr("中断された変換が残した一時ファイルを削除しました:") << leftovers.paths;
    if (!leftovers.kept.isEmpty())
        lines << tr("中断された変換の一時ファイルを削除できませんでした (通常のファイルでないか、途中にリンクがあります):")
              << leftovers.kept;
    return lines.join(QLatin1Char('\n'));
}

QString windowText(EPrivateFolderProblem problem)
{
    switch (problem) {
    case EPrivateFolderProblem::None:
        return {};
    case EPrivateFolderProblem::CannotMake:
        return tr("作れません");
    case EPrivateFolderProblem::CannotOpen:
        return tr("開けません");
    case EPrivateFolderProblem::Link:
        return tr("リンクです");
    case EPrivateFolderProblem::NotFolder:
        return tr("フォルダーではありません");
    case EPrivateFolderProblem::NotOwned:
        return tr("ほかのユーザーのものです");
    case EPrivateFolderProblem::OpenToOthers:
        return tr("ほかのユーザーも書き込めます");
    }
    return {};
}

QString windowText(const NotPlanned& left)
{
    switch (left.why) {
    case ENotPlanned::IgnoredFolder:
        return tr("除外フォルダーにあります");
    case ENotPlanned::GitIgnored:
        return tr(".gitignore で除外されています");
    case ENotPlanned::NotAsked:
        return tr(".editorconfig の指定がありません");
    case ENotPlanned::OtherCharset:
        return tr(".editorconfig の charset (%1) には対応していません").arg(left.charset);
    // Shares the conversion refusal's wording, so an unrecognised code reads the same whether it
    // is met in planning or in converting.
    case ENotPlanned::UnknownCode:
        return windowText(ERefusal::UnknownCode);
    }
    return {};
}

// Names only the counts above zero: 3 files and 0 folders mention just the 3 files. When neither
// is above zero the result is empty, so no bare heading appears.
QString gitIgnoredText(const LeftOut& leftOut)
{
    QStringList parts;
    if (leftOut.gitIgnoredFiles > 0)
        parts << tr("%1 ファイル").arg(leftOut.gitIgnoredFiles);
    if (leftOut.gitIgnoredFolders > 0)
        parts << tr("%1 フォルダー").arg(leftOut.gitIgnoredFolders);
    if (parts.isEmpty())
        return QString();
    return tr(".gitignore で除外: %1").arg(parts.join(QStringLiteral("、")));
}

// Lists each suffix with its file count, in the container's own iteration order: cpp with 2 and h
// with 1 give ".cpp 2、.h 1". The dot is added here, so the keys are expected without one.
QString otherSuffixesText(const LeftOut& leftOut)
{
    if (leftOut.otherSuffixes.isEmpty())
        return QString();
    QStringList parts;
    for (auto i = leftOut.otherSuffixes.cbegin(); i != leftOut.otherSuffixes.cend(); ++i)
        parts << QStringLiteral(".%1 %2").arg(i.key()).arg(i.value());
    return tr("ほかに %1 ファイルは対象の拡張子ではありません").arg(parts.join(QStringLiteral("、")));
}
