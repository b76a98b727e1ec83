// Any bytes as ruvex.json: loading must give usable settings and saving must write them back.
#include "core/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* workDir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Static, so the application object outlives this call and serves every run.
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvex"));
    workDir = new QTemporaryDir;
    QDir::setCurrent(workDir->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The inner block closes the file, which flushes the bytes before Config::load runs.
        QFile file(Config::fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // Emptied first, or values left by the previous run could pass the check below although this
    // load set nothing.
    gConfig.suffixes.clear();
    gConfig.characterCode.clear();
    Config::load();
    if (gConfig.suffixes.isEmpty() || gConfig.characterCode.isEmpty())
        std::abort();
    if (!Config::save())
        std::abort();
    return 0;
}
