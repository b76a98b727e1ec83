#include "jobs/ConvertRun.h"

#include "core/Config.h"
#include "engine/Encoding.h"
#include "jobs/Parallel.h"

#include <QtConcurrent/QtConcurrentRun>

ConvertSettings ConvertSettings::current()
{
    return {gConfig.characterCodeValue(), gConfig.lineFeedCodeValue(), gConfig.BOM};
}

ConvertRun::ConvertRun(QVector<ConvertJob> jobs, const ConvertSettings& settings, QObject* parent)
    : QObject(parent), jobs(std::move(jobs)), settings(settings)
{
    qRegisterMetaType<ConvertResult>();
    qRegisterMetaType<ConvertSummary>();
}

ConvertRun::~ConvertRun()
{
    cancel();
    future.waitForFinished();
}

void ConvertRun::start()
{
    future = QtConcurrent::run(&jobPool(), [this] { emit finished(work()); });
}

ConvertSummary ConvertRun::exec()
{
    const ConvertSummary summary = work();
    emit finished(summary);
    return summary;
}

void ConvertRun::cancel()
{
    cancelRequested = true;
}

bool ConvertRun::isRunning() const
{
    return future.isRunning();
}

ConvertSummary ConvertRun::work()
{
    const int total = jobs.size();
    QVector<ConvertResult> results(total);
    std::atomic<int> done{0};
    forEachIndex(
        total, conversionWidth(),
        [&](int i) {
            ConvertResult& result = results[i];
            result.index = i;
            result.path = jobs.at(i).path;
            const ConversionResult r =
                convertFile(result.path, ConversionRequest{settings.target, settings.lineFeed, settings.bom,
                                                           jobs.at(i).from});
            result.reason = r.reason();
            result.outcome = r.ok() ? EConvertOutcome::Converted : EConvertOutcome::Refused;
            emit fileDone(result);
            emit progress(++done, total);
        },
        &cancelRequested);
    ConvertSummary summary;
    summary.total = total;
    for (const ConvertResult& result : results) {
        if (result.index < 0)
            continue;
        resultList.append(result);
        if (result.outcome == EConvertOutcome::Converted)
            ++summary.converted;
        else
            ++summary.refused;
    }
    summary.cancelled = summary.converted + summary.refused < total;
    return summary;
}
