#pragma once

#include <QByteArray>

#include <memory>

// SHA-256 of bytes given in parts. Through OpenSSL where the build has it (several times as fast
// on processors with SHA instructions: a run hashes every file twice), else through Qt.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* bytes, qint64 count);
    // In hexadecimal, lower case; ends the hashing.
    QByteArray hex();

    static QByteArray hexOf(const QByteArray& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
