#pragma once

#include <QObject>

// Implemented by the settings object; bound widgets call it after writing a value back.
class IConfigChanged
{
public:
    virtual void configChanged() = 0;

protected:
    ~IConfigChanged() = default;
};

#define IConfigChanged_iid "ruvex.IConfigChanged"
Q_DECLARE_INTERFACE(IConfigChanged, IConfigChanged_iid)
