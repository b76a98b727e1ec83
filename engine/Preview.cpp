#include "engine/Preview.h"

#include "lib/FileAccess.h"

#include <QHash>

#include <cstring>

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
    const bool syntax = hasSourceSyntax(path);
    // The converted form is compared and, in Shift_JIS, looked at piece by piece, never held.
    HazardScanner converted(syntax);
    qint64 equal = 0;
    bool differs = false;
    preview.result = convertToSink(input, request, [&](const char* bytes, int count) {
        if (request.code == ECharacterCode::SJIS)
            converted.feed(bytes, count);
        if (!differs && equal + count <= input.size() &&
            std::memcmp(input.constData() + equal, bytes, size_t(count)) == 0)
            equal += count;
        else
            differs = true;
        return true;
    });
    const bool readAsShiftJis = request.from ? *request.from == ECharacterCode::SJIS
                                             : preview.result.source.code == ECharacterCode::SJIS;
    if (readAsShiftJis)
        preview.hazards = backslashHazards(input, syntax, &preview.hazardsNotListed);
    else if (preview.result.ok() && request.code == ECharacterCode::SJIS) {
        preview.hazards = converted.finish();
        preview.hazardsNotListed = converted.notListed();
    }
    preview.unchanged = preview.result.ok() && !differs && equal == input.size();
    return preview;
}

QVector<UnholdableCharacter> findUnholdable(const QByteArray& input, const ConversionRequest& request,
                                            int count)
{
    QVector<UnholdableCharacter> found;
    // Each distinct character is tried once: a file repeats the few it uses.
    QHash<uint, bool> holdable;
    const ConversionRequest single{request.code, keepLineFeeds, false, ECharacterCode::UTF8};
    int line = 1;
    int column = 0;
    bool first = true;
    bool afterCr = false;
    const auto look = [&](uint code) {
        const bool atStart = first;
        first = false;
        if (code == '\n' || code == '\r') {
            // CR LF is one line end.
            if (!(code == '\n' && afterCr)) {
                ++line;
                column = 0;
            }
            afterCr = code == '\r';
            return;
        }
        afterCr = false;
        ++column;
        // ASCII is in every target but UTF-16, which holds everything.
        if (code < 0x80 || (atStart && code == 0xFEFF))
            return;
        auto known = holdable.find(code);
        if (known == holdable.end()) {
            QByteArray out;
            const QString character = QString::fromUcs4(&code, 1);
            const ConversionResult r = convertBytes(character.toUtf8(), single, out);
            known = holdable.insert(code, r.refusal != ERefusal::CannotHold);
        }
        if (!known.value())
            found.append(UnholdableCharacter{line, column, QString::fromUcs4(&code, 1), request.code});
    };
    // The text is read in its UTF-8 form piece by piece, never whole: a sequence cut at a piece's
    // end waits for the next piece.
    QByteArray carry;
    const ConversionRequest toUtf8{ECharacterCode::UTF8, keepLineFeeds, false, request.from};
    const ConversionResult read = convertToSink(input, toUtf8, [&](const char* bytes, int size) {
        carry.append(bytes, size);
        int cut = carry.size();
        for (int back = 1; back <= 3 && back <= carry.size(); ++back) {
            const auto b = static_cast<unsigned char>(carry[carry.size() - back]);
            if (b < 0x80)
                break;
            if (b >= 0xC0) {
                const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                if (length > back)
                    cut = carry.size() - back;
                break;
            }
        }
        for (const uint code : QString::fromUtf8(carry.constData(), cut).toUcs4()) {
            look(code);
            if (found.size() >= count)
                return false;
        }
        carry.remove(0, cut);
        return true;
    });
    if (!read.ok() && found.size() < count)
        return {};
    return found;
}
