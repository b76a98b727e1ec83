#pragma once

#include "engine/Encoding.h"
#include "engine/Hazards.h"

#include <QVector>

// What converting a file would do, found as convertFile finds it up to the write; nothing is
// written.
struct ConversionPreview
{
    // As convertFile would answer, but for what only the replacement itself meets.
    ConversionResult result;
    // The converted bytes equal the file's: converting leaves it as it is.
    bool unchanged = false;
    // In the file as read in Shift_JIS, or in its Shift_JIS form when converted to it.
    QVector<BackslashHazard> hazards;
    int hazardsNotListed = 0; // beyond those listed
};

ConversionPreview previewFile(const QString& path, const ConversionRequest& request);
// The hazards a file would have in Shift_JIS, read (a link followed) without the checks of a
// replacement: for a look at the file that converts nothing. None when it cannot be converted.
QVector<BackslashHazard> hazardsInShiftJis(const QString& path, const ConversionRequest& request,
                                           int* notListed = nullptr);

// The first `count` characters of `input` that the request's target cannot hold, where it was
// refused for one.
QVector<UnholdableCharacter> findUnholdable(const QByteArray& input, const ConversionRequest& request,
                                            int count = 3);
