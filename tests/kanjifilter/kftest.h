// Helpers shared by the kanji-filter tests: building inputs in each code and calling the C interface.
#pragma once

#include "kanjifilter/kanjifilter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <unicode/ucnv.h>

namespace kftest {

// One way of writing a text: the code number it must be guessed as, the ICU converter that writes
// it, and the BOM put in front.
struct Form
{
    const char* name;
    int code;
    const char* converter;
    QByteArray bom;
};

inline const QList<Form>& forms()
{
    static const QList<Form> all = {
        {"sjis", NKF_SJIS, "windows-31j", {}},
        {"euc", NKF_EUC, "euc-jp-2007", {}},
        {"jis", NKF_JIS, "ISO-2022-JP", {}},
        {"utf8", NKF_UTF8, "UTF-8", {}},
        {"utf8bom", NKF_UTF8, "UTF-8", QByteArray("\xEF\xBB\xBF")},
        {"utf16le", NKF_UTF16LE, "UTF-16LE", {}},
        {"utf16lebom", NKF_UTF16LE, "UTF-16LE", QByteArray("\xFF\xFE")},
        {"utf16be", NKF_UTF16BE, "UTF-16BE", {}},
        {"utf16bebom", NKF_UTF16BE, "UTF-16BE", QByteArray("\xFE\xFF")},
    };
    return all;
}

inline UConverter* openStrict(const char* name)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(name, &err);
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return U_SUCCESS(err) ? c : nullptr;
}

// Encodes strictly; ok is false when a character has no place in the code. The test texts hold no
// C0 controls, so ICU's IBM ordering of three controls in code page 932 does not matter here.
inline QByteArray encode(const char* converter, const QString& text, bool* ok)
{
    *ok = true;
    if (text.isEmpty())
        return {};
    UConverter* c = openStrict(converter);
    QByteArray out(text.size() * 8 + 8, '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c, out.data(), out.size(), reinterpret_cast<const UChar*>(text.utf16()),
                                text.size(), &err);
    ucnv_close(c);
    *ok = U_SUCCESS(err);
    out.resize(*ok ? n : 0);
    return out;
}

inline QString decode(const char* converter, const QByteArray& bytes, bool* ok)
{
    *ok = true;
    if (bytes.isEmpty())
        return {};
    UConverter* c = openStrict(converter);
    QString out(bytes.size() + 1, QChar(0));
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), out.size(), bytes.constData(),
                              bytes.size(), &err);
    ucnv_close(c);
    *ok = U_SUCCESS(err);
    out.resize(*ok ? n : 0);
    return out;
}

// Writes text in a form; empty with ok false when the form cannot hold it.
inline QByteArray write(const Form& f, const QString& text, bool* ok)
{
    return f.bom + encode(f.converter, text, ok);
}

struct Result
{
    int status = 0;
    QByteArray out;
    int code = -1;
    QString name; // first word of the guess text
    QString text; // the whole guess text
};

// Converts with the given options through the C interface, with a buffer large enough for any output.
inline Result run(const char* options, const QByteArray& in)
{
    SetNkfOption(options);
    QByteArray buffer(in.size() * 4 + 16, '\0');
    uint32_t count = 0;
    Result r;
    r.status =
        NkfConvertSafe(buffer.data(), uint32_t(buffer.size()), &count, in.constData(), uint32_t(in.size()));
    r.out = buffer.left(r.status == NKF_OK ? int(count) : 0);
    r.code = NkfGetKanjiCode();
    wchar_t text[256];
    GetNkfGuessW(text, 256, &count);
    r.text = QString::fromWCharArray(text, int(count));
    r.name = r.text.section(QLatin1Char(' '), 0, 0);
    return r;
}

inline Result guess(const QByteArray& in)
{
    return run("-g2 -t -d", in);
}

} // namespace kftest
