/*
 * Builds the about dialog once, when it is constructed; nothing updates its text later. The dialog
 * creates Impl, which sets up the widgets from the form and then turns a Markdown template from
 * the program's resources into the credits page. Two placeholders in that template are filled with
 * text that depends on the build: its platform, its commit and the optional libraries it supports.
 */
#include "dialogs/UIDialogInfo.h"

#include "Version.h"
#include "gitignore/GitIgnore.h"
#include "lib/FileUtil.h"
#include "rules/EditorConfig.h"
#include "ui_UIDialogInfo.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

class UIDialogInfo::Impl : public Ui_UIDialogInfo
{
public:
    explicit Impl(UIDialogInfo* dialog) : dialog(dialog)
    {
        // Has to come first: the label and browser pointers used below are set here.
        setupUi(dialog);
        QObject::connect(label, &KvClickableLabel::clicked, label, [dialog] {
            QMessageBox::aboutQt(dialog, QCoreApplication::translate("UIDialogInfo", "Qtについて"));
        });
        label_rev->setText(QCoreApplication::translate("UIDialogInfo", "バージョン %1")
                               .arg(QLatin1String(RUVEX_VERSION_TEXT)));
        // The placeholders are replaced before the Markdown is parsed, so the inserted text may
        // carry headings and line breaks of its own.
        textBrowser->setMarkdown(readTextFile(QStringLiteral(":/res/markdown/about.md"), 1)
                                     .replace(QStringLiteral("{documents}"), documents())
                                     .replace(QStringLiteral("{libraries}"), libraries()));
    }

    static QString tr(const char* text) { return QCoreApplication::translate("UIDialogInfo", text); }

    // Where this build's README and manual are, and its commit.
    static QString documents()
    {
        QStringList lines;
        const QString commit = QLatin1String(RUVEX_COMMIT);
        // An empty commit is shown as 不明 instead of leaving a gap after the label.
        lines << tr("バージョン %1、コミット %2")
                     .arg(QLatin1String(RUVEX_VERSION), commit.isEmpty() ? tr("不明") : commit);
#ifdef Q_OS_WIN
        lines << tr("説明書: プログラムと同じフォルダーの README.md");
        lines << tr("コマンドラインの使い方: ruvex-cli --help");
#else
        lines << tr("説明書: /usr/share/doc/ruvex/README.md (パッケージで入れた場合)");
        lines << tr("マニュアル: man ruvex、man ruvex-cli、または ruvex-cli --help");
#endif
        // Two spaces before a newline make a Markdown line break; with the newline alone the lines
        // would run together into one paragraph.
        return lines.join(QStringLiteral("  \n"));
    }

    // The libraries this build links or ships beside Qt; the conversion is ruvex's own.
    static QString libraries()
    {
        // Each entry begins and ends with a newline, which leaves a blank line between neighbours.
        // The text stays empty when no entry applies.
        QString text;
        if (editorConfigSupported()) {
            text += QStringLiteral("\n#### EditorConfig C Core (libeditorconfig) - ") + tr(".editorconfig の読み込み") +
                    QStringLiteral("  \nhttps://editorconfig.org/\n");
#ifdef Q_OS_WIN
            // Linked in with libeditorconfig, which matches its globs with it.
            text += QStringLiteral("\n#### PCRE2 - ") + tr(".editorconfig のパターンの照合") +
                    QStringLiteral("  \nhttps://www.pcre.org/\n");
#endif
        }
        if (gitIgnoreSupported())
            text += QStringLiteral("\n#### libgit2 - ") + tr(".gitignore の読み込み") +
                    QStringLiteral("  \nhttps://libgit2.org/\n");
#ifdef Q_OS_WIN
        text += QStringLiteral("\n#### MinGW-w64, GCC - ") + tr("実行時ライブラリ (libstdc++、libgcc、winpthreads)") +
                QStringLiteral("  \nhttps://www.mingw-w64.org/\n");
#endif
        return text;
    }

    UIDialogInfo* dialog;
};

UIDialogInfo::UIDialogInfo(QWidget* parent) : QDialog(parent, Qt::Tool)
{
    impl = new Impl(this);
}

UIDialogInfo::~UIDialogInfo()
{
    // Frees only the pointers: the widgets are children of the dialog, and its base class deletes
    // them afterwards.
    delete impl;
}
