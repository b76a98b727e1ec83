#pragma once

#include "engine/Encoding.h"
#include "jobs/ConvertRun.h"
#include "rules/EditorConfig.h"

#include <QString>
#include <QVector>

#include <optional>

// One file the user picked: a ticked row of the window, or a file of ruvex-cli's paths.
struct PickedFile
{
    QString path;
    // As listed, so that a file changed since is refused; -1: converted as it is now.
    qint64 listedSize = -1;
    qint64 listedModified = -1;
    // The file's code as the user named it.
    std::optional<ECharacterCode> from = std::nullopt;
    // The folder it was listed in; empty: its own folder.
    QString root = {};
    // A row the view's switches hide: converted all the same, and counted for the preview.
    bool hidden = false;
    // What the listing found, when it did; the plan detects and reads them where it needs them.
    std::optional<Detection> detection = std::nullopt;
    std::optional<WantedForm> wanted = std::nullopt;
    // Which folder `root` was when it was listed; empty when not known.
    QByteArray rootIdentity = {};
};

// Why a picked file is not among a plan's jobs.
enum class ENotPlanned {
    IgnoredFolder, // in a folder the user excluded
    GitIgnored,    // what git ignores, with the .gitignore switch on
    NotAsked,      // its .editorconfig asks nothing of it
    OtherCharset,  // its .editorconfig asks for a charset ruvex does not handle
    UnknownCode,   // only line feeds asked of a file in no code ruvex knows
};

struct NotPlanned
{
    QString path;
    ENotPlanned why = ENotPlanned::IgnoredFolder;
    // For OtherCharset: the charset as the .editorconfig wrote it.
    QString charset = {};

    // A refusal counts as a file not converted; a skip does not.
    bool refused() const { return why == ENotPlanned::OtherCharset || why == ENotPlanned::UnknownCode; }
};

// What a run would be given: the jobs, and the picked files left out with why, in pick order.
// Version-control folders and links on the way are checked by the run itself, file by file,
// since they may appear after the plan.
struct ConvertPlan
{
    QVector<ConvertJob> jobs;
    QVector<NotPlanned> left;
    // Jobs from rows the view hides.
    int hidden = 0;

    int count(ENotPlanned why) const;
    int refused() const;
};

// The one place a selection becomes jobs, for the window and ruvex-cli alike: files in an
// ignored folder are left out, and with `byGitIgnore` those git ignores; with `byEditorConfig`
// each file gets its own .editorconfig's target, and one that asks nothing or what ruvex cannot
// do is left out; without, every job takes the run's settings. Reads .editorconfig files and
// detects side by side where the picked files do not carry them.
ConvertPlan planConversion(const QVector<PickedFile>& picked, bool byEditorConfig, bool byGitIgnore);
