#pragma once

#include <QMetaType>
#include <QTreeWidget>

enum class ELogType { Info = 0, Warning = 1, Error = 2 };
Q_DECLARE_METATYPE(ELogType)

// A view for log lines. The program declares it as the target of error reports but never
// creates one, so only its signals exist.
class KvLogView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KvLogView(QWidget* parent = nullptr);

signals:
    void signal_addLog(QString text, ELogType logType);
    void signal_clearLog();
};
