#include "engine/Preview.h"

#include "lib/FileAccess.h"

#include <QHash>

ConversionPreview previewFile(const QString& path, const ConversionRequest& request)
{
    ConversionPreview preview;
    OpenedFile file;
    QByteArray input;
    EFileRefusal refusal = file.open(path, OpenedFile::Purpose::Read, largestConvertibleFile);
    if (refusal == EFileRefusal::None)
        refusal = file.readAll(input);
    if (refusal != EFileRefusal::None) {
        preview.result.refusal = refusal == EFileRefusal::TooLarge ? ERefusal::TooLarge : ERefusal::File;
        preview.result.file = refusal;
        return preview;
    }
    QByteArray output;
    preview.result = convertBytes(input, request, output);
    const bool readAsShiftJis = request.from ? *request.from == ECharacterCode::SJIS
                                             : preview.result.source.code == ECharacterCode::SJIS;
    const bool syntax = hasSourceSyntax(path);
    if (readAsShiftJis)
        preview.hazards = backslashHazards(input, syntax);
    else if (preview.result.ok() && request.code == ECharacterCode::SJIS)
        preview.hazards = backslashHazards(output, syntax);
    preview.unchanged = preview.result.ok() && output == input;
    return preview;
}

QVector<UnholdableCharacter> findUnholdable(const QByteArray& input, const ConversionRequest& request,
                                            int count)
{
    QVector<UnholdableCharacter> found;
    ConversionRequest toUtf8{ECharacterCode::UTF8, keepLineFeeds, false, request.from};
    QByteArray utf8;
    if (!convertBytes(input, toUtf8, utf8).ok())
        return found;
    const QString text = QString::fromUtf8(utf8);
    // Each distinct character is tried once: a file repeats the few it uses.
    QHash<uint, bool> holdable;
    const ConversionRequest single{request.code, keepLineFeeds, false, ECharacterCode::UTF8};
    int line = 1;
    int column = 0;
    for (int i = 0; i < text.size() && found.size() < count; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') ||
            (c == QLatin1Char('\r') && (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n')))) {
            ++line;
            column = 0;
            continue;
        }
        if (c == QLatin1Char('\r'))
            continue;
        ++column;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QString character = pair ? text.mid(i, 2) : QString(c);
        if (pair)
            ++i;
        const uint code = character.toUcs4().value(0);
        // ASCII is in every target but UTF-16, which holds everything.
        if (code < 0x80 || (i == 0 && code == 0xFEFF))
            continue;
        auto known = holdable.find(code);
        if (known == holdable.end()) {
            QByteArray out;
            const ConversionResult r = convertBytes(character.toUtf8(), single, out);
            known = holdable.insert(code, r.refusal != ERefusal::CannotHold);
        }
        if (!known.value())
            found.append(UnholdableCharacter{line, column, character, request.code});
    }
    return found;
}
