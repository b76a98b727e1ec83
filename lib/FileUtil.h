#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// 1 and 2: UTF-8, 3: Shift-JIS, anything else: the platform's default encoding.
using TextEncoding = int;

bool isFile(const QString& path);
bool isDirectory(const QString& path);
QByteArray readAllBytes(const QString& path);
QString readTextFile(const QString& path, TextEncoding encoding);

// Replaces the file atomically: the old content survives any failure. Keeps the permissions.
bool writeFile(const QString& path, const QByteArray& bytes);

bool readJsonFile(const QString& path, std::function<void(const QJsonObject&)> callback);
bool writeJsonFile(const QString& path, std::function<void(QJsonObject&)> callback);

QString completeSuffixOfPath(const QString& path);

// Case-insensitive order in which digit runs compare by value: a9 < a10.
int compareNatural(const QString& a, const QString& b);
void sortNatural(QStringList& list);
