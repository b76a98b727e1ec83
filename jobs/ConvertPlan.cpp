#include "jobs/ConvertPlan.h"

#include "core/Config.h"
#include "gitignore/GitIgnore.h"
#include "jobs/Parallel.h"

#include <vector>

int ConvertPlan::count(ENotPlanned why) const
{
    int n = 0;
    for (const NotPlanned& file : left)
        n += file.why == why ? 1 : 0;
    return n;
}

int ConvertPlan::refused() const
{
    return count(ENotPlanned::OtherCharset) + count(ENotPlanned::UnknownCode);
}

ConvertPlan planConversion(const QVector<PickedFile>& picked, bool byEditorConfig, bool byGitIgnore)
{
    // Only the files held to their .editorconfig need it read, and a look at the file when only
    // the line feeds are asked: the file then keeps its own code.
    std::vector<WantedForm> wanted(static_cast<size_t>(picked.size()));
    std::vector<Detection> found(static_cast<size_t>(picked.size()));
    if (byEditorConfig)
        forEachIndex(picked.size(), detectionWidth(), [&](int i) {
            const PickedFile& file = picked.at(i);
            WantedForm& w = wanted[static_cast<size_t>(i)];
            w = file.wanted ? *file.wanted : editorConfigOf(file.path);
            if (file.detection)
                found[static_cast<size_t>(i)] = *file.detection;
            else if (!w.code && w.lineFeed && !file.from)
                found[static_cast<size_t>(i)] = detectFile(file.path);
        });
    ConvertPlan plan;
    // Asked again: a file named by itself was never walked to, and a .gitignore may have changed
    // since the listing.
    std::optional<GitIgnore> git;
    if (byGitIgnore)
        git.emplace();
    for (int i = 0; i < picked.size(); ++i) {
        const PickedFile& file = picked.at(i);
        // The user excluded the folder: never converted, shown or not.
        if (gConfig.isInIgnoredFolder(file.path, file.root)) {
            plan.left.append({file.path, ENotPlanned::IgnoredFolder});
            continue;
        }
        if (git && git->isIgnoredFile(file.path)) {
            plan.left.append({file.path, ENotPlanned::GitIgnored});
            continue;
        }
        ConvertJob job{file.path, file.listedSize, file.listedModified, file.from, {}, file.root};
        job.rootIdentity = file.rootIdentity;
        if (byEditorConfig) {
            const WantedForm& w = wanted[static_cast<size_t>(i)];
            if (!w.asksAnything()) {
                plan.left.append({file.path, ENotPlanned::NotAsked});
                continue;
            }
            if (!w.otherCharset.isEmpty()) {
                plan.left.append({file.path, ENotPlanned::OtherCharset, w.otherCharset});
                continue;
            }
            const std::optional<FileTarget> target = targetOf(w, found[static_cast<size_t>(i)], file.from);
            if (!target) {
                plan.left.append({file.path, ENotPlanned::UnknownCode});
                continue;
            }
            job.request = ConversionRequest{target->code,
                                            target->lineFeed,
                                            target->bom ? EBomChoice::Add : EBomChoice::Remove,
                                            file.from,
                                            {}};
        }
        plan.jobs.append(job);
        plan.hidden += file.hidden ? 1 : 0;
    }
    return plan;
}
